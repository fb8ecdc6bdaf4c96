#include "backoffice/sql/Schema.h"

#include "backoffice/sql/LockSpaces.h"
#include "backoffice/sql/Sql.h"
#include "platform/core/base/Exception.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace kx::backoffice {
namespace {

// One text for both engines. Amounts are integer minor units (cents), rates are millionths,
// dates are yyyymmdd integers: exact, sortable and identical on SQLite and PostgreSQL. Lengths
// are checked as well as declared, since SQLite does not enforce VARCHAR lengths.
const std::vector<QStringList>& migrations()
{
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
        // 3: the mapping's history. Each replacement keeps the mapping it replaces as the
        // ledger set's next version; a pruned version keeps its line of the list, not its rows.
        {
            QStringLiteral(
                "CREATE TABLE mapping_versions ("
                " l_id INTEGER NOT NULL REFERENCES ledger_sets (l_id) ON DELETE CASCADE,"
                " version INTEGER NOT NULL CHECK (version > 0),"
                " replaced_by VARCHAR(100) NOT NULL,"
                " replaced_at VARCHAR(30) NOT NULL,"
                " row_count INTEGER NOT NULL CHECK (row_count >= 0),"
                " restored_from INTEGER,"
                " pruned_at VARCHAR(30),"
                " PRIMARY KEY (l_id, version))"),
            QStringLiteral(
                "CREATE TABLE mapping_version_rows ("
                " l_id INTEGER NOT NULL,"
                " version INTEGER NOT NULL,"
                " kx_code VARCHAR(40) NOT NULL,"
                " sun_code VARCHAR(40) NOT NULL,"
                " t1 VARCHAR(40) NOT NULL,"
                " t2 VARCHAR(40) NOT NULL,"
                " t3 VARCHAR(40) NOT NULL,"
                " t4 VARCHAR(40) NOT NULL,"
                " t5 VARCHAR(40) NOT NULL,"
                " t6 VARCHAR(40) NOT NULL,"
                " t8 VARCHAR(40) NOT NULL,"
                " PRIMARY KEY (l_id, version, kx_code),"
                " FOREIGN KEY (l_id, version) REFERENCES mapping_versions (l_id, version) ON DELETE CASCADE)"),
        },
    };
    return all;
}

const QString& ownLedgerSets()
{
    static const QString condition =
        QStringLiteral("l_id IN (SELECT r.l_id FROM user_ledger_sets r WHERE r.user_code = current_user)");
    return condition;
}

