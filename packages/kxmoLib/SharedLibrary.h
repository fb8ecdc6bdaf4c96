#pragma once

#include <QLibrary>
#include <QString>

#include "kxmoLib_export.h"

namespace kx {

// A shared library opened by its absolute path, so that no library path is searched, with
// every symbol bound at once and none offered to libraries opened later (RTLD_NOW |
// RTLD_LOCAL). It is never unloaded: objects, meta-objects and resources made by it may
// outlive any scope. Opening a path again gives the library already loaded.
class KXMOLIB_EXPORT SharedLibrary {
public:
    explicit SharedLibrary(const QString& absolutePath);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // False for a file that is no loadable library (not one, or one whose own libraries or
    // symbols are missing).
    bool isLoaded() const { return loaded_; }
    // The export's address; null when the library is not loaded or has no such export.
    void* resolve(const char* exportName);

private:
    QLibrary library_;
    bool loaded_ = false;
};

} // namespace kx
