#pragma once

#include <QByteArray>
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

    // backoffice.db in the program's data folder, $XDG_DATA_HOME/kx (~/.local/share/kx when
    // unset).
    static QString defaultSqlitePath();
    // Section "Backoffice" of the host's INI file: key "Connection" (a libpq connection
    // string) selects PostgreSQL, key "Database" a SQLite file; neither = embedded default.
    // Section and key names in any letter case; values as written, only trimmed.
    static ConnectionSettings fromIni(const QString& iniFile);
};

// One open back office: schema created or migrated on open. Raises kx::Exception with a
// clear text when it cannot be opened.
class KXBACKOFFICEENGINE_EXPORT Database {
public:
    static std::unique_ptr<Database> open(const ConnectionSettings& settings);
    virtual ~Database() = default;
    virtual bool isEmbedded() const = 0;
};

struct KXBACKOFFICEENGINE_EXPORT DictionaryEntry {
    QString code;
    QString text;
};

// A logged-in user. Every business method and dictionary acts for this user and refuses the
// ledger sets the user may not work on.
class KXBACKOFFICEENGINE_EXPORT Session {
public:
    // Raises kx::Exception with a Chinese text for an unknown user or a wrong password.
    static std::unique_ptr<Session> login(Database& db, const QString& userCode,
                                          const QString& password);
    // The account the program runs under; only on the embedded back office and only when that
    // user has no password set. Raises kx::Exception otherwise.
    static std::unique_ptr<Session> loginDesktopUser(Database& db);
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

    // "用户账套", "基金账套", "管理账套", "用户列表": entries ordered by code; an unknown
    // name gives none.
    virtual std::vector<DictionaryEntry> dictionary(const QString& name) = 0;
};

} // namespace kx::backoffice
