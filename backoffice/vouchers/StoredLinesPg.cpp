// The voucher lines through libpq in single-row mode on the Qt connection's own handle: rows
// come as the server sends them, none held but the current one.
#include "backoffice/sql/DriverHandle.h"
#include "backoffice/sql/Sql.h"
#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/vouchers/StoredLines.h"
#include "backoffice/vouchers/VoucherQuery.h"

#include <QSqlDriver>

#include <libpq-fe.h>

#include <charconv>
#include <string>

namespace kx::backoffice {

namespace {

// One connection serves one query at a time: running_ is true from a successful send until
// PQgetResult returns null, and while it is true libpq accepts no other command on conn_. row_
// owns the current result, and the views handed out in StoredLine point into it, so they end with
// the following call of next or query, or with this object. conn_ and driver_ are borrowed from
// the Qt connection, which must outlive this object.
class PostgresLines final : public StoredLines {
public:
    PostgresLines(PGconn* conn, const QSqlDriver* driver) : conn_(conn), driver_(driver) {}
    ~PostgresLines() override { drop(); }

    void query(int ledgerSetId, int fromDate, int toDate) override
    {
        drop();
        const std::string values[3] = {std::to_string(ledgerSetId), std::to_string(fromDate), std::to_string(toDate)};
        const char* params[3] = {values[0].c_str(), values[1].c_str(), values[2].c_str()};
        if (!PQsendQueryParams(conn_, storedLinesStatement(true), 3, nullptr, params, nullptr, nullptr, 0))
            fail(nullptr);
        // Set before single-row mode is asked for, so that a failure there makes drop cancel and
        // drain the query already sent. The mode must be chosen before the first PQgetResult.
        running_ = true;
        if (!PQsetSingleRowMode(conn_))
            fail(nullptr);
    }

    bool next(StoredLine& line) override
    {
        clearRow();
        while (running_) {
            PGresult* r = PQgetResult(conn_);
            if (!r) {
                running_ = false;
                break;
            }
            switch (PQresultStatus(r)) {
            case PGRES_SINGLE_TUPLE:
                row_ = r;
                read(line);
                return true;
            case PGRES_TUPLES_OK: // the end of the rows
                // In single-row mode this result carries no rows; the loop goes on until the null
                // that marks the command as finished.
                PQclear(r);
                continue;
            default:
                fail(r);
            }
        }
        return false;
    }

private:
    void read(StoredLine& line) const
    {
        line.date = static_cast<int>(integer(0));
        line.account = text(1);
        line.amount = integer(2);
        line.dc = text(3);
        line.foreignAmount = integer(4);
        line.currency = text(5);
        line.rate = integer(6);
        line.type = text(7);
        line.preparer = text(8);
        line.description = text(9);
    }

    std::string_view text(int column) const
    {
        return std::string_view(PQgetvalue(row_, 0, column), static_cast<std::size_t>(PQgetlength(row_, 0, column)));
    }

    // Values arrive as text, since the query asks for result format 0: "-1250" becomes -1250. A
    // NULL has length 0 and leaves v at 0.
    std::int64_t integer(int column) const
    {
        const std::string_view t = text(column);
        std::int64_t v = 0;
        std::from_chars(t.data(), t.data() + t.size(), v);
        return v;
    }

    void clearRow()
    {
        if (row_)
            PQclear(row_);
        row_ = nullptr;
    }

    // A query left before its end is cancelled and its results read away, so that the
    // connection is free for the next statement.
    void drop()
    {
        clearRow();
        if (!running_)
            return;
        if (PGcancel* cancel = PQgetCancel(conn_)) {
            char ignored[256];
            PQcancel(cancel, ignored, sizeof ignored);
            PQfreeCancel(cancel);
        }
        // Cancelling only asks the server to stop; results already under way, a cancellation error
        // included, must still be read up to the null.
        while (PGresult* r = PQgetResult(conn_))
            PQclear(r);
        running_ = false;
    }

    // The server's refusal as the back office says it; the connection is left free.
    [[noreturn]] void fail(PGresult* r)
    {
        // state points into r, so it is copied to a QString before PQclear. Failures without a
        // result, as in query, pass an empty code.
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const QString code = state ? QString::fromLatin1(state) : QString();
        if (r)
            PQclear(r);
        drop();
        sql::failWithCode(QStringLiteral("语句执行失败"), code, driver_);
    }

    PGconn* conn_;
    const QSqlDriver* driver_;
    PGresult* row_ = nullptr;
    bool running_ = false;
};

} // namespace

std::unique_ptr<StoredLines> openPostgresLines(SqlDatabase& db)
{
    const QSqlDriver* driver = db.connection().driver();
    PGconn* handle = driverHandle<PGconn>(driver, "pg_conn*");
    if (!handle)
        throw Exception(QStringLiteral("后台数据库错误：无法读取凭证"));
    return std::make_unique<PostgresLines>(handle, driver);
}

} // namespace kx::backoffice
