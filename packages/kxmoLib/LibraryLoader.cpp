#include "packages/kxmoLib/LibraryLoader.h"

#include "packages/kxmoLib/SharedLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <mutex>

namespace kx {

namespace {
struct LoaderState {
    std::mutex mutex;
    QStringList searchPaths;
};

LoaderState& state()
{
    static LoaderState s;
    return s;
}

// Only absolute folders: a relative one would mean the current directory.
void appendAbsolute(QStringList& folders, const QStringList& candidates)
{
    for (const QString& folder : candidates) {
        if (!folder.isEmpty() && QDir::isAbsolutePath(folder))
            folders << QDir::cleanPath(folder);
    }
}

QStringList searchFolders()
{
    QStringList folders;
    appendAbsolute(folders, {ProgramDirectory()});
    appendAbsolute(folders, LibrarySearchPaths());
    appendAbsolute(folders, qEnvironmentVariable("KX_LIBRARY_PATH").split(u':', Qt::SkipEmptyParts));
    return folders;
}
} // namespace

QString PlatformLibraryName(const QString& libFileName)
{
    if (libFileName.isEmpty() || libFileName.contains(u'/') || libFileName.contains(u'\\') || libFileName.contains(QChar(0)) || libFileName == u"." || libFileName == u"..")
        return {};
    if (libFileName.endsWith(QStringLiteral(".dll"), Qt::CaseInsensitive)) {
        const QString base = libFileName.chopped(4);
        return base.isEmpty() ? QString() : QStringLiteral("lib") + base + QStringLiteral(".so");
    }
    if (libFileName.endsWith(QStringLiteral(".so")) || libFileName.contains(QStringLiteral(".so.")))
        return libFileName;
    // A name without an extension means the library of that name, as on Windows.
    if (!libFileName.contains(u'.'))
        return QStringLiteral("lib") + libFileName + QStringLiteral(".so");
    return libFileName;
}

QString ProgramDirectory()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath();
}

void SetLibrarySearchPaths(const QStringList& folders)
{
    std::lock_guard lock(state().mutex);
    state().searchPaths = folders;
}

QStringList LibrarySearchPaths()
{
    std::lock_guard lock(state().mutex);
    return state().searchPaths;
}

QString FindLibrary(const QString& libFileName)
{
    const QString name = PlatformLibraryName(libFileName);
    if (name.isEmpty())
        return {};
    for (const QString& folder : searchFolders()) {
        const QFileInfo candidate(folder + u'/' + name);
        if (candidate.isFile())
            return candidate.absoluteFilePath();
    }
    return {};
}

void* GetLibProcAddress(const QString& libFileName, const QString& exportName)
{
    if (exportName.isEmpty())
        return nullptr;
    const QString path = FindLibrary(libFileName);
    if (path.isEmpty())
        return nullptr;

    // A library that cannot be loaded counts as missing.
    return SharedLibrary(path).resolve(exportName.toUtf8().constData());
}

} // namespace kx
