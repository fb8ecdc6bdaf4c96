#pragma once

#include "platform/core/base/ScopedHandler.h"
#include "platform/core/values/Variant.h"

#include <QString>
#include <functional>

#include "kxLib_export.h"

namespace kx {

// Path of the host's INI file. The host may point it elsewhere (e.g. from the command line);
// it starts as DefaultIniFilename().
extern KXLIB_EXPORT QString IniFilename;

// kxhost.ini in the program's config folder: $XDG_CONFIG_HOME/kx/kxhost.ini, or
// ~/.config/kx/kxhost.ini when XDG_CONFIG_HOME is unset.
KXLIB_EXPORT QString DefaultIniFilename();

// Reads the text stored under section and key. Section and key names are compared without
// regard to letter case, the first occurrence wins, the value is trimmed and one pair of
// surrounding double quotes is removed. Returns false and leaves value empty when the file,
// the section or the key is absent, or the file cannot be read (a path that leads to a
// device or a pipe is not opened).
KXLIB_EXPORT bool ReadIniValue(const QString& fileName, const QString& section, const QString& key,
                               QString& value);

// Stores value (converted to text the standard way) under section and key, creating the
// folder, the file, the section and the key when missing. Every other line of the file stays
// byte for byte as it was. The file is replaced atomically (every write checked, synced,
// then renamed over the old file), so a failed write leaves the old file intact. Returns
// false, changing nothing, when the file cannot be read or written, or when section, key or
// value cannot be held by an INI line (line breaks, a key with '=', a section with ']', an
// empty section or key). A file that could not be read or written is also told to the
// handler of IniWriteFailure (by default a warning box).
KXLIB_EXPORT bool WriteIniValue(const QString& fileName, const QString& section, const QString& key,
                                const Variant& value);

// Told why the settings could not be saved: the text names the file and the reason
// ("设置未能保存：无法写入文件…：磁盘空间不足"). Without a handler, kxMsgBox shows it with the
// warning icon.
using IniWriteFailureHandler = std::function<void(const QString& text)>;
// Installs a handler (an empty one restores the warning box) and returns the one before.
KXLIB_EXPORT IniWriteFailureHandler setIniWriteFailureHandler(IniWriteFailureHandler handler);
using ScopedIniWriteFailureHandler = ScopedHandler<IniWriteFailureHandler, &setIniWriteFailureHandler>;

} // namespace kx
