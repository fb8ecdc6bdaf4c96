#pragma once

#include <QString>

#include "kxmoLib_export.h"

namespace kx {

// A shared library opened by its absolute path with symbolic links resolved, handed to the
// dynamic loader as exactly that file: no library path and no hardware-capability subfolder
// (haswell/, which Qt's QLibrary would try first) is searched. Every symbol is bound at once and
// none is offered to libraries opened later (RTLD_NOW | RTLD_LOCAL). It is never unloaded
// (RTLD_NODELETE): objects, meta-objects and resources made by it may outlive any scope.
// Opening a path again gives the library already loaded.
class KXMOLIB_EXPORT SharedLibrary {
public:
    explicit SharedLibrary(const QString& absolutePath);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // False for a relative path and for a file that is no loadable library (not one, or one
    // whose own libraries or symbols are missing).
    bool isLoaded() const { return handle_ != nullptr; }
    // The export's address; null when the library is not loaded or has no such export.
    void* resolve(const char* exportName);

private:
    void* handle_ = nullptr;
};

} // namespace kx
