/*
 * Reads and writes single INI values by loading the whole file into an IniDocument on each call.
 * Nothing is kept between calls, so a read sees the file as it is on disk at that moment.
 */
#include "packages/kxLib/IniFile.h"

#include "platform/core/IniDocument.h"
#include "platform/core/StandardFolders.h"

namespace kx {

QString DefaultIniFilename()
{
    return configFolder() + QStringLiteral("/kxhost.ini");
}

// Set during static initialization, so static initializers in other source files must not rely on
// it.
QString IniFilename = DefaultIniFilename();

bool ReadIniValue(const QString& fileName, const QString& section, const QString& key,
                  QString& value)
{
    value.clear();
    if (fileName.isEmpty() || section.isEmpty() || key.isEmpty())
        return false;
    const std::optional<IniDocument> doc = IniDocument::load(fileName);
    if (!doc)
        return false;
    const std::optional<QString> found = doc->value(section, key);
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
    std::optional<IniDocument> doc = IniDocument::load(fileName);
    // The && chain stops at the first failure: save() runs only after setValue() has accepted the
    // value.
    return doc && doc->setValue(section, key, value.toString()) && doc->save(fileName);
}

} // namespace kx
