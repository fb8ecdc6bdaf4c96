#include "backoffice/sql/Sql.h"

#include "backoffice/sql/DriverHandle.h"
#include "backoffice/sql/WriteRetry.h"

#include "platform/core/base/Exception.h"
#include "platform/core/files/FileReplacement.h"

#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>
#include <cerrno>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace kx::backoffice::sql {

namespace {
// SQLite's extended codes for a UNIQUE or PRIMARY KEY violation; PostgreSQL's SQLSTATE.
bool isDuplicateKey(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("2067") || code == QLatin1String("1555") || code == QLatin1String("23505");
}
// PostgreSQL's insufficient_privilege, also raised by a row policy's check.
bool isNoRight(const QSqlError& error)
{
    return error.nativeErrorCode() == QLatin1String("42501");
}

// SQLite's SQLITE_READONLY and its extended codes.
bool isReadOnly(const QSqlError& error)
{
    return sqlitePrimaryCode(error) == 8;
}

// PostgreSQL: the server ended the session (shutdown, restart, an administrator) or the
// connection broke; libpq knows it is gone even when the error carries no SQLSTATE.
bool isConnectionLost(const QSqlError& error, const QSqlDriver* driver)
{
    const QString code = error.nativeErrorCode();
    if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") || code == QLatin1String("57P02")
        || code == QLatin1String("57P03"))
        return true;
    PGconn* conn = driverHandle<PGconn>(driver, "pg_conn*");
    return conn && PQstatus(conn) == CONNECTION_BAD;
}

} // namespace

std::optional<StorageFailure> sqliteStorageFailure(const QSqlError& error, const QSqlDriver* driver)
{
    const std::optional<int> code = sqlitePrimaryCode(error);
    if (code == SQLITE_FULL)
        return StorageFailure {FileReplacement::reasonOf(ENOSPC), true};
    if (code != SQLITE_IOERR)
        return std::nullopt;
    sqlite3* db = driverHandle<sqlite3>(driver, "sqlite3*");
    const int system = db ? sqlite3_system_errno(db) : 0;
    const bool noRoom = system == ENOSPC || system == EDQUOT || system == EFBIG;
    return StorageFailure {FileReplacement::reasonOf(system ? system : EIO), noRoom};
}

std::optional<int> sqlitePrimaryCode(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    if (code.size() >= 5)
        return std::nullopt;
    bool numeric = false;
    const int value = code.toInt(&numeric);
    if (!numeric)
        return std::nullopt;
    return value & 0xff;
}

void fail(const QString& what, const QSqlError& error, const QSqlDriver* driver)
{
    if (isDuplicateKey(error))
        throw DuplicateKey();
    switch (busyKind(error)) {
    case BusyKind::WaitedOut: throw LockWaitTimedOut();
    case BusyKind::Conflict: throw DatabaseBusy();
    case BusyKind::NotBusy: break;
    }
    if (isNoRight(error))
        throw NoRight();
    if (isReadOnly(error))
        throw ReadOnly();
    if (const std::optional<StorageFailure> storage = sqliteStorageFailure(error, driver))
        throw Exception((storage->noRoom ? QStringLiteral("后台数据库无法写入：%1") : QStringLiteral("后台数据库文件读写出错：%1"))
                            .arg(storage->reason));
    // query_canceled: only statement_timeout cancels our statements.
    if (error.nativeErrorCode() == QLatin1String("57014"))
        throw Exception(QStringLiteral("后台数据库处理时间超过了设置的上限，已停止：请缩短期间后再试，或请管理员调整设置"));
    if (isConnectionLost(error, driver))
        throw ConnectionLost();
    throw Exception(QStringLiteral("后台数据库错误：%1").arg(what));
}

void failWithCode(const QString& what, const QString& nativeCode, const QSqlDriver* driver)
{
    fail(what, QSqlError(QString(), QString(), QSqlError::StatementError, nativeCode), driver);
}

QSqlQuery prepare(const QSqlDatabase& db, const QString& statement)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        fail(QStringLiteral("语句无法准备"), query.lastError(), db.driver());
    return query;
}

void exec(QSqlQuery& query)
{
    if (!query.exec())
        fail(QStringLiteral("语句执行失败"), query.lastError(), query.driver());
}

void execDirect(const QSqlDatabase& db, const QString& statement)
{
    QSqlQuery query(db);
    if (!query.exec(statement))
        fail(QStringLiteral("语句执行失败"), query.lastError(), db.driver());
}

namespace {

// Connections with a transaction open on this thread: an inner Transaction joins the outer
// one, which alone commits or rolls back.
QSet<QString>& openTransactions()
{
    static thread_local QSet<QString> open;
    return open;
}

} // namespace

Transaction::Transaction(const QSqlDatabase& db, Intent intent) : db_(db)
{
    if (openTransactions().contains(db_.connectionName()))
        return;
    if (intent == Intent::Write && db_.driverName() == QLatin1String("QSQLITE")) {
        QSqlQuery begin(db_);
        if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
            fail(QStringLiteral("无法开始事务"), begin.lastError(), db_.driver());
    } else if (!db_.transaction()) {
        fail(QStringLiteral("无法开始事务"), db_.lastError(), db_.driver());
    }
    open_ = true;
    openTransactions().insert(db_.connectionName());
}

Transaction::~Transaction()
{
    if (open_) {
        db_.rollback();
        openTransactions().remove(db_.connectionName());
    }
}

bool Transaction::isOpen(const QSqlDatabase& db)
{
    return openTransactions().contains(db.connectionName());
}

void Transaction::commit()
{
    if (!open_)
        return;
    openTransactions().remove(db_.connectionName());
    open_ = false;
    // Qt's SQLite driver drops SQLite's code of a failed COMMIT (a full disk shows only there
    // for a small transaction): SQLite's is run as a statement, as its BEGIN IMMEDIATE is.
    const bool sqlite = db_.driverName() == QLatin1String("QSQLITE");
    QSqlQuery commit(db_);
    if (sqlite ? commit.exec(QStringLiteral("COMMIT")) : db_.commit())
        return;
    const QSqlError error = sqlite ? commit.lastError() : db_.lastError();
    try {
        fail(QStringLiteral("事务提交失败"), error, db_.driver());
    } catch (...) {
        // Told as the commit's failure; what the rollback says adds nothing.
        if (sqlite)
            QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
        else
            db_.rollback();
        throw;
    }
}

} // namespace kx::backoffice::sql
