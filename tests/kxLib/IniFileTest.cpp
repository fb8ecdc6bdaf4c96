/*
 * Runs ReadIniValue, WriteIniValue and DefaultIniFilename against real files, with a fresh
 * temporary folder for each test that uses the fixture. Format tests lay down exact bytes, make a
 * call and compare the whole file, so a change to a neighbouring line shows up too. Failure tests
 * then provoke a refusal through permissions, a file-size limit, a full disk or a path that is no
 * regular file, and check that the old content survives and that the reason is reported. Resource
 * limits, signal handling and environment variables belong to the whole process, so the tests that
 * change them save the old state and put it back.
 */
#include "packages/kxLib/IniFile.h"
#include "packages/kxLib/MsgBox.h"
#include "platform/core/values/Decimal.h"
#include "tests/ChildProcess.h"
#include "tests/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <iostream>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace kx;

namespace {

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look
// alike here. Comparing with non-empty expected bytes fails for both.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// ASSERT macros need a void function and return only from this helper. After a failure here the
// calling test is marked failed but goes on running.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    // QFile buffers its output; the bytes reach the file at the latest when f is destroyed at the
    // closing brace, before a caller goes on to ReadIniValue or WriteIniValue.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

class IniFileTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works without its
    // folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name = QStringLiteral("kxhost.ini")) const { return dir.filePath(name); }
    QString read(const QString& section, const QString& key, bool* found = nullptr)
    {
        // Starts non-empty so that a miss has to clear it: a ReadIniValue that left its output
        // alone would hand back "stale" and fail the comparisons with an empty string.
        QString value = QStringLiteral("stale");
        const bool ok = ReadIniValue(path(), section, key, value);
        if (found)
            *found = ok;
        return value;
    }
    // googletest builds a new fixture object for each test, so files never carry over from one to
    // the next. QTemporaryDir removes the folder and its contents when it is destroyed, which
    // needs write permission on the folder.
    QTemporaryDir dir;
};

TEST_F(IniFileTest, AbsentFileSectionOrKeyReadsEmpty)
{
    // Starts true so that the first EXPECT_FALSE proves the call reported the miss.
    bool found = true;
    EXPECT_EQ(read("CwExport", "Path_Sun", &found), QString());
    EXPECT_FALSE(found);

    // The file now exists, so the next two misses come from the section and the key alone. The hit
    // at the end shows that the file was readable all along.
    writeBytes(path(), "[CwExport]\nPath_Sun=a.xlsx\n");
    EXPECT_EQ(read("Other", "Path_Sun", &found), QString());
    EXPECT_FALSE(found);
    EXPECT_EQ(read("CwExport", "FundGroup_Sun", &found), QString());
    EXPECT_FALSE(found);
    EXPECT_EQ(read("CwExport", "Path_Sun", &found), QStringLiteral("a.xlsx"));
    EXPECT_TRUE(found);
}

TEST_F(IniFileTest, WriteCreatesFolderFileSectionAndKey)
{
    // Neither a nor a/b exists yet, so the write has to create both folders. The expected bytes
    // also fix the format of a new file: UTF-8 without a byte order mark, "\n" endings and no
    // blanks around the equals sign.
    const QString nested = dir.filePath(QStringLiteral("a/b/kxhost.ini"));
    ASSERT_TRUE(WriteIniValue(nested, "CwExport", "Path_Sun", Variant(QStringLiteral("/data/对照表.xlsx"))));
    EXPECT_EQ(readBytes(nested), QByteArray("[CwExport]\nPath_Sun=/data/对照表.xlsx\n"));
    QString value;
    ASSERT_TRUE(ReadIniValue(nested, "CwExport", "Path_Sun", value));
    EXPECT_EQ(value, QStringLiteral("/data/对照表.xlsx"));
}