// 2: on PostgreSQL the server keeps the passwords and enforces the rights. Every user is a
// login role; the owner of the tables (the role that ran init) is the administrator and
// alone writes users, rights, ledger sets, accounts and vouchers; other roles see only the
// rows of their own ledger sets and change only those sets' mapping. Rights go to PUBLIC and
// row-level security narrows them, so that no role of the cluster is named in the schema.
const QStringList& postgresRights()
{
    static const QStringList all = {
        // Users added before this version become login roles; their hashes are dropped.
        QStringLiteral("DO $$ DECLARE u record; BEGIN"
                       " FOR u IN SELECT code FROM users LOOP"
                       "  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = u.code) THEN"
                       "   EXECUTE format('CREATE ROLE %I LOGIN', u.code);"
                       "  END IF;"
                       " END LOOP; END $$"),
        QStringLiteral("ALTER TABLE users DROP COLUMN password_hash"),
        QStringLiteral("REVOKE ALL ON schema_version, ledger_sets, accounts, vouchers, voucher_lines,"
                       " mapping, users, user_ledger_sets FROM PUBLIC"),
        QStringLiteral("GRANT SELECT ON schema_version, ledger_sets, accounts, vouchers, voucher_lines,"
                       " user_ledger_sets TO PUBLIC"),
        QStringLiteral("GRANT SELECT (code, name) ON users TO PUBLIC"),
        QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON mapping TO PUBLIC"),
        // Clerks need the schema itself; granted when the administrator owns it (else its
        // owner grants USAGE).
        QStringLiteral("DO $$ BEGIN"
                       " IF EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = current_schema()"
                       "  AND nspowner = (SELECT oid FROM pg_roles WHERE rolname = current_user)) THEN"
                       "  EXECUTE format('GRANT USAGE ON SCHEMA %I TO PUBLIC', current_schema());"
                       " END IF; END $$"),
        QStringLiteral("ALTER TABLE user_ledger_sets ENABLE ROW LEVEL SECURITY"),
        QStringLiteral("ALTER TABLE users ENABLE ROW LEVEL SECURITY"),
        QStringLiteral("ALTER TABLE ledger_sets ENABLE ROW LEVEL SECURITY"),
        QStringLiteral("ALTER TABLE accounts ENABLE ROW LEVEL SECURITY"),
        QStringLiteral("ALTER TABLE vouchers ENABLE ROW LEVEL SECURITY"),
        QStringLiteral("ALTER TABLE voucher_lines ENABLE ROW LEVEL SECURITY"),
        QStringLiteral("ALTER TABLE mapping ENABLE ROW LEVEL SECURITY"),
        QStringLiteral("CREATE POLICY own_rights ON user_ledger_sets FOR SELECT USING (user_code = current_user)"),
        // A user sees itself, and the other users once it works on a ledger set ("用户列表").
        QStringLiteral("CREATE POLICY fellow_users ON users FOR SELECT USING (code = current_user OR"
                       " EXISTS (SELECT 1 FROM user_ledger_sets r WHERE r.user_code = current_user))"),
        QStringLiteral("CREATE POLICY own_ledger_sets ON ledger_sets FOR SELECT USING (%1)").arg(ownLedgerSets()),
        QStringLiteral("CREATE POLICY own_accounts ON accounts FOR SELECT USING (%1)").arg(ownLedgerSets()),
        QStringLiteral("CREATE POLICY own_vouchers ON vouchers FOR SELECT USING (%1)").arg(ownLedgerSets()),
        // Correlated, so that a line costs one index lookup of its voucher (itself under its
        // policy): the price grows with the lines asked for, not with the whole back office.
        QStringLiteral("CREATE POLICY own_voucher_lines ON voucher_lines FOR SELECT"
                       " USING (EXISTS (SELECT 1 FROM vouchers v WHERE v.v_id = voucher_lines.v_id))"),
        QStringLiteral("CREATE POLICY own_mapping ON mapping FOR ALL USING (%1) WITH CHECK (%1)").arg(ownLedgerSets()),
    };
    return all;
}

