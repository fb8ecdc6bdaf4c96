// Writing a file in place: the target changes in one step at commit() or not at all, and no
// temporary file is left behind.
#include "platform/core/Exception.h"
#include "platform/core/FileReplacement.h"
#include "tests/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kx;

namespace {

class FileReplacementTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString target = dir.filePath(QStringLiteral("报表.bin"));

    QStringList entries() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }
    static unsigned modeOf(const QString& path)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
    }
    static QString failure(const std::function<void()>& work)
    {
        try {
            work();
        } catch (const Exception& e) {
            return e.message();
        }
        return QStringLiteral("(no failure)");
    }
    static QString failureText(const QString& path, const char* reason)
    {
        return QString::fromUtf8("无法写入文件") + path + QString::fromUtf8("：") + QString::fromUtf8(reason);
    }
    // Runs work in a child process whose files may grow to limit bytes (SIGXFSZ ignored, so
    // that a write beyond fails with EFBIG); returns the child's exit code.
    static int withFileSizeLimit(rlim_t limit, const std::function<int()>& work)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit lim {limit, limit};
            if (::setrlimit(RLIMIT_FSIZE, &lim) != 0)
                ::_exit(100);
            ::_exit(work());
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

TEST_F(FileReplacementTest, CommitReplacesTheTargetInOneStepAndKeepsItsPermissions)
{
    writeFile(target, "old contents");
    ::chmod(QFile::encodeName(target).constData(), 0640);
    FileReplacement file(target);
    EXPECT_EQ(QFileInfo(file.path()).absolutePath(), dir.path()) << "written in the target's folder";
    EXPECT_EQ(modeOf(file.path()), 0600u) << "private while it is written";
    file.write("new ");
    file.write("contents");
    EXPECT_EQ(readFile(target), QByteArray("old contents")) << "nothing visible before commit";
    file.commit();
    EXPECT_TRUE(file.committed());
    EXPECT_EQ(readFile(target), QByteArray("new contents"));
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_EQ(entries(), QStringList {QStringLiteral("报表.bin")});
}

TEST_F(FileReplacementTest, ANewFileGetsThePermissionsOfAnyNewFile)
{
    const mode_t mask = ::umask(027);
    {
        FileReplacement file(target);
        file.write("x");
        file.commit();
    }
    ::umask(mask);
    EXPECT_EQ(modeOf(target), 0640u);
}

TEST_F(FileReplacementTest, WithoutCommitTheTargetStaysAndTheTemporaryGoes)
{
    writeFile(target, "old contents");
    QString temporary;
    {
        FileReplacement file(target);
        temporary = file.path();
        file.write(QByteArray(100000, 'n'));
        EXPECT_TRUE(QFile::exists(temporary));
    }
    EXPECT_FALSE(QFile::exists(temporary));
    EXPECT_EQ(readFile(target), QByteArray("old contents"));
    EXPECT_EQ(entries(), QStringList {QStringLiteral("报表.bin")});
}

TEST_F(FileReplacementTest, WriterFillingThePathByNameIsCommittedToo)
{
    // Libraries that take a file name truncate and write the temporary file themselves.
    writeFile(target, "old contents");
    FileReplacement file(target);
    writeFile(file.path(), "written by name");
    file.commit();
    EXPECT_EQ(readFile(target), QByteArray("written by name"));
    EXPECT_EQ(entries(), QStringList {QStringLiteral("报表.bin")});
}

TEST_F(FileReplacementTest, AWriteFailingAtItsLastStepLeavesTheOldTargetAndNoTemporary)
{
    const QByteArray old(100000, 'o'); // larger than the limit: only growing a file is limited
    writeFile(target, old);
    constexpr rlim_t Limit = 64 * 1024;
    const QString expected = failureText(target, "文件超过允许的大小");
    const int code = withFileSizeLimit(Limit, [&] {
        try {
            FileReplacement file(target);
            const QByteArray chunk(4096, 'n');
            for (rlim_t written = 0; written < Limit; written += chunk.size())
                file.write(chunk); // up to the limit exactly: still fine
            file.write("!", 1); // the last byte goes beyond
            file.commit();
            return 2;
        } catch (const Exception& e) {
            return e.message() == expected ? 0 : 3;
        }
    });
    EXPECT_EQ(code, 0) << "0: failed as expected, 2: no failure, 3: another text";
    EXPECT_EQ(readFile(target), old);
    EXPECT_EQ(entries(), QStringList {QStringLiteral("报表.bin")});
}

TEST_F(FileReplacementTest, ALinkedTargetReplacesTheFileTheLinkPointsTo)
{
    const QString real = dir.filePath(QStringLiteral("real.bin"));
    writeFile(real, "old contents");
    ASSERT_TRUE(QFile::link(real, target));
    {
        FileReplacement file(target);
        file.write("new contents");
        file.commit();
    }
    EXPECT_TRUE(QFileInfo(target).isSymLink()) << "the link stays a link";
    EXPECT_EQ(readFile(real), QByteArray("new contents"));
    EXPECT_EQ(entries(), (QStringList {QStringLiteral("real.bin"), QStringLiteral("报表.bin")}));
}

TEST_F(FileReplacementTest, UnwritableTargetsFailWithTheirReasonInTheUsersWords)
{
    const QString inMissingFolder = dir.filePath(QStringLiteral("no/such/r.bin"));
    const QString aFolder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(aFolder));
    const QString underAFile = dir.filePath(QStringLiteral("plain/r.bin"));
    writeFile(dir.filePath(QStringLiteral("plain")), "a file");
    const QString aPipe = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(aPipe).constData(), 0600), 0);
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {inMissingFolder, "文件夹不存在"},
        {aFolder, "目标是一个文件夹"},
        {underAFile, "路径中有一部分不是文件夹"},
        {aPipe, "目标不是普通文件"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure([&] { FileReplacement file(c.path); }), failureText(c.path, c.reason));
    EXPECT_TRUE(QDir(aFolder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QFileInfo(aPipe).exists() && !QFileInfo(aPipe).isFile()) << "the pipe stays a pipe";
}

TEST_F(FileReplacementTest, AReadOnlyFolderRefusesAndKeepsTheTarget)
{
    KX_GTEST_REQUIRE_UNPRIVILEGED();
    const QString folder = dir.filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/r.bin");
    writeFile(file, "old contents");
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    const QString message = failure([&] { FileReplacement replacement(file); });
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(message, failureText(file, "权限不够"));
    EXPECT_EQ(readFile(file), QByteArray("old contents"));
}

TEST_F(FileReplacementTest, CommitIsOnce)
{
    FileReplacement file(target);
    file.commit();
    EXPECT_THROW(file.commit(), Exception);
    EXPECT_THROW(file.write("late"), Exception);
    EXPECT_EQ(readFile(target), QByteArray());
}

} // namespace
