/*
 * Turns a library path into the ExpVouchersToSun pointer in three steps: the file must exist, the
 * library must load and the symbol must resolve. The first step that fails writes its message to
 * error_ and returns false, so entry() is to be used only after load() returned true.
 */
#include "host/PluginLoader.h"

#include "packages/kxmoLib/SharedLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kx::host {

QString PluginLoader::defaultPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libkxExportToSun.so"));
}

bool PluginLoader::load(const QString& path)
{
    if (!QFile::exists(path)) {
        error_ = QStringLiteral("找不到插件 %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    // An absolute path makes the loader open this very file instead of searching its library
    // directories.
    SharedLibrary library(QFileInfo(path).absoluteFilePath());
    if (!library.isLoaded()) {
        // Not the dynamic loader's own text: the user is told what to check instead.
        error_ = QStringLiteral("无法载入插件 %1：文件不是可用的插件库，或缺少它所需的库")
                     .arg(QDir::toNativeSeparators(path));
        return false;
    }
    entry_ = reinterpret_cast<EntryProc>(library.resolve("ExpVouchersToSun"));
    if (!entry_) {
        error_ = QStringLiteral("插件 %1 中没有 ExpVouchersToSun 函数").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

} // namespace kx::host
