#include "packages/kxLib/IniFile.h"

#include "packages/kxLib/IniDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace kx {

QString DefaultIniFilename()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/kx/kxhost.ini");
}

QString IniFilename = DefaultIniFilename();

namespace {
// The file's bytes; empty for a file that does not exist; nullopt when it exists but cannot
// be read.
std::optional<QByteArray> readAll(const QString& fileName)
{
    QFile file(fileName);
    if (!file.exists())
        return QByteArray();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}
} // namespace

bool ReadIniValue(const QString& fileName, const QString& section, const QString& key,
                  QString& value)
{
    value.clear();
    if (fileName.isEmpty() || section.isEmpty() || key.isEmpty())
        return false;
    const std::optional<QByteArray> bytes = readAll(fileName);
    if (!bytes)
        return false;
    const std::optional<QString> found = IniDocument::parse(*bytes).value(section, key);
    if (!found)
        return false;
    value = *found;
    return true;
}

bool WriteIniValue(const QString& fileName, const QString& section, const QString& key,
                   const Variant& value)
{
    if (fileName.isEmpty())
        return false;
    const std::optional<QByteArray> bytes = readAll(fileName);
    if (!bytes)
        return false;
    IniDocument doc = IniDocument::parse(*bytes);
    if (!doc.setValue(section, key, value.toString()))
        return false;

    const QFileInfo info(fileName);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QSaveFile file(fileName);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray out = doc.toBytes();
    if (file.write(out) != out.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace kx
