#include "host/PluginLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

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
    // An absolute path, so that dlopen never searches the library path for it.
    const QByteArray file = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    handle_ = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        error_ = QStringLiteral("无法载入插件 %1：%2")
                     .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(dlerror()));
        return false;
    }
    entry_ = reinterpret_cast<EntryProc>(dlsym(handle_, "ExpVouchersToSun"));
    if (!entry_) {
        error_ = QStringLiteral("插件 %1 中没有 ExpVouchersToSun 函数").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

} // namespace kx::host