TEST_F(IniFileTest, EveryOtherLineStaysByteForByte)
{
    // Holds the things a parse-and-rewrite would disturb: comments, blank lines, trailing blanks
    // after a value, a line without an equals sign and an indented key.
    const QByteArray before =
        "; settings of the host\n"
        "\n"
        "[Backoffice]\n"
        "Connection = host=db dbname=kx   \n"
        "\n"
        "[CwExport]\n"
        "  path_sun = old.xlsx ; not a comment\n"
        "# kept\n"
        "FundGroup_Sun=001,002\n"
        "\n"
        "[Zeta]\n"
        "odd line without equals\n";
    writeBytes(path(), before);
    // Section and key are given in another case than in the file, and the file's own spelling has
    // to stay. Everything up to and including the equals sign is kept, and everything after it is
    // replaced. So "  path_sun = old.xlsx ; not a comment" becomes "  path_sun =new.xlsx": the
    // text after the semicolon was part of the old value.
    ASSERT_TRUE(WriteIniValue(path(), "CWEXPORT", "PATH_SUN", Variant(QStringLiteral("new.xlsx"))));
    QByteArray expected = before;
    expected.replace("  path_sun = old.xlsx ; not a comment", "  path_sun =new.xlsx");
    EXPECT_EQ(readBytes(path()), expected);
}

TEST_F(IniFileTest, NamesCompareWithoutCase)
{
    writeBytes(path(), "[cwexport]\nfundgroup_sun=001\n");
    EXPECT_EQ(read("CwExport", "FundGroup_Sun"), QStringLiteral("001"));
}

TEST_F(IniFileTest, NewKeyGoesAfterSectionsLastEntryBeforeBlankLines)
{
    // Path_Sun=a is the section's last entry and two blank lines follow it. The new key goes
    // directly below the entry, so the blank lines still separate the section from [Other].
    writeBytes(path(), "[CwExport]\nPath_Sun=a\n\n\n[Other]\nx=1\n");
    ASSERT_TRUE(WriteIniValue(path(), "CwExport", "FundGroup_Sun", Variant(QStringLiteral("001,002"))));
    EXPECT_EQ(readBytes(path()), QByteArray("[CwExport]\nPath_Sun=a\nFundGroup_Sun=001,002\n\n\n[Other]\nx=1\n"));
}

TEST_F(IniFileTest, NewSectionIsAppendedAndLastLineGetsItsEnding)
{
    // The last line has no ending. It must get one before the section is appended, or the result
    // would read "x=1[CwExport]" and the header would be lost. The added lines take "\r\n" from
    // the line ending already in the file.
    writeBytes(path(), "[Other]\r\nx=1");
    ASSERT_TRUE(WriteIniValue(path(), "CwExport", "Path_Sun", Variant(QStringLiteral("p"))));
    EXPECT_EQ(readBytes(path()), QByteArray("[Other]\r\nx=1\r\n[CwExport]\r\nPath_Sun=p\r\n"));
}

TEST_F(IniFileTest, ByteOrderMarkAndCrLfAreKept)
{
    // The mark stands directly before the first header. If it counted as part of that line,
    // [CwExport] would not be found and the write would append a second section. The last hex
    // escape ends at "[", which is no hex digit.
    writeBytes(path(), "\xEF\xBB\xBF[CwExport]\r\nPath_Sun=a\r\n");
    EXPECT_EQ(read("CwExport", "Path_Sun"), QStringLiteral("a"));
    ASSERT_TRUE(WriteIniValue(path(), "CwExport", "Path_Sun", Variant(QStringLiteral("b"))));
    EXPECT_EQ(readBytes(path()), QByteArray("\xEF\xBB\xBF[CwExport]\r\nPath_Sun=b\r\n"));
}

