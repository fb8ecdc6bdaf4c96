/*
 * Loads once in the constructor; resolve() checks loaded_ first because QLibrary::resolve would
 * otherwise try to load the file again.
 */
#include "packages/kxmoLib/SharedLibrary.h"

namespace kx {

SharedLibrary::SharedLibrary(const QString& absolutePath)
    : library_(absolutePath)
{
    library_.setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::PreventUnloadHint);
    loaded_ = library_.load();
}

void* SharedLibrary::resolve(const char* exportName)
{
    if (!loaded_ || !exportName || !*exportName)
        return nullptr;
    return reinterpret_cast<void*>(library_.resolve(exportName));
}

} // namespace kx
