#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

namespace kx::host {

// The plug-in, loaded as every run-time library is (SharedLibrary): by absolute path, and
// kept until the process ends, since the window, its meta-objects and resources may outlive
// any scope here.
class PluginLoader {
public:
    using EntryProc = QObject* (*)(const char16_t* AText, std::int32_t AValue, std::int32_t* AStatus);

    PluginLoader() = default;
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    // libkxExportToSun.so beside the running program.
    static QString defaultPath();

    // Loads the library and resolves ExpVouchersToSun; false with a clear text in error().
    bool load(const QString& path);
    EntryProc entry() const { return entry_; }
    const QString& error() const { return error_; }

private:
    EntryProc entry_ = nullptr;
    QString error_;
};

} // namespace kx::host
