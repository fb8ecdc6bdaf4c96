// `kxhost export` interrupted: killed at several moments, or refused its last bytes by a file
// size limit. The target's folder holds the old target or a complete new one, never anything
// else, and a later export to it works.
#include "tests/e2e/ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace kx::testing;

namespace {

// The lines stream from the back office into the workbook as they come: a million take most of
// a second here (longer on a small machine), time to interrupt the streaming.
constexpr int DemoLines = 1000000;
const QString AllFunds = QStringLiteral("001,002,003,004,005");

class ExportInterruption : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Must come before the first run(): prepare() takes the program's data and config folders
        // from home_.
        home_ = new QTemporaryDir;
        ASSERT_TRUE(home_->isValid());
        database_ = home_->filePath(QStringLiteral("backoffice.db"));
        const ProgramRun demo = run(QStringLiteral("kxbackoffice"),
                                    {QStringLiteral("--database"), database_, QStringLiteral("demo"),
                                     QStringLiteral("--lines"), QString::number(DemoLines)});
        ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the folder with the database in it.
        delete home_;
        home_ = nullptr;
    }

    static ProgramRun run(const QString& program, const QStringList& args) { return runProgram(program, args, home_->path()); }

    static QStringList exportArgs(const QString& out, const QString& to = QStringLiteral("2030-12-31"))
    {
        return {QStringLiteral("--database"), database_, QStringLiteral("export"), QStringLiteral("--funds"),
                AllFunds, QStringLiteral("--from"), QStringLiteral("2020-01-01"), QStringLiteral("--to"), to,
                QStringLiteral("--out"), out};
    }

    // The names in folder, as one text that a failure shows readably.
    static std::string entries(const QString& folder)
    {
        // Hidden and System are asked for so that a dot-named temporary or a dangling link shows
        // up too. With one file in the folder the text is just its name, without a separator.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).join(u'|').toStdString();
    }
    static QByteArray contents(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        // WriteOnly empties an existing file first, so nothing of a longer earlier target remains
        // behind the new bytes.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    // The largest file that process pid holds open in folder (its temporaries have no name
    // there, so they are found through its descriptors), or -1 when it holds none.
    static qint64 largestOpenIn(qint64 pid, const QString& folder)
    {
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        // -1 and 0 differ on purpose: an open but still empty temporary gives 0, which is enough
        // for TemporaryAppears.
        qint64 largest = -1;
        // Descriptors of nameless files, pipes and sockets are links that lead to no existing
        // path; QDir lists those only with System. For a process that has gone the list is empty
        // and the result stays -1.
        for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QString link = fds + u'/' + fd;
            char target[4096];
            const ssize_t n = ::readlink(QFile::encodeName(link).constData(), target, sizeof target);
            // readlink() adds no terminating zero, so its count sets the length; it fails if the
            // descriptor was closed since the listing. The slash after folder keeps a neighbour
            // whose name merely begins the same from matching.
            if (n <= 0 || !QFile::decodeName(QByteArray(target, int(n))).startsWith(folder + u'/'))
                continue;
            struct stat st {};
            // stat() on the /proc link reaches the open file itself, so the size is right even
            // when the file has no name.
            if (::stat(QFile::encodeName(link).constData(), &st) == 0 && S_ISREG(st.st_mode))
                largest = std::max<qint64>(largest, st.st_size);
        }
        return largest;
    }

    static inline QTemporaryDir* home_ = nullptr;
    static inline QString database_;
};

// AfterDelay goes by the clock; the other two go by what largestOpenIn() reports. TemporaryAppears
// makes no use of the amount.
enum class Moment { AfterDelay,
                    TemporaryAppears,
                    TemporaryHoldsMegabytes };

struct Interruption {
    const char* what;
    Moment moment;
    int amount; // milliseconds after start, or megabytes written
    int signal;
};

