#include "packages/kxmoLib/LibraryLoader.h"

#include "packages/kxmoLib/SharedLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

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

// A folder named in the environment is trusted only when no one else can put a library into
// it: owned by the user or root, and writable by neither group nor others (so not /tmp).
QStringList trustedFolders(const QStringList& candidates)
{
    QStringList trusted;
    for (const QString& folder : candidates) {
        struct stat st {};
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        const bool ownedWell = st.st_uid == ::geteuid() || st.st_uid == 0;
        const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (!ownedWell || othersWrite) {
            qWarning("kx: 库目录[%s]不可信（%s），已跳过", qPrintable(folder),
                     othersWrite ? "其他用户可写" : "属于其他用户");
            continue;
        }
        trusted << folder;
    }
    return trusted;
}

QStringList searchFolders()
{
    QStringList folders;
    appendAbsolute(folders, {ProgramDirectory()});
    appendAbsolute(folders, LibrarySearchPaths());
    QStringList fromEnvironment;
    appendAbsolute(fromEnvironment, qEnvironmentVariable("KX_LIBRARY_PATH").split(u':', Qt::SkipEmptyParts));
    folders << trustedFolders(fromEnvironment);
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
