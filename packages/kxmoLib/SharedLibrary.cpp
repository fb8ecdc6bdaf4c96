#include "packages/kxmoLib/SharedLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace kx {

SharedLibrary::SharedLibrary(const QString& absolutePath)
{
    if (!QDir::isAbsolutePath(absolutePath))
        return;
    const QString resolved = QFileInfo(absolutePath).canonicalFilePath();
    if (resolved.isEmpty())
        return;
    // A name with a slash is opened as it is; the library stays even after the last dlclose.
    handle_ = ::dlopen(QFile::encodeName(resolved).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle_)
        (void)::dlerror(); // the loader's text is not for the user; callers say what failed
}

void* SharedLibrary::resolve(const char* exportName)
{
    if (!handle_ || !exportName || !*exportName)
        return nullptr;
    return ::dlsym(handle_, exportName);
}

} // namespace kx
