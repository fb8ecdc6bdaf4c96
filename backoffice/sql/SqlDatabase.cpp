#include "backoffice/sql/SqlDatabase.h"

#include "backoffice/sql/PgConnectFailure.h"
#include "backoffice/sql/PgConnectionString.h"
#include "backoffice/sql/Schema.h"
#include "backoffice/sql/Sql.h"
#include "backoffice/sql/WriteRetry.h"
#include "platform/core/base/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlError>
#include <QUrl>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx::backoffice {
namespace {

QString nextConnectionName()
{
    static std::atomic<int> counter {0};
    return QStringLiteral("kxbackoffice-%1").arg(++counter);
}

Q_LOGGING_CATEGORY(backofficeLog, "kx.backoffice", QtWarningMsg)

class ReadOnlyBackOffice : public Exception {
public:
    ReadOnlyBackOffice() : Exception(QStringLiteral("后台数据库是只读的，不能创建或升级其结构")) {}
};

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

std::unique_ptr<Database> Database::initialize(const ConnectionSettings& settings)
{
    return std::make_unique<SqlDatabase>(settings, SqlDatabase::Purpose::Administer);
}

SqlDatabase::SqlDatabase(const ConnectionSettings& settings, Purpose purpose)
    : settings_(settings), name_(nextConnectionName())
{
    try {
        if (settings.engine == ConnectionSettings::Engine::PostgreSQL)
            openPostgres(purpose);
        else
            openSqlite(settings.sqlitePath.isEmpty() ? ConnectionSettings::defaultSqlitePath()
                                                     : settings.sqlitePath,
                       !settings.sqlitePath.isEmpty(), purpose);
        // The connection is made: the password is no longer needed here.
        settings_.loginPassword.clear();
        db_.setPassword(QString());
    } catch (...) {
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

void SqlDatabase::keepDriverWarningsInDebugLog()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.warning=false\nqt.*.warning=false"));
}

SqlDatabase& SqlDatabase::of(Database& db)
{
    auto* impl = dynamic_cast<SqlDatabase*>(&db);
    if (!impl)
        throw Exception(QStringLiteral("后台数据库对象无效"));
    return *impl;
}

namespace {

bool mayWrite(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// SQLite's result codes as Qt reports them (extended codes included).
[[noreturn]] void failSqliteOpen(const QString& path, const QSqlError& error, const QSqlDriver* driver)
{
    const int code = sql::sqlitePrimaryCode(error).value_or(-1);
    qCDebug(backofficeLog) << "SQLite open failed:" << error.text();
    // Its -shm or -wal could not be made or grown: a full disk, a file-size limit.
    if (const std::optional<sql::StorageFailure> storage = sql::sqliteStorageFailure(error, driver))
        throw Exception(QStringLiteral("无法打开后台数据库文件[%1]：%2").arg(path, storage->reason));
    if (code == 26) // SQLITE_NOTADB
        throw Exception(QStringLiteral("文件[%1]不是后台数据库").arg(path));
    if (code == 11) // SQLITE_CORRUPT
        throw Exception(QStringLiteral("后台数据库文件[%1]已损坏").arg(path));
    if (code == 23 || code == 3) // SQLITE_AUTH, SQLITE_PERM
        throw Exception(QStringLiteral("无法读取后台数据库文件[%1]：没有权限").arg(path));
    throw Exception(QStringLiteral("无法打开后台数据库文件[%1]").arg(path));
}

} // namespace

void SqlDatabase::openSqlite(const QString& path, bool named, Purpose purpose)
{
    embedded_ = true;
    requireDriver(QStringLiteral("QSQLITE"));
    const QFileInfo info(path);
    const QString file = info.absoluteFilePath();
    // Only the embedded default is made on first use (and any file by kxbackoffice init): a
    // file named in the settings that is not there is a typing error or a missing disk, and
    // an empty back office made in its place would hide that.
    if (!info.exists() && named && purpose == Purpose::Use)
        throw Exception(QStringLiteral("后台数据库文件不存在：%1").arg(QDir::toNativeSeparators(file)));
    // The embedded back office is one desktop user's private file: a folder made for it is
    // 0700 and a file made for it 0600 (SQLite gives its -wal and -shm the file's mode).
    const QString folder = info.absolutePath();
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder))
            throw Exception(QStringLiteral("无法创建后台数据库目录[%1]").arg(folder));
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }
    if (!info.exists()) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            throw Exception(QStringLiteral("无法创建后台数据库文件[%1]").arg(file));
        if (fd >= 0)
            ::close(fd);
    }
    if (::access(QFile::encodeName(file).constData(), R_OK) != 0)
        throw Exception(QStringLiteral("无法读取后台数据库文件[%1]：没有读取权限").arg(file));
    // A file the user may read but not write, or one in a folder closed to writing (SQLite
    // writes its journal files beside it), still serves reading.
    readOnly_ = !mayWrite(file) || !mayWrite(folder);
    const QString busyTimeout = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(settings_.lockTimeoutSeconds * 1000);
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db_.setDatabaseName(file);
    db_.setConnectOptions(readOnly_ ? busyTimeout + QStringLiteral(";QSQLITE_OPEN_READONLY") : busyTimeout);
    // Reading a WAL database needs its -shm file. Where none is left and none can be made,
    // the file can only be read as it stands (SQLite's immutable; no one may write beside it
    // in that folder either), which is true only while no committed change waits in the -wal.
    if (readOnly_ && !mayWrite(folder) && !QFileInfo::exists(file + QStringLiteral("-shm"))) {
        if (QFileInfo(file + QStringLiteral("-wal")).size() > 0)
            throw Exception(QStringLiteral("后台数据库有尚未合并的日志，所在文件夹又不可写，无法读到最新数据：%1")
                                .arg(QDir::toNativeSeparators(file)));
        db_.setDatabaseName(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) + QStringLiteral("?immutable=1"));
        db_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
    }
    if (!db_.open())
        failSqliteOpen(file, db_.lastError(), db_.driver());
    QSqlQuery probe(db_);
    if (!probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")))
        failSqliteOpen(file, probe.lastError(), db_.driver());
    probe.finish();
    if (!readOnly_) {
        QSqlQuery wal(db_);
        if (!wal.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            failSqliteOpen(file, wal.lastError(), db_.driver());
    }
    sql::execDirect(db_, QStringLiteral("PRAGMA foreign_keys=ON"));
    // The desktop user's first use creates the embedded back office; an existing one of
    // another version, and any file named in the settings, are left to kxbackoffice.
    if (purpose == Purpose::Administer || (!named && !readOnly_ && isEmptyDatabase(db_))) {
        if (readOnly_)
            throw ReadOnlyBackOffice();
        migrate(db_);
    }
    requireCurrentSchema(db_);
}

void SqlDatabase::openPostgres(Purpose purpose)
{
    embedded_ = false;
    readOnly_ = false;
    PgConnectionParams params = parsePgConnectionString(settings_.connectionString);
    if (!settings_.loginRole.isEmpty()) {
        params.user = settings_.loginRole;
        std::erase_if(params.keywords, [](const auto& kv) { return kv.first == QLatin1String("user"); });
        params.keywords.emplace_back(QStringLiteral("user"), settings_.loginRole);
    }
    requireDriver(QStringLiteral("QPSQL"));
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
    if (!params.host.isEmpty())
        db_.setHostName(params.host);
    if (params.port > 0)
        db_.setPort(params.port);
    if (!params.dbname.isEmpty())
        db_.setDatabaseName(params.dbname);
    if (!params.user.isEmpty())
        db_.setUserName(params.user);
    if (!settings_.loginPassword.isEmpty())
        db_.setPassword(settings_.loginPassword);
    if (!params.connectOptions.isEmpty())
        db_.setConnectOptions(params.connectOptions);
    if (!db_.open()) {
        qCDebug(backofficeLog) << "PostgreSQL open failed:" << db_.lastError().text();
        failPgConnect(params, settings_.loginPassword);
    }
    // Notices such as "already exists, skipping" would reach the user's terminal.
    sql::execDirect(db_, QStringLiteral("SET client_min_messages TO warning"));
    // No other user can keep this one waiting longer than the lock timeout (a clerk may take
    // the advisory locks of imports and voucher loads, or lock the mapping). Statements get
    // the statement timeout too, except the administrator's schema changes, which may rewrite
    // large tables.
    sql::execDirect(db_, QStringLiteral("SET lock_timeout = %1").arg(settings_.lockTimeoutSeconds * 1000));
    sql::execDirect(db_, QStringLiteral("SET statement_timeout = %1")
                             .arg(purpose == Purpose::Use ? settings_.statementTimeoutSeconds * 1000 : 0));
    QSqlQuery schema(db_);
    if (!schema.exec(QStringLiteral("SELECT current_schema() IS NOT NULL")) || !schema.next() || !schema.value(0).toBool())
        throw Exception(QStringLiteral("当前用户无权使用后台数据库所在的模式，或该模式不存在"));
    schema.finish();
    try {
        if (purpose == Purpose::Administer)
            migrate(db_);
        requireCurrentSchema(db_);
    } catch (const sql::NoRight&) {
        throw Exception(purpose == Purpose::Administer
                            ? QStringLiteral("当前用户无权创建或升级后台数据库的结构：请以管理员角色运行")
                            : QStringLiteral("当前用户无权读取后台数据库"));
    }
}

} // namespace kx::backoffice
