#include "packages/kxmoLib/LibraryLoader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kx;

namespace {

using ProbeFn = int (*)();

QString probeLibraryPath() { return ProgramDirectory() + QStringLiteral("/libkxTestProbe.so"); }
QString otherProbeLibraryPath() { return ProgramDirectory() + QStringLiteral("/libkxTestProbeOther.so"); }

class LibraryLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(probeLibraryPath())) << "the probe library is built beside the tests";
        savedEnv = qgetenv("KX_LIBRARY_PATH");
        qunsetenv("KX_LIBRARY_PATH");
        SetLibrarySearchPaths({});
    }
    void TearDown() override
    {
        SetLibrarySearchPaths({});
        // qgetenv gives an empty array for an unset variable as well as for an empty one, so both
        // are put back as unset.
        if (!savedEnv.isEmpty())
            qputenv("KX_LIBRARY_PATH", savedEnv);
        else
            qunsetenv("KX_LIBRARY_PATH");
    }
    // A copy of the probe under another name, in a folder of its own.
    QString copyProbe(const QTemporaryDir& dir, const QString& fileName)
    {
        const QString target = dir.filePath(fileName);
        EXPECT_TRUE(QFile::copy(probeLibraryPath(), target));
        return target;
    }
    QByteArray savedEnv;
};

TEST(PlatformLibraryNameTest, MapsWindowsNamesAndRefusesPaths)
{
    // An empty answer means the name is refused. The extension is cut in any letter case and the
    // rest gets lib and .so, so kxReport.DLL gives libkxReport.so; names already in that form stay
    // as they are. ".dll" leaves no name at all, and a backslash counts as a separator although
    // Linux allows it in file names.
    const std::pair<QString, QString> cases[] = {
        {"kxCommon.dll", "libkxCommon.so"},
        {"kxReport.DLL", "libkxReport.so"},
        {"kxReport.Dll", "libkxReport.so"},
        {"kxCommon", "libkxCommon.so"},
        {"libkxCommon.so", "libkxCommon.so"},
        {"libfoo.so.1", "libfoo.so.1"},
        {".dll", ""},
        {"", ""},
        {"../kxCommon.dll", ""},
        {"/usr/lib/kxCommon.dll", ""},
        {"sub\\kxCommon.dll", ""},
        {"..", ""},
    };
    for (const auto& [in, expected] : cases)
        EXPECT_EQ(PlatformLibraryName(in), expected) << in.toStdString();
}

