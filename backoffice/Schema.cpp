/*
 * Creates the back office tables and brings an existing database up to the version this program
 * knows. The migrations form an ordered list whose length is the latest version, and the
 * schema_version table records which of them a database has had. migrate() compares the two and
 * runs the missing ones in order, stamping each as it goes. It is meant to run on an open
 * connection before other code uses the tables.
 */
#include "backoffice/Schema.h"

#include "backoffice/Sql.h"
#include "platform/core/Exception.h"

#include <QDateTime>
#include <QStringList>
#include <vector>

namespace kx::backoffice {
namespace {

// One text for both engines. Amounts are integer minor units (cents), rates are millionths,
// dates are yyyymmdd integers: exact, sortable and identical on SQLite and PostgreSQL. Lengths
// are checked as well as declared, since SQLite does not enforce VARCHAR lengths.
const std::vector<QStringList>& migrations()
{
    // The position in this list is the version: the first element takes a database from 0 to 1. A
    // change to the schema therefore goes in as a new element at the end, since an edited one is
    // not run again on databases already stamped with it. Each string is one statement, and a
    // table comes after those it references. Deleting a ledger set cascades to its accounts,
    // vouchers with their lines, mapping and user assignments. voucher_lines.account_code has no
    // foreign key, so a line may name a code that accounts lacks.
    static const std::vector<QStringList> all = {
        // 1: the whole back office
        {
            QStringLiteral(
                "CREATE TABLE ledger_sets ("
                " l_id INTEGER NOT NULL PRIMARY KEY,"
                " code VARCHAR(20) NOT NULL UNIQUE CHECK (length(code) BETWEEN 1 AND 20),"
                " name VARCHAR(100) NOT NULL UNIQUE CHECK (length(name) BETWEEN 1 AND 100),"
                " base_currency VARCHAR(3) NOT NULL CHECK (length(base_currency) = 3),"
                " kind VARCHAR(10) NOT NULL CHECK (kind IN ('fund', 'management')))"),
            QStringLiteral(
                "CREATE TABLE accounts ("
                " l_id INTEGER NOT NULL REFERENCES ledger_sets (l_id) ON DELETE CASCADE,"
                " code VARCHAR(40) NOT NULL CHECK (length(code) BETWEEN 1 AND 40),"
                " name VARCHAR(100) NOT NULL CHECK (length(name) <= 100),"
                " PRIMARY KEY (l_id, code))"),
            QStringLiteral(
                "CREATE TABLE vouchers ("
                " v_id INTEGER NOT NULL PRIMARY KEY,"
                " l_id INTEGER NOT NULL REFERENCES ledger_sets (l_id) ON DELETE CASCADE,"
                " v_number INTEGER NOT NULL CHECK (v_number > 0),"
                " v_date INTEGER NOT NULL CHECK (v_date BETWEEN 19000101 AND 99991231),"
                " v_type VARCHAR(20) NOT NULL CHECK (length(v_type) <= 20),"
                " preparer VARCHAR(40) NOT NULL CHECK (length(preparer) <= 40),"
                " reviewer VARCHAR(40) NOT NULL CHECK (length(reviewer) <= 40),"
                " UNIQUE (l_id, v_number))"),
            QStringLiteral("CREATE INDEX vouchers_by_date ON vouchers (l_id, v_date, v_number)"),
            QStringLiteral(
                "CREATE TABLE voucher_lines ("
                " v_id INTEGER NOT NULL REFERENCES vouchers (v_id) ON DELETE CASCADE,"
                " line_no INTEGER NOT NULL CHECK (line_no > 0),"
                " account_code VARCHAR(40) NOT NULL CHECK (length(account_code) BETWEEN 1 AND 40),"
                " description VARCHAR(200) NOT NULL CHECK (length(description) <= 200),"
                " dc CHAR(1) NOT NULL CHECK (dc IN ('D', 'C')),"
                " amount BIGINT NOT NULL,"
                " currency VARCHAR(3) NOT NULL CHECK (length(currency) = 3),"
                " foreign_amount BIGINT NOT NULL,"
                " rate BIGINT NOT NULL CHECK (rate > 0),"
                " PRIMARY KEY (v_id, line_no))"),
            QStringLiteral(
                "CREATE TABLE mapping ("
                " l_id INTEGER NOT NULL REFERENCES ledger_sets (l_id) ON DELETE CASCADE,"
                " kx_code VARCHAR(40) NOT NULL CHECK (length(kx_code) BETWEEN 1 AND 40),"
                " sun_code VARCHAR(40) NOT NULL CHECK (length(sun_code) <= 40),"
                " t1 VARCHAR(40) NOT NULL CHECK (length(t1) <= 40),"
                " t2 VARCHAR(40) NOT NULL CHECK (length(t2) <= 40),"
                " t3 VARCHAR(40) NOT NULL CHECK (length(t3) <= 40),"
                " t4 VARCHAR(40) NOT NULL CHECK (length(t4) <= 40),"
                " t5 VARCHAR(40) NOT NULL CHECK (length(t5) <= 40),"
                " t6 VARCHAR(40) NOT NULL CHECK (length(t6) <= 40),"
                " t8 VARCHAR(40) NOT NULL CHECK (length(t8) <= 40),"
                " PRIMARY KEY (l_id, kx_code))"),
            QStringLiteral(
                "CREATE TABLE users ("
                " code VARCHAR(40) NOT NULL PRIMARY KEY CHECK (length(code) BETWEEN 1 AND 40),"
                " name VARCHAR(100) NOT NULL CHECK (length(name) <= 100),"
                " password_hash VARCHAR(255))"),
            QStringLiteral(
                "CREATE TABLE user_ledger_sets ("
                " user_code VARCHAR(40) NOT NULL REFERENCES users (code) ON DELETE CASCADE,"
                " l_id INTEGER NOT NULL REFERENCES ledger_sets (l_id) ON DELETE CASCADE,"
                " PRIMARY KEY (user_code, l_id))"),
        },
    };
    return all;
}

} // namespace

int latestSchemaVersion()
{
    // Follows from the list, so adding a migration raises the version with no number to update
    // elsewhere.
    return static_cast<int>(migrations().size());
}

// Needs the schema_version table to exist; without it the query raises an exception, which is why
// migrate() creates the table first.
int schemaVersion(const QSqlDatabase& db)
{
    QSqlQuery query = sql::prepare(db, QStringLiteral("SELECT MAX(version) FROM schema_version"));
    sql::exec(query);
    // MAX over an empty table still returns one row, holding NULL, so the null test is what turns
    // a fresh database into version 0.
    return query.next() && !query.value(0).isNull() ? query.value(0).toInt() : 0;
}

// Safe to repeat in effect: on a database already at the latest version the loop below has nothing
// to do.
void migrate(const QSqlDatabase& db)
{
    // Created outside the numbered migrations because the version must be readable before it is
    // known which of them to run.
    sql::execDirect(db, QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version ("
                                       " version INTEGER NOT NULL PRIMARY KEY,"
                                       " applied_at VARCHAR(30) NOT NULL)"));
    const int current = schemaVersion(db);
    const int latest = latestSchemaVersion();
    // Checked before any migration runs, so a newer database keeps its structure and recorded
    // version.
    if (current > latest)
        throw Exception(QStringLiteral("后台数据库的结构版本(%1)比本程序支持的版本(%2)新，请升级程序")
                            .arg(current)
                            .arg(latest));
    // With 1 recorded and 3 the latest, this runs versions 2 and 3, found at indexes 1 and 2.
    for (int version = current + 1; version <= latest; ++version) {
        // One transaction per version: if a statement fails, the destructor rolls back that
        // version's tables, which both engines can undo, while earlier versions stay committed.
        // The next open then resumes at the failed one.
        sql::Transaction transaction(db);
        for (const QString& statement : migrations()[version - 1])
            sql::execDirect(db, statement);
        // The stamp belongs to the same transaction as the statements, so a version is never
        // recorded without its tables, nor the tables kept without the record.
        QSqlQuery stamp = sql::prepare(
            db, QStringLiteral("INSERT INTO schema_version (version, applied_at) VALUES (?, ?)"));
        stamp.addBindValue(version);
        // UTC in ISO form takes 20 characters, within the column's 30.
        stamp.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        sql::exec(stamp);
        // Without this the destructor would undo the version just applied.
        transaction.commit();
    }
}

} // namespace kx::backoffice
