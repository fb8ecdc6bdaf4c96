#include "backoffice/BackOffice.h"

#include <QDir>
#include <QSettings>
#include <QStringList>

namespace kx::backoffice {

QString ConnectionSettings::defaultSqlitePath()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/kx/backoffice.db");
}

ConnectionSettings ConnectionSettings::fromIni(const QString& iniFile)
{
    ConnectionSettings settings;
    QSettings ini(iniFile, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Backoffice"));
    // QSettings reads a value holding commas as a list; a connection string may hold them.
    auto text = [&](const QString& key) {
        const QVariant v = ini.value(key);
        return v.typeId() == QMetaType::QStringList ? v.toStringList().join(u',') : v.toString();
    };
    const QString connection = text(QStringLiteral("Connection")).trimmed();
    const QString database = text(QStringLiteral("Database")).trimmed();
    if (!connection.isEmpty()) {
        settings.engine = Engine::PostgreSQL;
        settings.connectionString = connection;
    } else if (!database.isEmpty()) {
        settings.sqlitePath = database;
    }
    return settings;
}

} // namespace kx::backoffice
