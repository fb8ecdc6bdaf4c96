// The voucher lines stepped through the sqlite3 C API on the Qt connection's own handle: Qt's
// driver uses the system's SQLite library, which the engine links too.
#include "backoffice/sql/DriverHandle.h"
#include "backoffice/sql/Sql.h"
#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/vouchers/StoredLines.h"
#include "backoffice/vouchers/VoucherQuery.h"

#include <QSqlDriver>

#include <sqlite3.h>

namespace kx::backoffice {

namespace {

class SqliteLines final : public StoredLines {
public:
    SqliteLines(sqlite3* db, const QSqlDriver* driver) : db_(db), driver_(driver)
    {
        if (sqlite3_prepare_v2(db_, storedLinesStatement(false), -1, &stmt_, nullptr) != SQLITE_OK)
            fail(QStringLiteral("语句无法准备"));
    }
    ~SqliteLines() override { sqlite3_finalize(stmt_); }

    void query(int ledgerSetId, int fromDate, int toDate) override
    {
        sqlite3_reset(stmt_);
        if (sqlite3_bind_int(stmt_, 1, ledgerSetId) != SQLITE_OK || sqlite3_bind_int(stmt_, 2, fromDate) != SQLITE_OK
            || sqlite3_bind_int(stmt_, 3, toDate) != SQLITE_OK)
            fail(QStringLiteral("语句执行失败"));
    }

    bool next(StoredLine& line) override
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_DONE)
            return false;
        if (rc != SQLITE_ROW)
            fail(QStringLiteral("语句执行失败"));
        line.date = sqlite3_column_int(stmt_, 0);
        line.account = text(1);
        line.amount = sqlite3_column_int64(stmt_, 2);
        line.dc = text(3);
        line.foreignAmount = sqlite3_column_int64(stmt_, 4);
        line.currency = text(5);
        line.rate = sqlite3_column_int64(stmt_, 6);
        line.type = text(7);
        line.preparer = text(8);
        line.description = text(9);
        return true;
    }

private:
    // The extended result code, as Qt's driver reports it, with the driver for the system
    // error behind it: the back office's one reading of both.
    [[noreturn]] void fail(const QString& what) const
    {
        sql::failWithCode(what, QString::number(sqlite3_extended_errcode(db_)), driver_);
    }

    std::string_view text(int column) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string_view("", 0);
    }

    sqlite3* db_;
    const QSqlDriver* driver_;
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace

std::unique_ptr<StoredLines> openSqliteLines(SqlDatabase& db)
{
    const QSqlDriver* driver = db.connection().driver();
    sqlite3* handle = driverHandle<sqlite3>(driver, "sqlite3*");
    if (!handle)
        throw Exception(QStringLiteral("后台数据库错误：无法读取凭证"));
    return std::make_unique<SqliteLines>(handle, driver);
}

} // namespace kx::backoffice
