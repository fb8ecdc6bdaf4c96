/*
 * Wraps Qt SQL so that failures surface as exceptions, with fail as the one place that picks the
 * type from the driver's native code. Transactions are tracked by connection name per thread,
 * which lets nested ones join the outermost.
 */
#include "backoffice/Sql.h"

#include "backoffice/WriteRetry.h"

#include "platform/core/Exception.h"

#include <QSet>
#include <QSqlError>

namespace kx::backoffice::sql {

namespace {
// SQLite's extended codes for a UNIQUE or PRIMARY KEY violation; PostgreSQL's SQLSTATE.
bool isDuplicateKey(const QSqlError& error)
{
    // Full codes are compared because SQLite's primary code 19, the low byte of both 2067 and
    // 1555, also covers other constraints such as CHECK.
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
} // namespace

std::optional<int> sqlitePrimaryCode(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    // Length is tested first, since a SQLSTATE such as 23505 would also parse as a number. For
    // SQLite, 1032 & 0xff gives 8.
    if (code.size() >= 5)
        return std::nullopt;
    bool numeric = false;
    const int value = code.toInt(&numeric);
    if (!numeric)
        return std::nullopt;
    return value & 0xff;
}

void fail(const QString& what, const QSqlError& error)
{
    if (isDuplicateKey(error))
        throw DuplicateKey();
    if (isBusy(error))
        throw DatabaseBusy();
    if (isNoRight(error))
        throw NoRight();
    if (isReadOnly(error))
        throw ReadOnly();
    throw Exception(QStringLiteral("后台数据库错误：%1").arg(what));
}

QSqlQuery prepare(const QSqlDatabase& db, const QString& statement)
{
    QSqlQuery query(db);
    // Must be set before the query runs; results can then be read only once, from first to last.
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        fail(QStringLiteral("语句无法准备"), query.lastError());
    return query;
}

void exec(QSqlQuery& query)
{
    if (!query.exec())
        fail(QStringLiteral("语句执行失败"), query.lastError());
}

void execDirect(const QSqlDatabase& db, const QString& statement)
{
    QSqlQuery query(db);
    if (!query.exec(statement))
        fail(QStringLiteral("语句执行失败"), query.lastError());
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
    // open_ stays false when joining, so this object's commit and destructor do nothing. Leaving
    // it uncommitted undoes nothing unless the outer one rolls back.
    if (openTransactions().contains(db_.connectionName()))
        return;
    if (intent == Intent::Write && db_.driverName() == QLatin1String("QSQLITE")) {
        QSqlQuery begin(db_);
        if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
            fail(QStringLiteral("无法开始事务"), begin.lastError());
    } else if (!db_.transaction()) {
        fail(QStringLiteral("无法开始事务"), db_.lastError());
    }
    // Reached only after a successful start, so a failed one leaves no name registered.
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
    if (!db_.commit()) {
        // Saved before the rollback, which may replace the connection's last error.
        const QSqlError error = db_.lastError();
        db_.rollback();
        // Cleared before fail throws, so the destructor does not roll back again.
        open_ = false;
        fail(QStringLiteral("事务提交失败"), error);
    }
    open_ = false;
}

} // namespace kx::backoffice::sql
