/*
 * Looks up libraries and their exports by Windows-style names, using a probe library beside the
 * test program whose one export answers 42. A name is first mapped to its .so form, then sought in
 * the program's folder, the configured folders and those of KX_LIBRARY_PATH, in that order.
 * FindLibrary gives the path, while GetLibProcAddress also loads the file and resolves the export;
 * the failures tried here give an empty path or null. Copies of the probe under other names show
 * which folder was used. Both folder lists are process-wide, so the fixture empties them before
 * each test.
 */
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
