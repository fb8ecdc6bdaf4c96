/*
 * Resolves from an INI file which back office to open and builds the embedded database's default
 * path; sqlitePath may stay empty here, because the default is not filled in.
 */
#include "backoffice/BackOffice.h"

#include "platform/core/IniDocument.h"
#include "platform/core/StandardFolders.h"

namespace kx::backoffice {

QString ConnectionSettings::defaultSqlitePath()
{
    return dataFolder() + QStringLiteral("/backoffice.db");
}

ConnectionSettings ConnectionSettings::fromIni(const QString& iniFile)
{
    ConnectionSettings settings;
    // A file that cannot be read leaves the embedded default, as a missing one does.
    const IniDocument ini = IniDocument::load(iniFile).value_or(IniDocument());
    // A missing key and an empty value both come back as an empty string.
    auto text = [&](const char* key) {
        return ini.value(QStringLiteral("Backoffice"), QString::fromLatin1(key)).value_or(QString());
    };
    const QString connection = text("Connection");
    const QString database = text("Database");
    // Connection takes precedence: when both keys are set, Database is ignored and sqlitePath
    // stays empty.
    if (!connection.isEmpty()) {
        settings.engine = Engine::PostgreSQL;
        settings.connectionString = connection;
    } else if (!database.isEmpty()) {
        settings.sqlitePath = database;
    }
    return settings;
}

} // namespace kx::backoffice
