// Writing a file in place: the target changes in one step at commit() or not at all, and no
// temporary file is left behind.
#include "platform/core/base/Exception.h"
#include "platform/core/files/FileReplacement.h"
#include "platform/core/files/StaleTemporaries.h"
#include "tests/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>
#include <unistd.h>

using namespace kx;

namespace {

// Gives each test a folder of its own and looks at it from outside, through listings, contents and
// modes, so leftovers show whatever the class under test reports. The target's name is not ASCII,
// which puts the encoding of file names to the test as well.
class FileReplacementTest : public ::testing::Test {
protected:
    // Must stay declared before target, whose initializer uses it.
    QTemporaryDir dir;
    QString target = dir.filePath(QStringLiteral("报表.bin"));

    QStringList entries() const
    {
        // Hidden entries are listed because named temporaries start with a dot, and system entries
        // so that pipes and the like show up.
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        // The file closes when the helper returns, so its bytes can be read afterwards. A failed
        // ASSERT leaves only this helper, not the calling test.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        // The marker keeps a missing file apart from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }
    static unsigned modeOf(const QString& path)
    {
        struct stat st {};
        // The mask can give at most 0xFFF, so 0xFFFF cannot be mistaken for a real mode.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
    }
    static QString failure(const std::function<void()>& work)
    {
        // Catches only the platform's own exception; another type escapes and fails the test.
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
        // The lowered limit holds for a whole process and an unprivileged one cannot raise it
        // again, so only a child gets it. The child leaves through _exit, so it does not run the
        // fixture's destructors and delete the folder the parent still uses.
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
        // An end by signal is reported the way shells do it: signal 9 gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

TEST_F(FileReplacementTest, CommitReplacesTheTargetInOneStepAndKeepsItsPermissions)
{
    writeFile(target, "old contents");
    ::chmod(QFile::encodeName(target).constData(), 0640);
    FileReplacement file(target);
    struct stat written {
    }, folder {};
    // Asks through the descriptor, which works whether or not the temporary has a name. Being on
    // one file system matters because a file cannot be renamed or linked across two of them in one
    // step.
    ASSERT_EQ(::fstat(file.descriptor(), &written), 0);
    ASSERT_EQ(::stat(QFile::encodeName(dir.path()).constData(), &folder), 0);
    EXPECT_EQ(written.st_dev, folder.st_dev) << "written on the target's file system";
    // The target's 0640 must not show on the temporary yet; only after commit is it expected.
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
    // A new file normally gets 0666 without the mask's bits, and 0666 & ~027 is 0640. The mask
    // belongs to the whole process, so it is put back before the check.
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
    // Kept outside the block, as the path is needed after the object is gone.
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
    // Opens the file a second time and truncates it, so these bytes never pass through write().
    // Commit must take what the file holds, not what the object was given.
    writeFile(file.path(), "written by name");
    file.commit();
    EXPECT_EQ(readFile(target), QByteArray("written by name"));
    EXPECT_EQ(entries(), QStringList {QStringLiteral("报表.bin")});
}

TEST_F(FileReplacementTest, AWriteFailingAtItsLastStepLeavesTheOldTargetAndNoTemporary)
{
    const QByteArray old(100000, 'o'); // larger than the limit: only growing a file is limited
    writeFile(target, old);
    // 65536 bytes, which is 16 chunks of 4096, so the loop below ends exactly on the limit.
    constexpr rlim_t Limit = 64 * 1024;
    const QString expected = failureText(target, "文件超过了允许的大小");
    // Runs in the child, where a failed expectation would not reach the parent, so the outcome
    // travels as an exit code. Besides the codes named below, 100 means that the limit could not
    // be set and -1 that the child could not be started or waited for.
    const int code = withFileSizeLimit(Limit, [&] {
        try {
            // Declared inside the try, so unwinding destroys it before the handler returns. That
            // matters because _exit would not run its destructor.
            FileReplacement file(target);
            const QByteArray chunk(4096, 'n');
            for (rlim_t written = 0; written < Limit; written += chunk.size())
                file.write(chunk); // up to the limit exactly: still fine
            // Byte 65537. The failure may surface here or at commit, and both are inside the try.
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
    // Makes target a link that points to real.
    ASSERT_TRUE(QFile::link(real, target));
    {
        FileReplacement file(target);
        file.write("new contents");
        file.commit();
    }
    EXPECT_TRUE(QFileInfo(target).isSymLink()) << "the link stays a link";
    EXPECT_EQ(readFile(real), QByteArray("new contents"));
    // No temporary may stay beside the link or the real file.
    EXPECT_EQ(entries(), (QStringList {QStringLiteral("real.bin"), QStringLiteral("报表.bin")}));
}

TEST_F(FileReplacementTest, UnwritableTargetsFailWithTheirReasonInTheUsersWords)
{
    // The folders on this path are never made, and the class must refuse instead of creating them.
    const QString inMissingFolder = dir.filePath(QStringLiteral("no/such/r.bin"));
    const QString aFolder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(aFolder));
    const QString underAFile = dir.filePath(QStringLiteral("plain/r.bin"));
    // A regular file stands where the path needs a folder.
    writeFile(dir.filePath(QStringLiteral("plain")), "a file");
    const QString aPipe = dir.filePath(QStringLiteral("pipe"));
    // Opening a pipe for writing can block until a reader comes, so a class that simply opened its
    // target could hang here.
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
    // A folder given as the target must not have received a temporary file inside it.
    EXPECT_TRUE(QDir(aFolder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QFileInfo(aPipe).exists() && !QFileInfo(aPipe).isFile()) << "the pipe stays a pipe";
}

TEST_F(FileReplacementTest, AReadOnlyFolderRefusesAndKeepsTheTarget)
{
    // Root ignores the permission bits of folders, so the refusal could not be seen when running
    // as root.
    KX_GTEST_REQUIRE_UNPRIVILEGED();
    const QString folder = dir.filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/r.bin");
    writeFile(file, "old contents");
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    // 0555 allows entering and listing the folder but not adding entries. The message is kept and
    // the mode put back before any check, so that the folder can be cleaned up even when a check
    // fails.
    const QString message = failure([&] { FileReplacement replacement(file); });
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(message, failureText(file, "权限不够"));
    EXPECT_EQ(readFile(file), QByteArray("old contents"));
}

TEST_F(FileReplacementTest, CommitIsOnce)
{
    FileReplacement file(target);
    // A commit without any write still creates the target, empty. The last check relies on that: a
    // missing file would read as the marker text.
    file.commit();
    EXPECT_THROW(file.commit(), Exception);
    EXPECT_THROW(file.write("late"), Exception);
    EXPECT_EQ(readFile(target), QByteArray());
}

// Where the file system has no unnamed files, the temporary has a name that says whose it is.
class NamedTemporaries : public FileReplacementTest {
protected:
    // The switch is static and so shared by the whole process. TearDown turns it off again, or
    // later tests would silently use named temporaries too.
    void SetUp() override { FileReplacement::useNamedTemporaries(true); }
    void TearDown() override { FileReplacement::useNamedTemporaries(false); }
};

// Holds only where the file system of the temporary folder supports unnamed files.
TEST_F(FileReplacementTest, WhileItIsWrittenTheFolderHoldsNothingButTheTarget)
{
    writeFile(target, "old contents");
    FileReplacement file(target);
    file.write(QByteArray(100000, 'n'));
    EXPECT_EQ(entries(), QStringList {QStringLiteral("报表.bin")}) << "the temporary has no name";
    file.commit();
    EXPECT_EQ(readFile(target), QByteArray(100000, 'n'));
    EXPECT_EQ(entries(), QStringList {QStringLiteral("报表.bin")});
}

TEST_F(NamedTemporaries, TheTemporaryNamesItsWriterAndGoesAtCommitOrDiscard)
{
    writeFile(target, "old contents");
    ::chmod(QFile::encodeName(target).constData(), 0640);
    // The name is a dot, the target's name, ".kx-", a part for the machine, the process number,
    // six random characters and ".tmp". The clean-up tests below depend on these parts.
    const QRegularExpression whose(QStringLiteral("^\\.报表\\.bin\\.kx-[A-Za-z0-9]+-%1-[A-Za-z0-9]{6}\\.tmp$").arg(::getpid()));
    {
        FileReplacement file(target);
        file.write("discarded");
        // The temporary lies in the target's own folder.
        EXPECT_EQ(QFileInfo(file.path()).absolutePath(), dir.path());
        EXPECT_TRUE(whose.match(QFileInfo(file.path()).fileName()).hasMatch()) << file.path().toStdString();
    }
    EXPECT_EQ(entries(), QStringList {QStringLiteral("报表.bin")});
    FileReplacement file(target);
    file.write("new contents");
    file.commit();
    EXPECT_EQ(readFile(target), QByteArray("new contents"));
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_EQ(entries(), QStringList {QStringLiteral("报表.bin")});
}

// A child writes target (with named or unnamed temporaries), says when its temporary holds a
// megabyte, and waits to be ended by signal. Returns the signal that ended it, or -1.
int killedWhileWriting(const QString& target, bool named, int signal)
{
    // The child sends one byte through this pipe once its data is written, so the signal cannot
    // arrive too early.
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        // Set in the child only; the parent keeps its own setting.
        FileReplacement::useNamedTemporaries(named);
        FileReplacement file(target);
        file.write(QByteArray(1 << 20, 'n'));
        (void)::write(ready[1], "w", 1);
        // pause() returns after a handled signal, so the loop makes sure that only the signal's
        // own effect ends the child.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    // The parent has closed its writing end, so if the child dies early this read returns 0
    // instead of waiting forever.
    const bool written = child > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    // A child that never reported gets SIGKILL, which it cannot ignore, so the wait below is sure
    // to end.
    if (child > 0)
        ::kill(child, written ? signal : SIGKILL);
    int status = 0;
    // The report is tested last, so a child that failed to send it is still waited for and leaves
    // no zombie.
    if (child <= 0 || ::waitpid(child, &status, 0) != child || !written)
        return -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

TEST_F(FileReplacementTest, AWriterEndedBySignalLeavesOnlyTheOldTarget)
{
    writeFile(target, "old contents");
    // SIGKILL appears only with the unnamed temporary, which the kernel frees with the process. A
    // named one needs the process to act, which the other signals allow.
    const struct {
        bool named;
        int signal;
    } cases[] = {
        {false, SIGKILL}, {false, SIGTERM}, {true, SIGTERM}, {true, SIGHUP}, {true, SIGINT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.named ? "named" : "unnamed") << " temporary, signal " << c.signal);
        // Cleaning up must not turn the signal into a normal exit: whoever waits for the process
        // must still see the signal.
        EXPECT_EQ(killedWhileWriting(target, c.named, c.signal), c.signal) << "ended by the signal itself";
        EXPECT_EQ(entries(), QStringList {QStringLiteral("报表.bin")});
        EXPECT_EQ(readFile(target), QByteArray("old contents"));
    }
}

TEST_F(NamedTemporaries, AKilledWritersTemporaryIsRemovedByTheNextWrite)
{
    writeFile(target, "old contents");
    ASSERT_EQ(killedWhileWriting(target, true, SIGKILL), SIGKILL);
    ASSERT_EQ(entries().size(), 2) << "SIGKILL cannot be answered: its temporary stays for now";
    FileReplacement file(target);
    file.write("new contents");
    file.commit();
    EXPECT_EQ(entries(), QStringList {QStringLiteral("报表.bin")});
    EXPECT_EQ(readFile(target), QByteArray("new contents"));
}

TEST_F(FileReplacementTest, OnlyTemporariesOfGoneWritersOfThisMachineAreRemoved)
{
    writeFile(target, "old contents");
    // Yields a process number that belongs to nobody. The wait is needed, because a child not yet
    // waited for keeps its number in use.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    // A fresh name of this process, with its process number swapped where a case needs it.
    const QString ours = QFileInfo(temporaryNameFor(target)).fileName();
    const QString self = QStringLiteral("-%1-").arg(::getpid());
    // Without this part in the name the replacements below would change nothing and the cases
    // would test the wrong names.
    ASSERT_TRUE(ours.contains(self));
    // Works on a copy, as replace() edits the string in place.
    auto withPid = [&](qint64 pid) { return QString(ours).replace(self, QStringLiteral("-%1-").arg(pid)); };
    // Skips the four characters of ".kx-" and takes what stands before the next dash, the
    // machine's part.
    const QString host = ours.mid(ours.indexOf(QStringLiteral(".kx-")) + 4).section(u'-', 0, 0);
    // The rows that must stay each break one condition: a running writer, another machine, another
    // target, another ending, or a random part of the wrong length. For the last, cutting six
    // characters removes ".tmp" and two random ones, and "x.tmp" leaves five instead of six.
    const struct {
        QString name;
        bool old; // last written long before this process started
        bool removed;
    } cases[] = {
        {withPid(gone), false, true},
        {withPid(::getpid()), false, false}, // its writer runs
        {withPid(::getpid()), true, true}, // the number belongs to a later process now
        {QString(withPid(gone)).replace(host, QStringLiteral("elsewhere")), false, false},
        {QString(withPid(gone)).replace(QStringLiteral("报表.bin"), QStringLiteral("其他.bin")), false, false},
        {QString(withPid(gone)).replace(QStringLiteral(".tmp"), QStringLiteral(".bak")), false, false},
        {withPid(gone).left(withPid(gone).size() - 6) + QStringLiteral("x.tmp"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = dir.filePath(c.name);
        writeFile(path, "left over");
        if (c.old) {
            // Set after the file is written, since writing would renew the time. A file older than
            // the process with its number cannot be that process's work.
            const utimbuf longAgo {946684800, 946684800};
            ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &longAgo), 0);
        }
        {
            // An ordinary write to the same target sets off the clean-up; nothing else here asks
            // for it.
            FileReplacement file(target);
            file.write("new contents");
            file.commit();
        }
        EXPECT_EQ(QFile::exists(path), !c.removed);
        // Removes a survivor, so that the next case starts with the target alone.
        QFile::remove(path);
    }
    EXPECT_EQ(entries(), QStringList {QStringLiteral("报表.bin")});
}

} // namespace