TEST_F(ExportInterruption, KilledAtAnyMomentLeavesOnlyTheTarget)
{
    const Interruption cases[] = {
        {"kill -9 at once", Moment::AfterDelay, 0, SIGKILL},
        {"kill -9 after 300 ms", Moment::AfterDelay, 300, SIGKILL},
        {"kill -9 as the temporary appears", Moment::TemporaryAppears, 0, SIGKILL},
        {"kill -9 with 1 MB written", Moment::TemporaryHoldsMegabytes, 1, SIGKILL},
        {"kill -9 with 4 MB written", Moment::TemporaryHoldsMegabytes, 4, SIGKILL},
        {"SIGTERM with 2 MB written", Moment::TemporaryHoldsMegabytes, 2, SIGTERM},
        {"SIGHUP with 2 MB written", Moment::TemporaryHoldsMegabytes, 2, SIGHUP},
        {"kill -9 after 600 ms", Moment::AfterDelay, 600, SIGKILL},
        {"SIGINT with 8 MB written", Moment::TemporaryHoldsMegabytes, 8, SIGINT},
    };
    for (const char* format : {"xlsx", "xls"}) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString target = folder.filePath(QStringLiteral("凭证.") + QLatin1String(format));
        // What a complete export weighs: the same lines give a file of the same size.
        const ProgramRun complete = run(QStringLiteral("kxhost"), exportArgs(target));
        ASSERT_EQ(complete.exitCode, 0) << complete.err.toStdString();
        const qint64 completeSize = QFileInfo(target).size();
        const QByteArray old = "the previous export";
        for (const Interruption& c : cases) {
            SCOPED_TRACE(::testing::Message() << format << ": " << c.what);
            writeFile(target, old);
            QProcess p;
            p.setProcessEnvironment(userEnvironment(home_->path()));
            p.start(programPath(QStringLiteral("kxhost")), exportArgs(target));
            ASSERT_TRUE(p.waitForStarted(10000));
            const qint64 pid = p.processId();
            const auto start = std::chrono::steady_clock::now();
            bool reached = false;
            while (!reached && p.state() == QProcess::Running) {
                const qint64 open = largestOpenIn(pid, folder.path());
                switch (c.moment) {
                case Moment::AfterDelay:
                    reached = std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(c.amount);
                    break;
                case Moment::TemporaryAppears: reached = open >= 0; break;
                case Moment::TemporaryHoldsMegabytes: reached = open >= qint64(c.amount) << 20; break;
                }
                if (!reached)
                    p.waitForFinished(1);
            }
            if (reached)
                ::kill(static_cast<pid_t>(pid), c.signal);
            if (p.state() != QProcess::NotRunning) {
                ASSERT_TRUE(p.waitForFinished(120000));
            }
            if (c.moment != Moment::AfterDelay || c.amount == 0) {
                EXPECT_TRUE(reached) << "the moment came before the export ended";
            }
            if (reached) {
                EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << "ended by the signal";
            } else {
                EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
            }
            EXPECT_EQ(entries(folder.path()), QFileInfo(target).fileName().toStdString());
            const QByteArray now = contents(target);
            EXPECT_TRUE(now == old || now.size() == completeSize) << "neither the old target nor a complete one: " << now.size() << " bytes";
        }
        // And the folder takes the next export as if nothing had happened.
        const ProgramRun after = run(QStringLiteral("kxhost"), exportArgs(target));
        EXPECT_EQ(after.exitCode, 0) << after.err.toStdString();
        EXPECT_EQ(QFileInfo(target).size(), completeSize);
        EXPECT_EQ(entries(folder.path()), QFileInfo(target).fileName().toStdString());
    }
}

TEST_F(ExportInterruption, AFileSizeLimitAtTheLastStepKeepsTheOldTarget)
{
    for (const char* format : {"xlsx", "xls"}) {
        SCOPED_TRACE(format);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString target = folder.filePath(QStringLiteral("凭证.") + QLatin1String(format));
        const QString oneMonth = QStringLiteral("2024-03-31");
        const ProgramRun complete = run(QStringLiteral("kxhost"), exportArgs(target, oneMonth));
        ASSERT_EQ(complete.exitCode, 0) << complete.err.toStdString();
        const qint64 completeSize = QFileInfo(target).size();
        // An old target larger than the limit: only growing a file is limited.
        const QByteArray old(completeSize + 4096, 'o');
        writeFile(target, old);
        // One byte short of the whole: the write that fails is the last one. As from a user's
        // shell: SIGXFSZ as the system leaves it, which the program itself ignores.
        const ProgramRun r = run(QStringLiteral("/usr/bin/prlimit"),
                                 QStringList {QStringLiteral("--fsize=%1").arg(completeSize - 1), QStringLiteral("--"), programPath(QStringLiteral("kxhost"))}
                                     + exportArgs(target, oneMonth));
        EXPECT_EQ(r.exitCode, 5) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("无法写入文件") + target + QStringLiteral("：文件超过了允许的大小")))
            << r.err.toStdString();
        EXPECT_EQ(contents(target), old);
        EXPECT_EQ(entries(folder.path()), QFileInfo(target).fileName().toStdString());
    }
}

} // namespace
