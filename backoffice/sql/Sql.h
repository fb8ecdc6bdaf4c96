#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <optional>

#include "platform/core/base/Exception.h"

#include "kxbackofficeengine_export.h"

class QSqlDriver;

namespace kx::backoffice::sql {

// Thin throwing layer over Qt SQL: every failure becomes a kx::Exception in the back office's
// own words; the driver's text never reaches the user.
//
// A statement refused because a row with the same key exists raises DuplicateKey, so that a
// store can say in its own words what was there already (two users adding the same code at
// once pass any check made before).
class KXBACKOFFICEENGINE_EXPORT DuplicateKey : public Exception {
public:
    DuplicateKey() : Exception(QStringLiteral("后台数据库拒绝了重复的数据")) {}
};

// The server refused the statement for the user's rights: PostgreSQL's privileges and row
// policies, which leave writing users, rights, ledger sets, accounts and vouchers to the
// administrator.
class KXBACKOFFICEENGINE_EXPORT NoRight : public Exception {
public:
    NoRight() : Exception(QStringLiteral("后台数据库拒绝了此操作：当前用户没有权限（用户、权限、账套、科目和凭证由管理员维护）")) {}
};

// A write to a back office opened read-only (a file the user may read but not write).
class KXBACKOFFICEENGINE_EXPORT ReadOnly : public Exception {
public:
    ReadOnly() : Exception(QStringLiteral("后台数据库是只读的，不能写入")) {}
};

// The connection to the PostgreSQL server broke (the server stopped or restarted, the network
// went): nothing more can be done on it.
class KXBACKOFFICEENGINE_EXPORT ConnectionLost : public Exception {
public:
    ConnectionLost() : Exception(QStringLiteral("与后台数据库服务器的连接已断开（服务器可能已停止或重启），请稍后重新打开程序再试")) {}
};

KXBACKOFFICEENGINE_EXPORT QSqlQuery prepare(const QSqlDatabase& db, const QString& statement);
KXBACKOFFICEENGINE_EXPORT void exec(QSqlQuery& query);
KXBACKOFFICEENGINE_EXPORT void execDirect(const QSqlDatabase& db, const QString& statement);
// Raises the failure in the back office's words: what (the step that failed) only when the
// error is none of those the user can act on (busy, no right, read-only, disk full, file
// size limit, connection lost, statement too long). With the driver, the connection's own
// state tells more: the system error behind an SQLite I/O failure, a PostgreSQL connection
// that is gone.
[[noreturn]] KXBACKOFFICEENGINE_EXPORT void fail(const QString& what, const QSqlError& error,
                                                 const QSqlDriver* driver = nullptr);
// The same for a failure that the engine's own client library reported on the driver's
// connection (driverHandle): SQLite's extended result code or PostgreSQL's SQLSTATE (empty
// when the server sent none), read as when Qt's driver reports it.
[[noreturn]] KXBACKOFFICEENGINE_EXPORT void failWithCode(const QString& what, const QString& nativeCode,
                                                         const QSqlDriver* driver);
// SQLite's primary result code (SQLITE_BUSY 5, SQLITE_READONLY 8, …) of an error SQLite gave:
// its extended codes keep the primary one in their low byte. None for any other error (a
// PostgreSQL SQLSTATE has five characters; 42501 & 0xff would be 5).
KXBACKOFFICEENGINE_EXPORT std::optional<int> sqlitePrimaryCode(const QSqlError& error);
// Why SQLite could not write or read its files, in the user's words: SQLITE_FULL is a full
// disk; behind SQLITE_IOERR the system's error (through the driver's connection) tells a
// file-size limit or a full disk (noRoom) from a failing disk. None for any other error.
struct KXBACKOFFICEENGINE_EXPORT StorageFailure {
    QString reason;
    bool noRoom = false;
};
KXBACKOFFICEENGINE_EXPORT std::optional<StorageFailure> sqliteStorageFailure(const QSqlError& error, const QSqlDriver* driver);
// A text to bind: Qt binds a null QString as NULL, but the schema stores empty text.
inline QString text(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

// Rolls back unless committed. Opened while another is open on the same connection, it joins
// that one: only the outermost commits or rolls back.
class KXBACKOFFICEENGINE_EXPORT Transaction {
public:
    // Write: on SQLite the write lock is taken at the start (BEGIN IMMEDIATE), so that two
    // writers do not both read and then wait on each other to write.
    enum class Intent { Read,
                        Write };
    explicit Transaction(const QSqlDatabase& db, Intent intent = Intent::Read);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();
    // Whether a transaction is open on the connection (on this thread).
    static bool isOpen(const QSqlDatabase& db);

private:
    QSqlDatabase db_;
    bool open_ = false;
};

} // namespace kx::backoffice::sql
