#pragma once

#include <QString>
#include <QStringList>

#include "kxmoLib_export.h"

namespace kx {

// The address of an export of one of the run-time libraries, or null when the library or the
// export cannot be found (no message). The name is a bare file name: "X.dll" (any case of
// ".dll") means "libX.so", a name already in the platform's form is taken as it is, and a
// name with a directory part is refused. The library is looked for beside the running program
// first, then in each folder of LibrarySearchPaths(), then of the environment variable
// KX_LIBRARY_PATH (folders separated by ':'). Only absolute folders count, so the current
// directory is never searched implicitly. A folder of KX_LIBRARY_PATH counts only when no one
// else can write to it, and a library found there only when the file it resolves to (through
// every link) and each folder above that file are the user's or root's and closed to others
// (a sticky folder such as /tmp excepted); anything else is skipped with a warning. Libraries
// are opened by SharedLibrary, by the resolved path: once, and they stay loaded.
KXMOLIB_EXPORT void* GetLibProcAddress(const QString& libFileName, const QString& exportName);

// "kxCommon.dll" -> "libkxCommon.so"; "libkxCommon.so" stays; empty for a name with a
// directory part or an empty name.
KXMOLIB_EXPORT QString PlatformLibraryName(const QString& libFileName);

// The folder of the running program: the application's folder, or that of /proc/self/exe
// when there is no application object.
KXMOLIB_EXPORT QString ProgramDirectory();

// The configured folders searched after the program's folder.
KXMOLIB_EXPORT void SetLibrarySearchPaths(const QStringList& folders);
KXMOLIB_EXPORT QStringList LibrarySearchPaths();

// The full path GetLibProcAddress would load for libFileName, links resolved; empty when no
// folder holds it.
KXMOLIB_EXPORT QString FindLibrary(const QString& libFileName);

} // namespace kx
