#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <vector>

#include "kxbackofficeengine_export.h"

namespace kx {
class RowsetSink;
}

namespace kx::backoffice {

// Where the back office lives: the embedded SQLite file (default) or a shared PostgreSQL
// server named by a libpq connection string (never holding a password; libpq's password or
// service file supplies it).
struct KXBACKOFFICEENGINE_EXPORT ConnectionSettings {
    enum class Engine { SQLite,
                        PostgreSQL };
    Engine engine = Engine::SQLite;
    QString sqlitePath; // empty = defaultSqlitePath()
    QString connectionString; // PostgreSQL: "host=... port=... dbname=... user=..."
    // PostgreSQL: log in as this role (instead of the connection string's user) with this
    // password (none: libpq's password file, service file, peer or GSS). Held in memory only.
    QString loginRole;
    QString loginPassword;

    // How long a statement waits for a lock that another connection holds (PostgreSQL's
    // lock_timeout, SQLite's busy timeout), and how long one statement may run at all
    // (PostgreSQL's statement_timeout; a year of voucher lines takes a few seconds). A write
    // that keeps finding the database busy gives up once the lock timeout has passed.
    static constexpr int defaultLockTimeoutSeconds = 30;
    static constexpr int defaultStatementTimeoutSeconds = 600;
    int lockTimeoutSeconds = defaultLockTimeoutSeconds;
    int statementTimeoutSeconds = defaultStatementTimeoutSeconds;

    // backoffice.db in the program's data folder, $XDG_DATA_HOME/kx (~/.local/share/kx when
    // unset).
    static QString defaultSqlitePath();
    // Section "Backoffice" of the host's INI file: key "Connection" (a libpq connection
    // string) selects PostgreSQL, key "Database" a SQLite file (a relative path is taken from
    // the INI file's folder); neither = embedded default. Keys "LockTimeout" and
    // "StatementTimeout" (whole seconds) set the timeouts. Section and key names in any
    // letter case; values as written, only trimmed. A missing file gives the defaults; a file
    // that cannot be read, a path that is no regular file and a timeout that is no whole
    // number of seconds in range raise kx::Exception.
    static ConnectionSettings fromIni(const QString& iniFile);
};

// One open back office. Raises kx::Exception in the program's words when it cannot be opened
// (server unreachable, login refused, database missing, no right, file unreadable, not a back
// office, schema too old or too new).
class KXBACKOFFICEENGINE_EXPORT Database {
public:
    // Opening changes no schema: it only checks the schema version. The one exception is the
    // embedded default's first use: that file (settings.sqlitePath empty), when it does not
    // exist yet or is still empty, is created with the current schema. A SQLite file named in
    // the settings must exist ("后台数据库文件不存在：…"). A SQLite file the user may read but
    // not write opens read-only.
    static std::unique_ptr<Database> open(const ConnectionSettings& settings);
    // The administrator's open (kxbackoffice init / migrate): creates the schema (and a SQLite
    // file that does not exist yet) or brings it up to date, with its rights and row policies
    // on PostgreSQL.
    static std::unique_ptr<Database> initialize(const ConnectionSettings& settings);
    virtual ~Database() = default;
    virtual bool isEmbedded() const = 0;
    // Opened read-only: every write is refused with "后台数据库是只读的，不能写入".
    virtual bool isReadOnly() const = 0;
};

struct KXBACKOFFICEENGINE_EXPORT DictionaryEntry {
    QString code;
    QString text;
};

// A logged-in user. Every business method and dictionary acts for this user and refuses the
// ledger sets the user may not work on.
class KXBACKOFFICEENGINE_EXPORT Session {
public:
    // Raises kx::Exception with a Chinese text for an unknown user or a wrong password. On
    // PostgreSQL the session has a connection of its own, logged in as that role (the server
    // checks the password and enforces the role's rights); an empty password leaves it to
    // libpq's password file, service file, peer or GSS.
    static std::unique_ptr<Session> login(Database& db, const QString& userCode,
                                          const QString& password);
    // The account the program runs under; only on the embedded back office and only when that
    // user has no password set. Raises kx::Exception otherwise.
    static std::unique_ptr<Session> loginDesktopUser(Database& db);
    // The role the shared back office's connection logged in as (libpq's password file,
    // service file, peer or GSS did the authentication); it must be a back-office user.
    static std::unique_ptr<Session> loginConnectedRole(Database& db);
    // The desktop user's login name from the system's user database.
    static QString desktopUserCode();

    virtual ~Session() = default;
    virtual QString userCode() const = 0;
    virtual QString userName() const = 0;

    // A business method: status 0 or more on success with the result in the ADO rowset XML
    // persistence format; below 0 on failure with a Chinese error text. An unknown method name
    // fails with a clear text.
    virtual int call(const QString& method, const QString& requestXml, QByteArray& resultXml,
                     QString& error) = 0;
    // The same call for a caller that wants the rows, not the text: the result goes into rows
    // while it is produced, so that a large result is never held whole. Status and error as
    // call gives them; after a failure, whatever rows received is to be discarded. By default
    // the result text is handed to rows in one piece.
    virtual int callRows(const QString& method, const QString& requestXml, RowsetSink& rows,
                         QString& error);
    // The same call with the request as UTF-8 text: a request as large as a worksheet is
    // neither converted nor copied on its way. Status, result and error as call gives them. By
    // default the text is handed to call as a QString.
    virtual int callUtf8(const QString& method, QByteArrayView requestXml, QByteArray& resultXml,
                         QString& error);

    // "用户账套", "基金账套", "管理账套", "用户列表": entries ordered by code; an unknown
    // name gives none.
    virtual std::vector<DictionaryEntry> dictionary(const QString& name) = 0;
};

} // namespace kx::backoffice
