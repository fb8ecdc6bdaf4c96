/*
 * Reads and writes single values of an INI file, loading the document again on each call, so that
 * no file content is kept between calls. A failed read is told by the return value alone. A write
 * that fails with an Exception is also told to the installed handler, or to a message box when
 * there is none.
 */
#include "packages/kxLib/IniFile.h"

#include "packages/kxLib/MsgBox.h"
#include "platform/core/base/Exception.h"
#include "platform/core/files/IniDocument.h"
#include "platform/core/files/StandardFolders.h"

#include <mutex>

namespace kx {

namespace {
std::mutex handlerMutex;
IniWriteFailureHandler failureHandler;

void tellWriteFailure(const QString& reason)
{
    const QString text = QStringLiteral("设置未能保存：") + reason;
    // Copied under the lock and called after its release, so that the handler may itself call
    // setIniWriteFailureHandler, which takes the same non-recursive mutex.
    IniWriteFailureHandler handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = failureHandler;
    }
    if (handler)
        handler(text);
    else
        kxMsgBox(text, QString(), MB_ICONWARNING);
}
} // namespace

IniWriteFailureHandler setIniWriteFailureHandler(IniWriteFailureHandler handler)
{
    std::lock_guard lock(handlerMutex);
    // After the swap the parameter holds the previous handler, which is what the caller gets back.
    std::swap(failureHandler, handler);
    return handler;
}

QString DefaultIniFilename()
{
    return configFolder() + QStringLiteral("/kxhost.ini");
}

QString IniFilename = DefaultIniFilename();

bool ReadIniValue(const QString& fileName, const QString& section, const QString& key,
                  QString& value)
{
    value.clear();
    if (fileName.isEmpty() || section.isEmpty() || key.isEmpty())
        return false;
    IniDocument doc;
    try {
        doc = IniDocument::load(fileName);
    } catch (const Exception&) {
        return false;
    }
    const std::optional<QString> found = doc.value(section, key);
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
    try {
        IniDocument doc = IniDocument::load(fileName);
        // A refused section, key or value returns before save(), so the file is not touched and no
        // failure is told.
        if (!doc.setValue(section, key, value.toString()))
            return false;
        doc.save(fileName);
    } catch (const Exception& e) {
        tellWriteFailure(e.message());
        return false;
    }
    return true;
}

} // namespace kx
