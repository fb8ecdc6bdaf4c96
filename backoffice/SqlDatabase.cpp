/*
 * Opens the back office on SQLite or PostgreSQL through a named Qt SQL connection and migrates its
 * schema before the object can be used. The constructor picks the engine from the settings, and
 * each engine has its own opening routine that leaves the connection in db_. The object owns the
 * connection under its name and removes it from Qt's registry on destruction or when opening
 * fails.
 */
#include "backoffice/SqlDatabase.h"

#include "backoffice/PgConnectionString.h"
#include "backoffice/Schema.h"
#include "backoffice/Sql.h"
#include "backoffice/WriteRetry.h"
#include "platform/core/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx::backoffice {
namespace {

// Qt keeps connections in a registry by name, and adding a name again replaces the earlier one.
// The atomic counter gives each object its own name, even when several are opened from different
// threads.
QString nextConnectionName()
{
    static std::atomic<int> counter {0};
    return QStringLiteral("kxbackoffice-%1").arg(++counter);
}

void requireDriver(const QString& driver)
{
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw Exception(QStringLiteral("无法打开后台数据库：缺少Qt数据库驱动[%1]").arg(driver));
}

} // namespace

std::unique_ptr<Database> Database::open(const ConnectionSettings& settings)
{
    return std::make_unique<SqlDatabase>(settings);
}

SqlDatabase::SqlDatabase(const ConnectionSettings& settings) : name_(nextConnectionName())
{
    try {
        if (settings.engine == ConnectionSettings::Engine::PostgreSQL)
            openPostgres(settings.connectionString);
        else
            openSqlite(settings.sqlitePath.isEmpty() ? ConnectionSettings::defaultSqlitePath()
                                                     : settings.sqlitePath);
        migrate(db_);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the cleanup is repeated
        // here. db_ has to be emptied before removeDatabase, since Qt expects no handle to a
        // connection to remain when it is removed.
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throw;
    }
}

SqlDatabase::~SqlDatabase()
{
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

// Gives the other back office code access to the connection behind the public interface; another
// implementation of Database is refused with an exception.
SqlDatabase& SqlDatabase::of(Database& db)
{
    auto* impl = dynamic_cast<SqlDatabase*>(&db);
    if (!impl)
        throw Exception(QStringLiteral("后台数据库对象无效"));
    return *impl;
}

void SqlDatabase::openSqlite(const QString& path)
{
    embedded_ = true;
    requireDriver(QStringLiteral("QSQLITE"));
    const QFileInfo info(path);
    // The embedded back office is one desktop user's private file: a folder made for it is
    // 0700 and a file made for it 0600 (SQLite gives its -wal and -shm the file's mode).
    const QString folder = info.absolutePath();
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder))
            throw Exception(QStringLiteral("无法创建后台数据库目录[%1]").arg(folder));
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }
    if (!info.exists()) {
        // Creating the file first fixes its mode, as SQLite would otherwise create it with its own
        // default. An empty file is a valid new database. O_EXCL leaves alone a file that appeared
        // since the check, and a failure here is not reported at this point but left to the open
        // below.
        const int fd = ::open(QFile::encodeName(info.absoluteFilePath()).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db_.setDatabaseName(info.absoluteFilePath());
    // Connect options take effect only when the connection is opened, so they are set before
    // open().
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(sqliteBusyTimeoutMs));
    if (!db_.open())
        throw Exception(QStringLiteral("无法打开后台数据库[%1]：%2")
                            .arg(info.absoluteFilePath(), db_.lastError().text()));
    QSqlQuery wal(db_);
    if (!wal.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        sql::fail(QStringLiteral("无法启用WAL日志"), wal.lastError());
    // SQLite enforces foreign keys only where a connection asks for it, and ignores the request
    // inside a transaction. It is therefore made here, before migrate(); the schema's ON DELETE
    // CASCADE depends on it.
    sql::execDirect(db_, QStringLiteral("PRAGMA foreign_keys=ON"));
}

void SqlDatabase::openPostgres(const QString& connectionString)
{
    embedded_ = false;
    // Parsed before the connection is added, so a malformed string is reported without contacting
    // the server.
    const PgConnectionParams params = parsePgConnectionString(connectionString);
    requireDriver(QStringLiteral("QPSQL"));
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
    // Settings absent from the string are not set, which leaves them to libpq's own defaults,
    // environment or service file.
    if (!params.host.isEmpty())
        db_.setHostName(params.host);
    if (params.port > 0)
        db_.setPort(params.port);
    if (!params.dbname.isEmpty())
        db_.setDatabaseName(params.dbname);
    if (!params.user.isEmpty())
        db_.setUserName(params.user);
    if (!params.connectOptions.isEmpty())
        db_.setConnectOptions(params.connectOptions);
    if (!db_.open())
        throw Exception(QStringLiteral("无法连接PostgreSQL后台数据库：%1").arg(db_.lastError().text()));
    // Notices such as "already exists, skipping" would reach the user's terminal.
    sql::execDirect(db_, QStringLiteral("SET client_min_messages TO warning"));
}

} // namespace kx::backoffice