TEST_F(IniFileTest, FirstOccurrenceWinsForReadAndWrite)
{
    // Because names ignore case, k and K are one key and [S] and [s] one section, which makes
    // three candidates. Reading and writing must pick the same one, or a value just written would
    // not be the one read back. Only "k=1" changes, and it keeps its lower-case name.
    writeBytes(path(), "[S]\nk=1\nK=2\n[s]\nk=3\n");
    EXPECT_EQ(read("S", "k"), QStringLiteral("1"));
    ASSERT_TRUE(WriteIniValue(path(), "s", "K", Variant(QStringLiteral("9"))));
    EXPECT_EQ(readBytes(path()), QByteArray("[S]\nk=9\nK=2\n[s]\nk=3\n"));
}

TEST_F(IniFileTest, KeysBeforeAnySectionAreNotInASection)
{
    // The key exists in the file, but above the first header, so a lookup in [S] must not fall
    // back to it.
    writeBytes(path(), "k=top\n[S]\nother=1\n");
    EXPECT_EQ(read("S", "k"), QString());
}

struct RoundTripCase {
    // Becomes the suffix of the generated test's name, so it has to be unique and made of ASCII
    // letters, digits and underscores.
    const char* name;
    Variant value;
    // The text that ReadIniValue should give back. A null Variant and an empty string both read
    // back as empty, so the file does not tell them apart.
    QString expected;
};

class IniRoundTrip : public IniFileTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(IniRoundTrip, ValueReadsBackAsItsText)
{
    // The file does not exist at this point, so each case also goes through the creation of the
    // file and its section.
    const RoundTripCase& c = GetParam();
    ASSERT_TRUE(WriteIniValue(path(), "S", "k", c.value));
    EXPECT_EQ(read("S", "k"), c.expected);
}

