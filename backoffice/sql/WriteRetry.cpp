#include "backoffice/sql/WriteRetry.h"

#include "backoffice/sql/Sql.h"

#include <QRandomGenerator>
#include <thread>

namespace kx::backoffice {

DatabaseBusy::DatabaseBusy() : Exception(QStringLiteral("后台数据库正忙：另一用户正在修改数据，请稍后再试")) {}

BusyKind busyKind(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    // PostgreSQL: lock_not_available (lock_timeout); serialization_failure, deadlock_detected.
    if (code == QLatin1String("55P03"))
        return BusyKind::WaitedOut;
    if (code == QLatin1String("40001") || code == QLatin1String("40P01"))
        return BusyKind::Conflict;
    // SQLite: SQLITE_BUSY itself comes once the busy timeout has passed; its extended codes
    // (recovery, snapshot) and SQLITE_LOCKED come at once.
    if (code == QLatin1String("5"))
        return BusyKind::WaitedOut;
    const std::optional<int> sqlite = sql::sqlitePrimaryCode(error);
    return sqlite == 5 || sqlite == 6 ? BusyKind::Conflict : BusyKind::NotBusy;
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
            sql::Transaction transaction(db, sql::Transaction::Intent::Write);
            body();
            transaction.commit();
            return;
        } catch (const LockWaitTimedOut&) {
            throw;
        } catch (const DatabaseBusy&) {
            if (attempt >= policy.attempts)
                throw;
        }
        // Some jitter, so that writers who failed together do not all come back together.
        const int jitter = QRandomGenerator::global()->bounded(static_cast<int>(pause.count()) / 2 + 1);
        std::this_thread::sleep_for(pause + std::chrono::milliseconds(jitter));
        pause *= 2;
    }
}

} // namespace kx::backoffice
