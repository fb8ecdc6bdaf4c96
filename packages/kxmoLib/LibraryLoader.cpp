#include "packages/kxmoLib/LibraryLoader.h"

#include "packages/kxmoLib/SharedLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <mutex>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {
// On by default: a skipped folder or file is worth a line on standard error.
Q_LOGGING_CATEGORY(libraryLog, "kx.library", QtWarningMsg)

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
            qCWarning(libraryLog, "kx: 库目录[%s]不可信（%s），已跳过", qPrintable(folder),
                      othersWrite ? "其他用户可写" : "属于其他用户");
            continue;
        }
        trusted << folder;
    }
    return trusted;
}

bool ownedByUserOrRoot(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

// Why no one else could have put this file where it is, or have changed it: the file it
// resolves to (through every link) is a regular file owned by the user or root and writable by
// no one else, and so is every folder from it up to the root, except that a folder others may
// write to is safe when it is sticky (as /tmp), since there none of them can replace another's
// entry. Empty when the file is trusted, else the reason.
QString distrustOf(const QString& resolved)
{
    struct stat st {};
    if (::stat(QFile::encodeName(resolved).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return QStringLiteral("不是普通文件");
    if (!ownedByUserOrRoot(st))
        return QStringLiteral("属于其他用户");
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("其他用户可写");
    for (QString folder = QFileInfo(resolved).absolutePath();; folder = QFileInfo(folder).absolutePath()) {
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
            return QStringLiteral("所在目录无法检查");
        if (!ownedByUserOrRoot(st))
            return QStringLiteral("所在目录%1属于其他用户").arg(folder);
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
            return QStringLiteral("所在目录%1其他用户可写").arg(folder);
        if (folder == u"/")
            return {};
    }
}

struct SearchFolder {
    QString path;
    bool fromEnvironment;
};

std::vector<SearchFolder> searchFolders()
{
    std::vector<SearchFolder> folders;
    QStringList own;
    appendAbsolute(own, {ProgramDirectory()});
    appendAbsolute(own, LibrarySearchPaths());
    for (const QString& folder : own)
        folders.push_back({folder, false});
    QStringList fromEnvironment;
    appendAbsolute(fromEnvironment, qEnvironmentVariable("KX_LIBRARY_PATH").split(u':', Qt::SkipEmptyParts));
    for (const QString& folder : trustedFolders(fromEnvironment))
        folders.push_back({folder, true});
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
    for (const SearchFolder& folder : searchFolders()) {
        const QFileInfo candidate(folder.path + u'/' + name);
        if (!candidate.isFile())
            continue;
        // The file that will be loaded, with every link resolved.
        const QString resolved = candidate.canonicalFilePath();
        if (folder.fromEnvironment) {
            const QString distrust = distrustOf(resolved);
            if (!distrust.isEmpty()) {
                qCWarning(libraryLog, "kx: 库文件[%s]不可信（%s），已跳过", qPrintable(candidate.absoluteFilePath()),
                          qPrintable(distrust));
                continue;
            }
        }
        return resolved;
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
