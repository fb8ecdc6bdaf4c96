// "Get_Vouchers" over a demo back office of N voucher lines (default 1,000,000) on SQLite:
// the whole call (query, translation, result XML) and the reading of its result, each against
// a bare scan of the same rows with the same joins through the sqlite3 C API.
//   bench_backoffice_vouchers [lines]
#include "backoffice/contract/BackOffice.h"
#include "backoffice/demo/DemoData.h"
#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/users/LedgerSetStore.h"
#include "backoffice/vouchers/VoucherQuery.h"
#include "platform/core/recordset/Recordset.h"
#include "platform/core/recordset/RowsetXmlSink.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

using namespace kx::backoffice;

namespace {

// Discards what is written: the writer's and the query's cost without the buffer's.
class NullDevice : public QIODevice {
public:
    // Opened at once, because QIODevice refuses writes while it is closed.
    NullDevice() { open(QIODevice::WriteOnly); }
    qint64 bytes = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // Reports the full length as written, so the sink sees neither a short write nor an error.
    qint64 writeData(const char*, qint64 len) override
    {
        bytes += len;
        return len;
    }
};

double seconds(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

// The statement the back office runs, with the account and mapping joins it resolves in memory
// done by SQLite instead, when withLookups is set; each value read as the C API gives it.
double bareScan(const QString& path, const std::vector<LedgerSet>& ledgers, bool withLookups, std::int64_t& rows)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // The period has to match the one in main's request and in its writeVoucherLines call, or the
    // row counts differ and the run fails. Dates are yyyymmdd integers, and BETWEEN includes both
    // ends.
    const char* plain =
        "SELECT v.v_date, l.account_code, l.amount, l.dc, l.foreign_amount, l.currency,"
        " l.rate, v.v_type, v.preparer, l.description"
        " FROM vouchers v JOIN voucher_lines l ON l.v_id = v.v_id"
        " WHERE v.l_id = ? AND v.v_date BETWEEN 20240101 AND 20241231"
        " ORDER BY v.v_date, v.v_number, v.v_id, l.line_no";
    // LEFT JOIN keeps the lines whose account has no name or mapping, as the in-memory translation
    // does.
    const char* joined =
        "SELECT v.v_date, l.account_code, l.amount, l.dc, l.foreign_amount, l.currency,"
        " l.rate, v.v_type, v.preparer, l.description, a.name, m.sun_code, m.t1"
        " FROM vouchers v JOIN voucher_lines l ON l.v_id = v.v_id"
        " LEFT JOIN accounts a ON a.l_id = v.l_id AND a.code = l.account_code"
        " LEFT JOIN mapping m ON m.l_id = v.l_id AND m.kx_code = l.account_code"
        " WHERE v.l_id = ? AND v.v_date BETWEEN 20240101 AND 20241231"
        " ORDER BY v.v_date, v.v_number, v.v_id, l.line_no";
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, withLookups ? joined : plain, -1, &stmt, nullptr);
    const int columns = sqlite3_column_count(stmt);
    QElapsedTimer t;
    t.start();
    rows = 0;
    std::int64_t checksum = 0;
    for (const LedgerSet& ls : ledgers) {
        sqlite3_bind_int(stmt, 1, ls.id);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                // Asking for the text first makes SQLite convert numbers too, so the byte count
                // that follows is the length of that text.
                sqlite3_column_text(stmt, c);
                checksum += sqlite3_column_bytes(stmt, c);
            }
            ++rows;
        }
        // SQLite accepts a new binding only on a statement that has been reset, so this has to
        // come before the next ledger set's id.
        sqlite3_reset(stmt);
    }
    const double s = seconds(t);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    // Gives the checksum a visible use, so that the summing cannot be optimised away.
    if (checksum == 42)
        std::puts("");
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::int64_t lines = argc > 1 ? std::atoll(argv[1]) : 1000000;
    // Declared before the database, so it is destroyed after it: the file is closed by the time
    // the directory is removed.
    QTemporaryDir dir;
    ConnectionSettings settings;
    settings.sqlitePath = dir.filePath(QStringLiteral("bench.db"));
    auto db = Database::initialize(settings);

    QElapsedTimer t;
    t.start();
    DemoOptions options;
    options.lines = lines;
    seedDemo(*db, options);
    std::printf("demo back office: %lld lines written in %.2f s\n", static_cast<long long>(lines), seconds(t));

    const std::vector<LedgerSet> ledgers = LedgerSetStore(*db).all();
    // The request takes the ledger sets as one comma-separated list, such as 1,2,3.
    QString ids;
    for (const LedgerSet& ls : ledgers)
        ids += (ids.isEmpty() ? QString() : QStringLiteral(",")) + QString::number(ls.id);
    auto session = Session::loginDesktopUser(*db); // the demo's desktop user has no password
    const QString request = QStringLiteral("<Param Fundid=\"%1\" BeginDate=\"20240101\" endDate=\"20241231\"/>").arg(ids);

    // Warm the page cache so that every stage reads from memory.
    std::int64_t bareRows = 0;
    bareScan(settings.sqlitePath, ledgers, false, bareRows);
    // The second scan is the one that counts; it is the divisor of every ratio printed below.
    const double bare = bareScan(settings.sqlitePath, ledgers, false, bareRows);
    std::int64_t joinedRows = 0;
    const double bareJoined = bareScan(settings.sqlitePath, ledgers, true, joinedRows);

    NullDevice discard;
    kx::RowsetXmlSink sink(discard);
    t.restart();
    // Calls the query directly, without the session, so the gap between this time and the next is
    // what the session call and its in-memory result add.
    const std::int64_t written = writeVoucherLines(SqlDatabase::of(*db), ledgers, QDate(2024, 1, 1), QDate(2024, 12, 31), sink);
    const double queryAndWrite = seconds(t);

    QByteArray xml;
    QString error;
    t.restart();
    const int status = session->call(QStringLiteral("Get_Vouchers"), request, xml, error);
    const double call = seconds(t);
    // A negative status means failure, with the reason in error.
    if (status < 0) {
        std::fprintf(stderr, "Get_Vouchers failed: %s\n", error.toUtf8().constData());
        return 1;
    }

    t.restart();
    // Parses straight from the bytes of xml, without a copy made for the call.
    const kx::RecordsetPtr rs = kx::Recordset::fromXml({xml.constData(), static_cast<std::size_t>(xml.size())});
    const double read = seconds(t);
    // Times are comparable only if the stages handled the same rows, so a mismatch ends the run
    // before any figure is printed.
    if (rs->recordCount() != bareRows || written != bareRows) {
        std::fprintf(stderr, "row counts differ: bare %lld, written %lld, read %d\n",
                     static_cast<long long>(bareRows), static_cast<long long>(written), rs->recordCount());
        return 1;
    }

    std::printf("rows %lld, result XML %.1f MB\n", static_cast<long long>(bareRows), xml.size() / 1e6);
    std::printf("%-44s %8.3f s\n", "bare sqlite3: the back office's statement", bare);
    std::printf("%-44s %8.3f s  %6.2fx\n", "bare sqlite3: accounts and mapping joined too", bareJoined, bareJoined / bare);
    std::printf("%-44s %8.3f s  %6.2fx\n", "query + translation + XML to a null device", queryAndWrite, queryAndWrite / bare);
    std::printf("%-44s %8.3f s  %6.2fx\n", "Session::call Get_Vouchers (XML in memory)", call, call / bare);
    std::printf("%-44s %8.3f s  %6.2fx\n", "Recordset::fromXml of the result", read, read / bare);
    // The sum of two stages timed separately above, not a measurement of its own.
    std::printf("%-44s %8.3f s  %6.2fx\n", "whole: call + fromXml", call + read, (call + read) / bare);
    return 0;
}