// 3 on PostgreSQL: clerks no longer write the mapping table (UPDATE or DELETE on it would let
// them LOCK it against everyone). A replacement or restore is one call of a SECURITY DEFINER
// function owned by the administrator, which checks the caller's right on the ledger set
// itself, takes the ledger set's advisory lock and keeps the replaced mapping as a version.
// Clerks read the versions of their own ledger sets, as they read the mapping, and write none.
const QStringList& postgresHistory()
{
    // The caller is the role that logged in (session_user): inside these functions
    // current_user is their owner, the administrator, who may replace any ledger set's mapping.
    static const QString rightCheck = QStringLiteral(
        "CREATE FUNCTION kx_require_mapping_right(p_l_id integer) RETURNS void"
        " LANGUAGE plpgsql STABLE SECURITY DEFINER AS $$"
        " BEGIN"
        "  IF pg_has_role(session_user, current_user, 'MEMBER') THEN RETURN; END IF;"
        "  IF EXISTS (SELECT 1 FROM user_ledger_sets r WHERE r.user_code = session_user AND r.l_id = p_l_id) THEN RETURN; END IF;"
        "  RAISE EXCEPTION 'no right on the mapping of ledger set %', p_l_id USING ERRCODE = 'insufficient_privilege';"
        " END $$");
    static const QString keep = QStringLiteral(
        "CREATE FUNCTION kx_keep_mapping_version(p_l_id integer, p_restored_from integer) RETURNS integer"
        " LANGUAGE plpgsql SECURITY DEFINER AS $$"
        " DECLARE next_version integer;"
        " BEGIN"
        "  PERFORM kx_require_mapping_right(p_l_id);"
        "  PERFORM pg_advisory_xact_lock(%1, p_l_id);"
        "  SELECT COALESCE(MAX(version), 0) + 1 INTO next_version FROM mapping_versions WHERE l_id = p_l_id;"
        "  INSERT INTO mapping_versions (l_id, version, replaced_by, replaced_at, row_count, restored_from)"
        "   SELECT p_l_id, next_version, session_user, to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'),"
        "    COUNT(*), p_restored_from FROM mapping WHERE l_id = p_l_id;"
        "  INSERT INTO mapping_version_rows (l_id, version, kx_code, sun_code, t1, t2, t3, t4, t5, t6, t8)"
        "   SELECT l_id, next_version, kx_code, sun_code, t1, t2, t3, t4, t5, t6, t8 FROM mapping WHERE l_id = p_l_id;"
        "  DELETE FROM mapping WHERE l_id = p_l_id;"
        "  RETURN next_version;"
        " END $$")
                                     .arg(mappingLockSpace);
    // The rows as a JSON array of arrays: kx_code, sun_code, t1 .. t6, t8.
    static const QString replace = QStringLiteral(
        "CREATE FUNCTION kx_replace_mapping(p_l_id integer, p_rows jsonb) RETURNS integer"
        " LANGUAGE plpgsql SECURITY DEFINER AS $$"
        " DECLARE kept integer;"
        " BEGIN"
        "  kept := kx_keep_mapping_version(p_l_id, NULL);"
        "  INSERT INTO mapping (l_id, kx_code, sun_code, t1, t2, t3, t4, t5, t6, t8)"
        "   SELECT p_l_id, r->>0, r->>1, r->>2, r->>3, r->>4, r->>5, r->>6, r->>7, r->>8"
        "   FROM jsonb_array_elements(p_rows) r;"
        "  RETURN kept;"
        " END $$");
    // The version is looked for once the lock is held, so that a pruning cannot empty it
    // between the look and the copy.
    static const QString restore = QStringLiteral(
        "CREATE FUNCTION kx_restore_mapping(p_l_id integer, p_version integer) RETURNS integer"
        " LANGUAGE plpgsql SECURITY DEFINER AS $$"
        " DECLARE kept integer;"
        " BEGIN"
        "  kept := kx_keep_mapping_version(p_l_id, p_version);"
        "  IF NOT EXISTS (SELECT 1 FROM mapping_versions v WHERE v.l_id = p_l_id AND v.version = p_version"
        "   AND v.version < kept AND v.pruned_at IS NULL) THEN"
        "   RAISE EXCEPTION 'ledger set % keeps no version %', p_l_id, p_version USING ERRCODE = 'no_data_found';"
        "  END IF;"
        "  INSERT INTO mapping (l_id, kx_code, sun_code, t1, t2, t3, t4, t5, t6, t8)"
        "   SELECT l_id, kx_code, sun_code, t1, t2, t3, t4, t5, t6, t8 FROM mapping_version_rows"
        "   WHERE l_id = p_l_id AND version = p_version;"
        "  RETURN kept;"
        " END $$");
    // Each function searches the back office's own schema only (pg_temp last), whatever the
    // caller's search_path holds.
    static const QString fixedPath = QStringLiteral(
        "DO $$ DECLARE f text; BEGIN"
        " FOREACH f IN ARRAY ARRAY['kx_require_mapping_right(integer)', 'kx_keep_mapping_version(integer, integer)',"
        "  'kx_replace_mapping(integer, jsonb)', 'kx_restore_mapping(integer, integer)'] LOOP"
        "  EXECUTE format('ALTER FUNCTION %I.%s SET search_path = %I, pg_temp', current_schema(), f, current_schema());"
        " END LOOP; END $$");
    static const QStringList all = {
        QStringLiteral("REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON mapping FROM PUBLIC"),
        QStringLiteral("DROP POLICY own_mapping ON mapping"),
        QStringLiteral("CREATE POLICY own_mapping ON mapping FOR SELECT USING (%1)").arg(ownLedgerSets()),
        QStringLiteral("REVOKE ALL ON mapping_versions, mapping_version_rows FROM PUBLIC"),
        QStringLiteral("GRANT SELECT ON mapping_versions, mapping_version_rows TO PUBLIC"),
        QStringLiteral("ALTER TABLE mapping_versions ENABLE ROW LEVEL SECURITY"),
        QStringLiteral("ALTER TABLE mapping_version_rows ENABLE ROW LEVEL SECURITY"),
        QStringLiteral("CREATE POLICY own_mapping_versions ON mapping_versions FOR SELECT USING (%1)").arg(ownLedgerSets()),
        QStringLiteral("CREATE POLICY own_mapping_version_rows ON mapping_version_rows FOR SELECT USING (%1)").arg(ownLedgerSets()),
        rightCheck,
        keep,
        replace,
        restore,
        fixedPath,
        QStringLiteral("REVOKE ALL ON FUNCTION kx_require_mapping_right(integer), kx_keep_mapping_version(integer, integer),"
                       " kx_replace_mapping(integer, jsonb), kx_restore_mapping(integer, integer) FROM PUBLIC"),
        QStringLiteral("GRANT EXECUTE ON FUNCTION kx_replace_mapping(integer, jsonb), kx_restore_mapping(integer, integer) TO PUBLIC"),
    };
    return all;
}