// Surrounding blanks, quotes and a leading U+FEFF are the values that trimming, unquoting or
// skipping a byte order mark would damage on the way back. Decimal(1050, 2) is 1050 with two
// decimal places and must keep its last zero: "10.50", not "10.5".
INSTANTIATE_TEST_SUITE_P(
    Values, IniRoundTrip,
    ::testing::Values(
        RoundTripCase {"chinese", Variant(QStringLiteral("凭证导出-Sun")), QStringLiteral("凭证导出-Sun")},
        RoundTripCase {"surrounding_blanks", Variant(QStringLiteral("  a b  ")), QStringLiteral("  a b  ")},
        RoundTripCase {"quoted", Variant(QStringLiteral("\"q\"")), QStringLiteral("\"q\"")},
        RoundTripCase {"lone_quote", Variant(QStringLiteral("\"q")), QStringLiteral("\"q")},
        RoundTripCase {"equals_and_semicolon", Variant(QStringLiteral("a=b;c")), QStringLiteral("a=b;c")},
        RoundTripCase {"empty", Variant(QString()), QString()},
        RoundTripCase {"integer", Variant(std::int32_t(42)), QStringLiteral("42")},
        RoundTripCase {"decimal", Variant(Decimal(1050, 2)), QStringLiteral("10.50")},
        RoundTripCase {"null", Variant(), QString()},
        RoundTripCase {"leading_byte_order_mark_char", Variant(QStringLiteral("\uFEFF[x]")),
                       QStringLiteral("\uFEFF[x]")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniFileTest, RefusesWhatAnIniLineCannotHold)
{
    // One comparison at the end covers all seven refusals, since a single accepted write would
    // have changed these bytes.
    const QByteArray before = "[S]\nk=1\n";
    writeBytes(path(), before);
    // A line break would split the value over two lines. Likewise a key "a=b" would be written as
    // "a=b=x" and read as key a with value "b=x", and the bracket in "S]x" would close the header
    // early.
    EXPECT_FALSE(WriteIniValue(path(), "S", "k", Variant(QStringLiteral("a\nb"))));
    EXPECT_FALSE(WriteIniValue(path(), "S", "k", Variant(QStringLiteral("a\rb"))));
    EXPECT_FALSE(WriteIniValue(path(), "S", "a=b", Variant(QStringLiteral("x"))));
    EXPECT_FALSE(WriteIniValue(path(), "S", "", Variant(QStringLiteral("x"))));
    EXPECT_FALSE(WriteIniValue(path(), "S]x", "k", Variant(QStringLiteral("x"))));
    EXPECT_FALSE(WriteIniValue(path(), "", "k", Variant(QStringLiteral("x"))));
    EXPECT_FALSE(WriteIniValue(QString(), "S", "k", Variant(QStringLiteral("x"))));
    EXPECT_EQ(readBytes(path()), before);
}

TEST_F(IniFileTest, ReadOnlyFolderLeavesOldFileIntact)
{
    // Root passes permission checks, so the folder would not be read-only for it and the write
    // could succeed.
    KX_GTEST_REQUIRE_UNPRIVILEGED();
    const QByteArray before = "[S]\nk=old\n";
    writeBytes(path(), before);
    // The INI file itself stays writable; what goes away is the right to create or rename entries
    // beside it. An overwrite in place would therefore succeed and fail this test.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    const bool written = WriteIniValue(path(), "S", "k", Variant(QStringLiteral("new")));
    // Put back before the checks, because the temporary folder cannot be emptied without write
    // permission.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(written);
    EXPECT_EQ(readBytes(path()), before);
}

// A write that fails half way (here: the file-size limit, which binds every user) must leave
// the old file as it was and no temporary file behind.
TEST_F(IniFileTest, WriteFailingHalfWayLeavesOldFileIntact)
{
    const QByteArray before = "[S]\nk=old\n; comment\n";
    writeBytes(path(), before);

    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write call fails with EFBIG and the code under test can react to it.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit goes down. The hard limit stays, so the old value can be set again
    // without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // 20000 characters of one byte each, far over the 4096 allowed.
    const bool written = WriteIniValue(path(), "S", "k", Variant(QString(20000, u'x')));
    // Restored before the checks, because the limit holds for the whole process and would also hit
    // test output that goes to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(readBytes(path()), before);
    // QDir::Hidden is needed to notice a leftover temporary file whose name starts with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("kxhost.ini")});
    // And the next ordinary write works.
    ASSERT_TRUE(WriteIniValue(path(), "S", "k", Variant(QStringLiteral("new"))));
    EXPECT_EQ(read("S", "k"), QStringLiteral("new"));
}

// A small INI goes to the file in one piece, when it is committed: a refusal by a file-size
// limit (which binds every user) must still leave the old bytes and be told with its reason.
TEST_F(IniFileTest, ASmallFileRefusedByASizeLimitKeepsItsBytesAndTellsWhy)
{
    const QByteArray before = "[Backoffice]\nConnection=host=db\n";
    writeBytes(path(), before);
    QStringList told;
    // Collects failure messages for the rest of the test. It is declared after told and so
    // destroyed first, which keeps the captured reference valid.
    const ScopedIniWriteFailureHandler handler([&](const QString& text) { told << text; });

    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = before.size() + 8; // the new file is longer than that
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WriteIniValue(path(), "CwExport", "Path_Sun", Variant(QStringLiteral("对照表.xlsx")));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(readBytes(path()), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("kxhost.ini")});
    // Compared as a whole list, so the message must come exactly once, naming the file and the
    // reason.
    EXPECT_EQ(told, QStringList {QStringLiteral("设置未能保存：无法写入文件") + path() + QStringLiteral("：文件超过了允许的大小")});
}

// The same on a disk that is full (a tmpfs of a few pages): the file that went empty.
TEST_F(IniFileTest, AFullDiskKeepsTheOldFileAndTellsWhy)
{
    const QString folder = dir.filePath(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // 16 pages of 4096 bytes are 65536 bytes. The lambda answers with a number instead of using
    // ASSERT; 10 means that the INI file could not be set up, and the other codes are explained at
    // the last check.
    const int code = kx::testing::onSmallDisk(folder, 16 * 4096, [](const QString& disk) {
        const QString ini = disk + QStringLiteral("/kxhost.ini");
        const QByteArray before = "[Backoffice]\nConnection=host=db\n[CwExport]\nPath_Sun=a.xlsx\n";
        {
            // The inner block ends f's life, and so flushes the old content, while the disk still
            // has room.
            QFile f(ini);
            if (!f.open(QIODevice::WriteOnly) || f.write(before) != before.size())
                return 10;
        }
        // Fill the disk to its last byte.
        const int filler = ::open(QFile::encodeName(disk + QStringLiteral("/filler")).constData(), O_WRONLY | O_CREAT, 0600);
        const QByteArray page(4096, 'f');
        // Whole pages fill the disk quickly; single bytes then use up what is left of the last
        // page. Both loops end when write returns an error.
        while (::write(filler, page.constData(), page.size()) > 0) {
        }
        while (::write(filler, page.constData(), 1) > 0) {
        }
        ::close(filler);
        QStringList told;
        const ScopedIniWriteFailureHandler handler([&](const QString& text) { told << text; });
        if (WriteIniValue(ini, "CwExport", "Path_Sun", Variant(QStringLiteral("对照表.xlsx"))))
            return 1;
        if (readBytes(ini) != before)
            return 2;
        if (told != QStringList {QStringLiteral("设置未能保存：无法写入文件") + ini + QStringLiteral("：磁盘空间不足")})
            return 3;
        // QDir sorts by name unless told otherwise, which puts "filler" first. Any third name
        // would be a temporary file left behind.
        if (QDir(disk).entryList(QDir::Files | QDir::Hidden) != QStringList({QStringLiteral("filler"), QStringLiteral("kxhost.ini")}))
            return 4;
        return 0;
    });
    KX_GTEST_REQUIRE_SMALL_DISK(code);
    EXPECT_EQ(code, 0) << "1 written, 2 the old file changed, 3 not told so, 4 something left beside it";
}

// Without a handler of the program's own (the window), the reason is a warning box.
TEST_F(IniFileTest, AFailedWriteIsAWarningBoxByDefault)
{
    // A regular file stands where the path needs a folder, so nothing can be created below it, not
    // even by root.
    writeBytes(path(QStringLiteral("file")), "a file, not a folder");
    const QString unwritable = path(QStringLiteral("file/kxhost.ini"));
    std::vector<std::pair<QString, int>> boxes;
    // Stands in for the real box, which would wait for a click, and notes the text and flags of
    // each message.
    const ScopedMsgBoxHandler boxHandler([&](const QString& text, const QString&, int flags) { boxes.emplace_back(text, flags); });
    EXPECT_FALSE(WriteIniValue(unwritable, "CwExport", "Path_Sun", Variant(QStringLiteral("x"))));
    ASSERT_EQ(boxes.size(), 1u);
    // Only the opening words and the path are compared; the reason between or after them is left
    // open.
    EXPECT_TRUE(boxes[0].first.startsWith(QStringLiteral("设置未能保存：")) && boxes[0].first.contains(unwritable))
        << boxes[0].first.toStdString();
    EXPECT_EQ(boxes[0].second, int(MB_ICONWARNING));
    // What an INI line cannot hold is the caller's mistake, not the disk's: no box.
    EXPECT_FALSE(WriteIniValue(path(), "CwExport", "Path_Sun", Variant(QStringLiteral("a\nb"))));
    // Still the one box from the first failure.
    EXPECT_EQ(boxes.size(), 1u);
}

// A settings path that leads to a pipe, a device or a folder is neither read nor written: the
// node stays what it was, nothing waits on a pipe, and a write says why.
TEST_F(IniFileTest, APathToADeviceOrAPipeIsRefusedAndLeftAlone)
{
    struct Node {
        const char* what;
        const char* name;
        mode_t type;
        bool linked; // reached through a symbolic link
    } nodes[] = {
        {"a pipe", "pipe", S_IFIFO, false},
        {"a link to a pipe", "pipe-link", S_IFIFO, true},
        {"a device", "device", S_IFCHR, false},
        {"a link to a device", "device-link", S_IFCHR, true},
        {"a folder", "folder", S_IFDIR, false},
    };
    for (const Node& n : nodes) {
        SCOPED_TRACE(n.what);
        // The node is always called "<name>-node". For "pipe-link" the pipe is "pipe-link-node"
        // and the link to it "pipe-link"; without a link the node itself is the settings path.
        const QString node = path(QString::fromUtf8(n.name) + QStringLiteral("-node"));
        const QByteArray encoded = QFile::encodeName(node);
        // Stays -1 for a device when the test does not run as root, which leads to the skip below.
        int made = -1;
        if (n.type == S_IFIFO)
            made = ::mkfifo(encoded.constData(), 0600);
        else if (n.type == S_IFDIR)
            made = ::mkdir(encoded.constData(), 0700);
        else if (::geteuid() == 0) // only root makes device nodes: one like /dev/null, of our own
            made = ::mknod(encoded.constData(), S_IFCHR | 0600, makedev(1, 3));
        // Even root may be refused a device node, for instance in a container, so a failure skips
        // this entry and the loop goes on.
        if (made != 0) {
            std::cout << "skipped: " << n.what << " cannot be made here\n";
            continue;
        }
        const QString settings = n.linked ? path(QString::fromUtf8(n.name)) : node;
        if (n.linked) {
            ASSERT_TRUE(QFile::link(node, settings));
        }
        // In a child that a hang cannot outlive.
        const int code = kx::testing::inChild([&] {
            QString value;
            // Opening a pipe for reading normally blocks until a writer appears, and none ever
            // does here. A read that opened the path without looking at its type first would hang
            // at this call.
            if (ReadIniValue(settings, "Backoffice", "Connection", value))
                return 1;
            QStringList told;
            const ScopedIniWriteFailureHandler handler([&](const QString& text) { told << text; });
            if (WriteIniValue(settings, "CwExport", "Path_Sun", Variant(QStringLiteral("x"))))
                return 2;
            // Exactly one message is expected, which also shows that the failed read above it
            // reported nothing to this handler.
            if (told.size() != 1 || !told[0].contains(QStringLiteral("不是普通文件")))
                return 3;
            return 0;
        }, 10);
        EXPECT_EQ(code, 0) << "1 read, 2 written, 3 not told why, 142 hung";
        struct stat st {};
        // lstat does not follow links, and it looks at the node rather than the settings path, so
        // a pipe or device replaced by a regular file would show up in the type bits.
        ASSERT_EQ(::lstat(encoded.constData(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, n.type) << "the node is still what it was";
        // Replacing the settings path by a rename would put a regular file in place of the link
        // and leave the node untouched, so the link needs its own check.
        if (n.linked) {
            EXPECT_TRUE(QFileInfo(settings).isSymLink());
        }
    }
}

TEST(IniFilenameTest, DefaultFollowsXdgConfigHome)
{
    const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
    // qgetenv gives an empty array both for an unset and for an empty variable, so whether it was
    // set has to be remembered separately.
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/somewhere/config");
    EXPECT_EQ(DefaultIniFilename(), QStringLiteral("/somewhere/config/kx/kxhost.ini"));
    qunsetenv("XDG_CONFIG_HOME");
    // Without the variable the path falls back to .config in the home folder.
    EXPECT_EQ(DefaultIniFilename(), QDir::homePath() + QStringLiteral("/.config/kx/kxhost.ini"));
    // A relative folder would move with the current directory: ignored, as the XDG rules say.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(DefaultIniFilename(), QDir::homePath() + QStringLiteral("/.config/kx/kxhost.ini"));
    // Removed first and set again only if it was there before, so a variable that was unset ends
    // up unset and not empty.
    qunsetenv("XDG_CONFIG_HOME");
    if (hadXdg)
        qputenv("XDG_CONFIG_HOME", savedXdg);
    EXPECT_FALSE(IniFilename.isEmpty());
}

} // namespace
