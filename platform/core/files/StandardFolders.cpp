#include "platform/core/files/StandardFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace kx {

namespace {
// Qt takes a relative XDG variable as it is; the base directory rules say to ignore it, and
// a folder that moved with the current directory would lose the settings.
QString programFolder(QStandardPaths::StandardLocation location, const QString& homeDefault)
{
    const QString found = QStandardPaths::writableLocation(location);
    return (QDir::isAbsolutePath(found) ? found : QDir::homePath() + homeDefault) + QStringLiteral("/kx");
}
} // namespace

QString configFolder()
{
    return programFolder(QStandardPaths::GenericConfigLocation, QStringLiteral("/.config"));
}

QString dataFolder()
{
    return programFolder(QStandardPaths::GenericDataLocation, QStringLiteral("/.local/share"));
}

} // namespace kx
