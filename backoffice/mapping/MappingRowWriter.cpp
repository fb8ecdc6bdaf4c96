/*
 * Writes mapping rows through the database driver's native handle instead of QSqlQuery. For
 * SQLite, SqliteMappingInsert prepares one INSERT and runs it for each row. For PostgreSQL,
 * appendJsonRow is called per row and finishJsonRows once after the last, and replaceOnServer then
 * hands the whole array to the server function kx_replace_mapping in one statement.
 */
#include "backoffice/mapping/MappingRowWriter.h"

#include "backoffice/sql/DriverHandle.h"
#include "backoffice/sql/Sql.h"
#include "platform/core/base/Exception.h"

#include <QSqlDriver>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>

namespace kx::backoffice {

namespace {

constexpr const char* insertStatement =
    "INSERT INTO mapping (l_id, kx_code, sun_code, t1, t2, t3, t4, t5, t6, t8) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

} // namespace

SqliteMappingInsert::SqliteMappingInsert(const QSqlDatabase& db, int ledgerSetId)
    : driver_(db.driver()), db_(driverHandle<sqlite3>(db.driver(), "sqlite3*"))
{
    if (!db_)
        throw Exception(QStringLiteral("后台数据库错误：无法写入科目对照"));
    if (sqlite3_prepare_v2(db_, insertStatement, -1, &statement_, nullptr) != SQLITE_OK)
        fail(QStringLiteral("语句无法准备"));
    // Bound once for all rows: sqlite3_reset keeps the bindings.
    if (sqlite3_bind_int(statement_, 1, ledgerSetId) != SQLITE_OK)
        fail(QStringLiteral("语句执行失败"));
}

SqliteMappingInsert::~SqliteMappingInsert()
{
    // An open statement keeps SQLite from closing its connection, so this object must go before
    // the connection does.
    sqlite3_finalize(statement_);
}

void SqliteMappingInsert::insert(const MappingRowTexts& row)
{
    // An empty view may have no characters to point at; SQLite takes a null pointer for NULL.
    const auto bind = [this](int index, std::string_view text) {
        // SQLITE_STATIC makes no copy, so the row's texts must stay in place until the step below
        // has run. The next insert binds all nine texts again before it steps.
        return sqlite3_bind_text(statement_, index, text.data() ? text.data() : "", static_cast<int>(text.size()), SQLITE_STATIC);
    };
    // SQLITE_OK is 0, so the combined value is nonzero as soon as one bind fails. Parameter 1 is
    // the ledger set; the analysis codes take 4 to 10.
    int rc = bind(2, row.kxCode) | bind(3, row.sunCode);
    for (int k = 0; k < 7; ++k)
        rc |= bind(4 + k, row.t[k]);
    if (rc != SQLITE_OK)
        fail(QStringLiteral("语句执行失败"));
    if (sqlite3_step(statement_) != SQLITE_DONE) {
        // Read right after the step, before another call on the connection can replace it. The
        // reset then ends the failed statement before the error is reported.
        const int code = sqlite3_extended_errcode(db_);
        sqlite3_reset(statement_);
        sql::failWithCode(QStringLiteral("语句执行失败"), QString::number(code), driver_);
    }
    sqlite3_reset(statement_);
}

void SqliteMappingInsert::fail(const QString& what) const
{
    sql::failWithCode(what, QString::number(sqlite3_extended_errcode(db_)), driver_);
}

void appendJsonRow(QByteArray& json, const MappingRowTexts& row)
{
    // An empty buffer marks the first row, which also opens the outer array, so json must start
    // out empty.
    json += json.isEmpty() ? "[[" : ",[";
    auto add = [&json](std::string_view text) {
        json += '"';
        // Start of the stretch not yet copied: plain bytes are appended in one piece when an
        // escape or the end is reached.
        std::size_t run = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Unsigned, because where char is signed the bytes of a multi-byte UTF-8 character
            // would be negative and pass for control characters.
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c != '"' && c != '\\' && c >= 0x20)
                continue;
            json.append(text.data() + run, static_cast<qsizetype>(i - run));
            if (c == '"' || c == '\\') {
                json += '\\';
                json += char(c);
            } else {
                static const char hex[] = "0123456789abcdef";
                const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                json.append(escape, 6);
            }
            run = i + 1;
        }
        json.append(text.data() + run, static_cast<qsizetype>(text.size() - run));
        json += '"';
    };
    add(row.kxCode);
    json += ',';
    add(row.sunCode);
    for (const std::string_view t : row.t) {
        json += ',';
        add(t);
    }
    json += ']';
}

void finishJsonRows(QByteArray& json)
{
    // Without any row the outer array was not opened, so both brackets are written here.
    json += json.isEmpty() ? "[]" : "]";
}

int replaceOnServer(const QSqlDatabase& db, int ledgerSetId, const QByteArray& json)
{
    PGconn* conn = driverHandle<PGconn>(db.driver(), "pg_conn*");
    if (!conn)
        throw Exception(QStringLiteral("后台数据库错误：无法写入科目对照"));
    const std::string id = std::to_string(ledgerSetId);
    // Both parameters go as text that ends at a zero byte. appendJsonRow escapes such a byte, so a
    // code cannot cut the JSON short.
    const char* values[2] = {id.c_str(), json.constData()};
    PGresult* result = PQexecParams(conn, "SELECT kx_replace_mapping($1::integer, $2::jsonb)", 2, nullptr, values, nullptr, nullptr, 0);
    if (PQresultStatus(result) != PGRES_TUPLES_OK || PQntuples(result) != 1) {
        // The result is null when libpq could not create one, and then there is no SQLSTATE. The
        // text belongs to the result, so it is copied before PQclear.
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        const QString code = state ? QString::fromLatin1(state) : QString();
        PQclear(result);
        sql::failWithCode(QStringLiteral("语句执行失败"), code, db.driver());
    }
    // The function's single value arrives as text and must be read before PQclear frees it.
    const int kept = std::atoi(PQgetvalue(result, 0, 0));
    PQclear(result);
    return kept;
}

} // namespace kx::backoffice