bool isPostgres(const QSqlDatabase& db)
{
    return db.driverName() == QLatin1String("QPSQL");
}

// The statements of one version on this engine (none: the version only stamps).
QStringList statementsOf(const QSqlDatabase& db, int version)
{
    if (version == 1)
        return migrations()[0];
    if (version == 2)
        return isPostgres(db) ? postgresRights() : QStringList();
    if (version == 3) {
        if (isPostgres(db))
            return migrations()[1] + postgresHistory();
        // The rows kept in their key's order alone, without a second tree for the key: keeping
        // a version then writes one B-tree instead of two.
        QStringList sqlite = migrations()[1];
        sqlite.last() += QStringLiteral(" WITHOUT ROWID");
        return sqlite;
    }
    return {};
}

bool hasVersionTable(const QSqlDatabase& db)
{
    QSqlQuery q = sql::prepare(db, isPostgres(db) ? QStringLiteral("SELECT to_regclass('schema_version') IS NOT NULL")
                                                  : QStringLiteral("SELECT COUNT(*) FROM sqlite_master"
                                                                   " WHERE type = 'table' AND name = 'schema_version'"));
    sql::exec(q);
    return q.next() && q.value(0).toBool();
}

} // namespace

int latestSchemaVersion()
{
    return 3;
}

int schemaVersion(const QSqlDatabase& db)
{
    if (!hasVersionTable(db))
        return 0;
    QSqlQuery query = sql::prepare(db, QStringLiteral("SELECT MAX(version) FROM schema_version"));
    sql::exec(query);
    return query.next() && !query.value(0).isNull() ? query.value(0).toInt() : 0;
}

bool isEmptyDatabase(const QSqlDatabase& db)
{
    if (isPostgres(db))
        return !hasVersionTable(db);
    QSqlQuery q = sql::prepare(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
    sql::exec(q);
    return q.next() && q.value(0).toInt() == 0;
}

void requireCurrentSchema(const QSqlDatabase& db)
{
    const int latest = latestSchemaVersion();
    if (!hasVersionTable(db))
        throw Exception(isPostgres(db) ? QStringLiteral("数据库中没有后台数据：请管理员先运行 kxbackoffice init")
                                       : QStringLiteral("该文件不是后台数据库"));
    const int current = schemaVersion(db);
    if (current > latest)
        throw Exception(QStringLiteral("后台数据库的结构版本(%1)比本程序支持的版本(%2)新，请升级程序")
                            .arg(current)
                            .arg(latest));
    if (current < latest)
        throw Exception(QStringLiteral("后台数据库的结构版本(%1)比本程序的版本(%2)旧：请管理员运行 kxbackoffice migrate")
                            .arg(current)
                            .arg(latest));
}

void migrate(const QSqlDatabase& db)
{
    migrate(db, latestSchemaVersion());
}

void migrate(const QSqlDatabase& db, int upTo)
{
    sql::execDirect(db, QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version ("
                                       " version INTEGER NOT NULL PRIMARY KEY,"
                                       " applied_at VARCHAR(30) NOT NULL)"));
    const int current = schemaVersion(db);
    const int latest = latestSchemaVersion();
    if (current > latest)
        throw Exception(QStringLiteral("后台数据库的结构版本(%1)比本程序支持的版本(%2)新，请升级程序")
                            .arg(current)
                            .arg(latest));
    for (int version = current + 1; version <= std::min(upTo, latest); ++version) {
        sql::Transaction transaction(db);
        for (const QString& statement : statementsOf(db, version))
            sql::execDirect(db, statement);
        QSqlQuery stamp = sql::prepare(
            db, QStringLiteral("INSERT INTO schema_version (version, applied_at) VALUES (?, ?)"));
        stamp.addBindValue(version);
        stamp.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        sql::exec(stamp);
        transaction.commit();
    }
}

} // namespace kx::backoffice
