/*
 * Tells lock conflicts from other database errors and repeats a whole write transaction when one
 * occurs. The body may run several times, so it must start afresh on each run and leave no effects
 * outside the database that a repeat would double.
 */
#include "backoffice/WriteRetry.h"

#include "backoffice/Sql.h"

#include <QRandomGenerator>
#include <thread>

namespace kx::backoffice {

DatabaseBusy::DatabaseBusy() : Exception(QStringLiteral("后台数据库正忙：其他用户正在写入，请稍后再试")) {}

DatabaseBusy::DatabaseBusy(int attempts)
    : Exception(QStringLiteral("后台数据库正忙：其他用户正在写入，已尝试%1次仍无法保存，请稍后再试").arg(attempts))
{
}

bool isBusy(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    if (code == QLatin1String("40001") || code == QLatin1String("40P01") || code == QLatin1String("55P03"))
        return true;
    // SQLITE_BUSY 5, SQLITE_LOCKED 6.
    const std::optional<int> sqlite = sql::sqlitePrimaryCode(error);
    return sqlite == 5 || sqlite == 6;
}

void inWriteTransaction(const QSqlDatabase& db, const std::function<void()>& body, const WriteRetryPolicy& policy)
{
    if (sql::Transaction::isOpen(db)) {
        body();
        return;
    }
    std::chrono::milliseconds pause = policy.firstPause;
    for (int attempt = 1;; ++attempt) {
        try {
            // The transaction belongs to the try block, so it is gone before the pause begins and
            // holds no locks while this thread sleeps.
            sql::Transaction transaction(db, sql::Transaction::Intent::Write);
            body();
            transaction.commit();
            return;
        } catch (const DatabaseBusy&) {
            if (attempt >= policy.attempts)
                throw DatabaseBusy(attempt);
        }
        // Some jitter, so that writers who failed together do not all come back together.
        const int jitter = QRandomGenerator::global()->bounded(static_cast<int>(pause.count()) / 2 + 1);
        // With the default policy the three pauses are 250, 500 and 1000 ms, each lengthened by up
        // to half.
        std::this_thread::sleep_for(pause + std::chrono::milliseconds(jitter));
        pause *= 2;
    }
}

} // namespace kx::backoffice