TEST_F(LibraryLoaderTest, FindsALibraryBesideTheProgram)
{
    auto fn = reinterpret_cast<ProbeFn>(GetLibProcAddress("kxTestProbe.dll", "kxProbeAnswer"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 42);
    // Only the extension is matched without regard to case; the file name is the file's.
    EXPECT_EQ(GetLibProcAddress("KXTESTPROBE.dll", "kxProbeAnswer"), nullptr);
    // Loading the same file again yields the same address, so the pointers can be compared
    // directly.
    EXPECT_EQ(GetLibProcAddress("kxTestProbe.DLL", "kxProbeAnswer"), reinterpret_cast<void*>(fn));
    EXPECT_EQ(FindLibrary("kxTestProbe.dll"), QFileInfo(probeLibraryPath()).absoluteFilePath());
}

TEST_F(LibraryLoaderTest, NullForMissingLibraryOrExport)
{
    EXPECT_EQ(GetLibProcAddress("kxNoSuchLibrary.dll", "kxProbeAnswer"), nullptr);
    EXPECT_EQ(GetLibProcAddress("kxTestProbe.dll", "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLibProcAddress("kxTestProbe.dll", ""), nullptr);
    EXPECT_EQ(GetLibProcAddress("", "kxProbeAnswer"), nullptr);
}

TEST_F(LibraryLoaderTest, NeverTakesAPathFromTheName)
{
    // For a program in /a/bin this gives ../bin/kxTestProbe.dll, which leads back to the real
    // probe's folder. The null therefore comes from refusing the path, not from a missing file.
    const QString relative = QStringLiteral("../") + QFileInfo(ProgramDirectory()).fileName() + QStringLiteral("/kxTestProbe.dll");
    EXPECT_EQ(GetLibProcAddress(relative, "kxProbeAnswer"), nullptr);
    EXPECT_EQ(GetLibProcAddress(probeLibraryPath(), "kxProbeAnswer"), nullptr);
}

TEST_F(LibraryLoaderTest, NullForAFileThatIsNoLibrary)
{
    QTemporaryDir dir;
    // The name and folder are right, so the search does find this file and the failure comes from
    // loading it.
    QFile junk(dir.filePath("libkxJunk.so"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an ELF file");
    junk.close();
    SetLibrarySearchPaths({dir.path()});
    EXPECT_EQ(GetLibProcAddress("kxJunk.dll", "kxProbeAnswer"), nullptr);
}

TEST_F(LibraryLoaderTest, ConfiguredFoldersAreSearchedAfterTheProgramsFolder)
{
    QTemporaryDir dir;
    copyProbe(dir, "libkxConfiguredProbe.so");
    // Asked before the folder is configured, this must fail. The later success for the same name
    // shows that a miss is not remembered.
    EXPECT_EQ(GetLibProcAddress("kxConfiguredProbe.dll", "kxProbeAnswer"), nullptr);
    // A folder that does not exist is passed over and does not end the search.
    SetLibrarySearchPaths({QStringLiteral("/nonexistent/kx"), dir.path()});
    auto fn = reinterpret_cast<ProbeFn>(GetLibProcAddress("kxConfiguredProbe.dll", "kxProbeAnswer"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 42);
}

TEST_F(LibraryLoaderTest, FirstFolderHoldingTheLibraryWins)
{
    QTemporaryDir configuredFirst, configuredSecond, fromEnvironment;
    copyProbe(configuredFirst, "libkxTestProbe.so");
    // The same file name in all three folders leaves the search order as the only thing that
    // decides.
    for (const QTemporaryDir* dir : {&configuredFirst, &configuredSecond, &fromEnvironment})
        copyProbe(*dir, "libkxOrderProbe.so");
    SetLibrarySearchPaths({configuredFirst.path(), configuredSecond.path()});
    qputenv("KX_LIBRARY_PATH", fromEnvironment.path().toUtf8());

    // The program's own folder comes before every configured one.
    EXPECT_EQ(FindLibrary("kxTestProbe.dll"), QDir(ProgramDirectory()).filePath("libkxTestProbe.so"));
    // Configured folders in their order, then the environment's.
    EXPECT_EQ(FindLibrary("kxOrderProbe.dll"), QDir(configuredFirst.path()).filePath("libkxOrderProbe.so"));
    // Swapping the two folders rules out that the earlier answer came from anything but their
    // order, or was kept from before.
    SetLibrarySearchPaths({configuredSecond.path(), configuredFirst.path()});
    EXPECT_EQ(FindLibrary("kxOrderProbe.dll"), QDir(configuredSecond.path()).filePath("libkxOrderProbe.so"));
    SetLibrarySearchPaths({});
    EXPECT_EQ(FindLibrary("kxOrderProbe.dll"), QDir(fromEnvironment.path()).filePath("libkxOrderProbe.so"));
}

TEST_F(LibraryLoaderTest, EnvironmentFoldersAreSearched)
{
    QTemporaryDir dir;
    copyProbe(dir, "libkxEnvProbe.so");
    // No SetLibrarySearchPaths call follows, so the variable has to be read when a library is
    // looked up. Its folders are separated by colons.
    qputenv("KX_LIBRARY_PATH", ("/nonexistent:" + dir.path()).toUtf8());
    EXPECT_NE(GetLibProcAddress("kxEnvProbe.dll", "kxProbeAnswer"), nullptr);
}

// A folder in KX_LIBRARY_PATH that others may write to, or that another user owns, could hand
// the program anyone's code: it is skipped.
TEST_F(LibraryLoaderTest, EnvironmentFoldersOthersControlAreSkipped)
{
    QTemporaryDir dir;
    copyProbe(dir, "libkxUntrustedProbe.so");
    const QByteArray folder = QFile::encodeName(dir.path());
    qputenv("KX_LIBRARY_PATH", folder);
    // The sticky bit keeps others from deleting files they don't own, but not from adding new
    // ones, so this mode is refused too.
    ASSERT_EQ(::chmod(folder.constData(), 01777), 0);
    EXPECT_EQ(FindLibrary("kxUntrustedProbe.dll"), QString()) << "world-writable, sticky";
    ASSERT_EQ(::chmod(folder.constData(), 0775), 0);
    EXPECT_EQ(FindLibrary("kxUntrustedProbe.dll"), QString()) << "group-writable";
    // Only the owner can write now, and the same folder is accepted: permissions are looked at
    // anew on each search.
    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    EXPECT_EQ(FindLibrary("kxUntrustedProbe.dll"), QDir(dir.path()).filePath("libkxUntrustedProbe.so"));
    if (::geteuid() == 0) { // only root can give the folder to another user
        ASSERT_EQ(::chown(folder.constData(), 65534, 65534), 0);
        EXPECT_EQ(FindLibrary("kxUntrustedProbe.dll"), QString()) << "owned by another user";
        ASSERT_EQ(::chown(folder.constData(), 0, 0), 0);
    }
}

// A trusted folder is not enough: the file that would be loaded, and every folder on the way
// to it (links resolved), must be the user's or root's and closed to others. A folder others
// may write to is safe only when sticky (as /tmp): there no one replaces another's entry.
TEST_F(LibraryLoaderTest, AnEnvironmentLibraryOthersCouldHaveChangedIsSkipped)
{
    QTemporaryDir trusted, elsewhere;
    qputenv("KX_LIBRARY_PATH", QFile::encodeName(trusted.path()));
    const auto mode = [](const QString& path, mode_t m) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), m), 0); };

    // The file itself.
    const QString file = copyProbe(trusted, "libkxFileProbe.so");
    mode(trusted.path(), 0755);
    for (mode_t m : {0666, 0775, 0757}) {
        mode(file, m);
        EXPECT_EQ(FindLibrary("kxFileProbe.dll"), QString()) << "mode " << std::oct << m;
    }
    mode(file, 0755);
    EXPECT_EQ(FindLibrary("kxFileProbe.dll"), file);
    EXPECT_NE(GetLibProcAddress("kxFileProbe.dll", "kxProbeAnswer"), nullptr);

    // A link from the trusted folder into a folder, or below a folder, that others may write to.
    const QString deep = elsewhere.filePath(QStringLiteral("open/lib"));
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString target = QDir(deep).filePath(QStringLiteral("libkxLinkProbe.so"));
    ASSERT_TRUE(QFile::copy(probeLibraryPath(), target));
    mode(target, 0755);
    mode(deep, 0755);
    ASSERT_TRUE(QFile::link(target, trusted.filePath(QStringLiteral("libkxLinkProbe.so"))));
    const QString open = elsewhere.filePath(QStringLiteral("open"));
    struct {
        mode_t folder, above;
        bool trustedAfter;
    } cases[] = {
        {0777, 0755, false}, // the file's own folder
        {0755, 0777, false}, // a folder above it
        {0755, 0775, false},
        {0755, 01777, true}, // sticky, as /tmp
        {01777, 0755, true},
        {0755, 0755, true},
    };
    for (const auto& c : cases) {
        mode(deep, c.folder);
        mode(open, c.above);
        // The resolved file, not the link, is what is loaded.
        EXPECT_EQ(FindLibrary("kxLinkProbe.dll"), c.trustedAfter ? target : QString())
            << std::oct << "folder " << c.folder << ", above " << c.above;
    }
    if (::geteuid() == 0) { // only root can give a folder or the file to another user
        ASSERT_EQ(::chown(QFile::encodeName(deep).constData(), 65534, 65534), 0);
        EXPECT_EQ(FindLibrary("kxLinkProbe.dll"), QString()) << "a folder of another user";
        ASSERT_EQ(::chown(QFile::encodeName(deep).constData(), 0, 0), 0);
        ASSERT_EQ(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
        EXPECT_EQ(FindLibrary("kxLinkProbe.dll"), QString()) << "a file of another user";
        ASSERT_EQ(::chown(QFile::encodeName(target).constData(), 0, 0), 0);
    }
}

// The library is handed to the dynamic loader as the one file found: Qt's own loader would try
// a hardware-capability subfolder ("haswell/") of its folder first on such processors.
TEST_F(LibraryLoaderTest, NoSubfolderOfTheLibrarysFolderIsTried)
{
    QTemporaryDir trusted;
    copyProbe(trusted, "libkxCpuProbe.so");
    ASSERT_TRUE(QDir().mkpath(trusted.filePath(QStringLiteral("haswell"))));
    ASSERT_TRUE(QFile::copy(otherProbeLibraryPath(), trusted.filePath(QStringLiteral("haswell/libkxCpuProbe.so"))));
    for (const auto& [where, configure] : {std::pair {"configured", true}, std::pair {"environment", false}}) {
        SetLibrarySearchPaths(configure ? QStringList {trusted.path()} : QStringList {});
        qputenv("KX_LIBRARY_PATH", configure ? QByteArray() : QFile::encodeName(trusted.path()));
        auto fn = reinterpret_cast<ProbeFn>(GetLibProcAddress("kxCpuProbe.dll", "kxProbeAnswer"));
        ASSERT_NE(fn, nullptr) << where;
        EXPECT_EQ(fn(), 42) << where << ": the library in the folder, not the one below it";
    }
}

TEST_F(LibraryLoaderTest, CurrentDirectoryIsNotSearchedImplicitly)
{
    QTemporaryDir dir;
    copyProbe(dir, "libkxCwdProbe.so");
    const QString saved = QDir::currentPath();
    // The probe now lies in the current directory, so any relative entry that was honoured would
    // find it.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    qputenv("KX_LIBRARY_PATH", ".:relative/folder");
    // Neither a dot nor an empty entry may come to mean the current directory.
    SetLibrarySearchPaths({QStringLiteral("."), QString()});
    void* found = GetLibProcAddress("kxCwdProbe.dll", "kxProbeAnswer");
    // Goes back before dir removes its folder at the end of the scope, so that later tests don't
    // run in a deleted directory.
    QDir::setCurrent(saved);
    EXPECT_EQ(found, nullptr);
}

TEST_F(LibraryLoaderTest, ProgramDirectoryWithoutApplicationIsTheExecutablesFolder)
{
    char exe[4096] = {};
    // readlink writes no terminator, so its returned length n marks where the path ends.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(ProgramDirectory(), QFileInfo(QString::fromLocal8Bit(exe, n)).absolutePath());
}

} // namespace
