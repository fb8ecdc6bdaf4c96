/*
 * Builds connection settings from the host's INI file and gives the embedded database's default
 * path. fromIni loads the file once, lets the filled keys choose the engine, then has
 * timeoutSeconds check both timeouts whichever engine was chosen. An invalid timeout raises, so
 * the caller gets no half-filled settings.
 */
#include "backoffice/contract/BackOffice.h"

#include "platform/core/base/Exception.h"
#include "platform/core/files/IniDocument.h"
#include "platform/core/files/StandardFolders.h"
#include "platform/core/values/ShownValue.h"

#include <QDir>
#include <QFileInfo>

namespace kx::backoffice {

namespace {

int timeoutSeconds(const IniDocument& ini, const QString& key, int fallback, int most)
{
    const std::optional<QString> text = ini.value(QStringLiteral("Backoffice"), key);
    // A key left blank counts as absent: it gives the fallback, not an error.
    if (!text || text->isEmpty())
        return fallback;
    bool ok = false;
    const int seconds = text->toInt(&ok);
    // “30s”, “1.5” and a number too large for int leave ok false; “0” parses but falls below 1.
    if (!ok || seconds < 1 || seconds > most)
        throw Exception(QStringLiteral("设置项[Backoffice]%1的值“%2”无效：应为1到%3之间的整秒数")
                            .arg(key, shownValue(*text))
                            .arg(most));
    return seconds;
}

} // namespace

QString ConnectionSettings::defaultSqlitePath()
{
    return dataFolder() + QStringLiteral("/backoffice.db");
}

ConnectionSettings ConnectionSettings::fromIni(const QString& iniFile)
{
    ConnectionSettings settings;
    const IniDocument ini = IniDocument::load(iniFile);
    auto text = [&](const char* key) {
        return ini.value(QStringLiteral("Backoffice"), QString::fromLatin1(key)).value_or(QString());
    };
    const QString connection = text("Connection");
    const QString database = text("Database");
    // A filled Connection wins and Database is then ignored; with both blank, sqlitePath stays
    // empty, which stands for the default file.
    if (!connection.isEmpty()) {
        settings.engine = Engine::PostgreSQL;
        settings.connectionString = connection;
    } else if (!database.isEmpty()) {
        // Where the settings are, not wherever the program was started.
        settings.sqlitePath = QDir::cleanPath(QFileInfo(iniFile).absoluteDir().absoluteFilePath(database));
    }
    settings.lockTimeoutSeconds = timeoutSeconds(ini, QStringLiteral("LockTimeout"), defaultLockTimeoutSeconds, 3600);
    settings.statementTimeoutSeconds =
        timeoutSeconds(ini, QStringLiteral("StatementTimeout"), defaultStatementTimeoutSeconds, 86400);
    return settings;
}

} // namespace kx::backoffice
