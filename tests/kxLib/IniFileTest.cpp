/*
 * Checks reading and writing single values in an INI file, mostly by comparing the file's exact
 * bytes before and after a write. The fixture gives each test its own folder, and its read()
 * helper starts from a stale value so that a missing key must overwrite it. Further tests pass
 * awkward values through a write and a read, and make writes fail to see that the old file
 * survives. The last test changes the process environment to check the default file name, and puts
 * it back.
 */
#include "packages/kxLib/IniFile.h"
#include "platform/core/Decimal.h"
#include "tests/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace kx;

namespace {

// A file that can't be opened gives empty bytes, so a missing file and an empty one look alike to
// the caller.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// A failed ASSERT returns from this helper alone; the calling test is marked failed but runs on.
// The file is closed on return, so later reads see all the bytes.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name = QStringLiteral("kxhost.ini")) const { return dir.filePath(name); }
    QString read(const QString& section, const QString& key, bool* found = nullptr)
    {
        QString value = QStringLiteral("stale");
        const bool ok = ReadIniValue(path(), section, key, value);
        if (found)
            *found = ok;
        return value;
    }
    QTemporaryDir dir;
};

TEST_F(IniFileTest, AbsentFileSectionOrKeyReadsEmpty)
{
    bool found = true;
    EXPECT_EQ(read("CwExport", "Path_Sun", &found), QString());
    EXPECT_FALSE(found);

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
    const QString nested = dir.filePath(QStringLiteral("a/b/kxhost.ini"));
    ASSERT_TRUE(WriteIniValue(nested, "CwExport", "Path_Sun", Variant(QStringLiteral("/data/对照表.xlsx"))));
    // A new file gets plain line feeds, UTF-8 text without a byte order mark, and no blanks around
    // the equals sign.
    EXPECT_EQ(readBytes(nested), QByteArray("[CwExport]\nPath_Sun=/data/对照表.xlsx\n"));
    QString value;
    ASSERT_TRUE(ReadIniValue(nested, "CwExport", "Path_Sun", value));
    EXPECT_EQ(value, QStringLiteral("/data/对照表.xlsx"));
}

TEST_F(IniFileTest, EveryOtherLineStaysByteForByte)
{
    // The sample mixes what a parse-and-rewrite would lose: comments, blank lines, trailing
    // blanks, an indented key and a line with no equals sign.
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
    ASSERT_TRUE(WriteIniValue(path(), "CWEXPORT", "PATH_SUN", Variant(QStringLiteral("new.xlsx"))));
    QByteArray expected = before;
    // What stands up to and including the equals sign keeps its spelling and blanks. All that
    // follows is the value, so the part after the semicolon is replaced with it.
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
    writeBytes(path(), "[CwExport]\nPath_Sun=a\n\n\n[Other]\nx=1\n");
    ASSERT_TRUE(WriteIniValue(path(), "CwExport", "FundGroup_Sun", Variant(QStringLiteral("001,002"))));
    // The blank lines stay between the sections instead of ending up in front of the new key.
    EXPECT_EQ(readBytes(path()), QByteArray("[CwExport]\nPath_Sun=a\nFundGroup_Sun=001,002\n\n\n[Other]\nx=1\n"));
}

TEST_F(IniFileTest, NewSectionIsAppendedAndLastLineGetsItsEnding)
{
    // The last line has no ending, so appending directly would join the new header to x=1. The
    // added lines take the CR LF already used in the file.
    writeBytes(path(), "[Other]\r\nx=1");
    ASSERT_TRUE(WriteIniValue(path(), "CwExport", "Path_Sun", Variant(QStringLiteral("p"))));
    EXPECT_EQ(readBytes(path()), QByteArray("[Other]\r\nx=1\r\n[CwExport]\r\nPath_Sun=p\r\n"));
}

TEST_F(IniFileTest, ByteOrderMarkAndCrLfAreKept)
{
    writeBytes(path(), "\xEF\xBB\xBF[CwExport]\r\nPath_Sun=a\r\n");
    // The mark stands directly before the bracket and must not hide the section header.
    EXPECT_EQ(read("CwExport", "Path_Sun"), QStringLiteral("a"));
    ASSERT_TRUE(WriteIniValue(path(), "CwExport", "Path_Sun", Variant(QStringLiteral("b"))));
    EXPECT_EQ(readBytes(path()), QByteArray("\xEF\xBB\xBF[CwExport]\r\nPath_Sun=b\r\n"));
}

TEST_F(IniFileTest, FirstOccurrenceWinsForReadAndWrite)
{
    // Without case there are three matches: k and K in the first section and k in the repeated
    // one. Reading gives 1, and the write changes that same line, so a written value is the one
    // read back.
    writeBytes(path(), "[S]\nk=1\nK=2\n[s]\nk=3\n");
    EXPECT_EQ(read("S", "k"), QStringLiteral("1"));
    ASSERT_TRUE(WriteIniValue(path(), "s", "K", Variant(QStringLiteral("9"))));
    EXPECT_EQ(readBytes(path()), QByteArray("[S]\nk=9\nK=2\n[s]\nk=3\n"));
}

TEST_F(IniFileTest, KeysBeforeAnySectionAreNotInASection)
{
    // The key does exist in the file, but above the first header, so a lookup in S must not fall
    // back to it.
    writeBytes(path(), "k=top\n[S]\nother=1\n");
    EXPECT_EQ(read("S", "k"), QString());
}

// One value to write and the text expected back. The name becomes part of the test's name, so it
// must be unique and hold just letters, digits and underscores.
struct RoundTripCase {
    const char* name;
    Variant value;
    QString expected;
};

class IniRoundTrip : public IniFileTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(IniRoundTrip, ValueReadsBackAsItsText)
{
    const RoundTripCase& c = GetParam();
    ASSERT_TRUE(WriteIniValue(path(), "S", "k", c.value));
    EXPECT_EQ(read("S", "k"), c.expected);
}

// Blanks and quotes at the edges are what trimming or unquoting on reading would damage.
// Decimal(1050, 2) is 1050 with two decimal places and must keep its last zero as 10.50. A null
// Variant and an empty text both read back empty. The byte order mark here belongs to the value,
// not to the start of the file.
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
    const QByteArray before = "[S]\nk=1\n";
    writeBytes(path(), before);
    // A line break in the value would start a new line in the file, and a key a=b would read back
    // as key a with the value b=x. Likewise S]x would end its header early. Each refusal returns
    // false and leaves the file alone.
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
    // Permission bits don't hold root back, so the folder would stay writable for it.
    KX_GTEST_REQUIRE_UNPRIVILEGED();
    const QByteArray before = "[S]\nk=old\n";
    writeBytes(path(), before);
    // The folder loses its write permission while the file keeps its own. Overwriting in place
    // would therefore succeed; the expected failure shows that a write needs to create or rename
    // something in the folder.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    const bool written = WriteIniValue(path(), "S", "k", Variant(QStringLiteral("new")));
    // Restored before the checks, so that the temporary folder can be removed whatever they find.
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
    // Crossing the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write call fail with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowering the soft limit alone lets an ordinary user raise it again. The 20000 characters
    // written below go well past 4096 bytes.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WriteIniValue(path(), "S", "k", Variant(QString(20000, u'x')));
    // The limit covers the whole process, so it is lifted before any check can return early or
    // print to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(readBytes(path()), before);
    // Hidden files are listed too, since a leftover temporary file could have a name starting with
    // a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("kxhost.ini")});
    // And the next ordinary write works.
    ASSERT_TRUE(WriteIniValue(path(), "S", "k", Variant(QStringLiteral("new"))));
    EXPECT_EQ(read("S", "k"), QStringLiteral("new"));
}

TEST(IniFilenameTest, DefaultFollowsXdgConfigHome)
{
    // An unset variable and an empty one both read as empty bytes, so whether it was set is kept
    // separately and decides below if it is put back.
    const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/somewhere/config");
    EXPECT_EQ(DefaultIniFilename(), QStringLiteral("/somewhere/config/kx/kxhost.ini"));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(DefaultIniFilename(), QDir::homePath() + QStringLiteral("/.config/kx/kxhost.ini"));
    // A relative folder would move with the current directory: ignored, as the XDG rules say.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(DefaultIniFilename(), QDir::homePath() + QStringLiteral("/.config/kx/kxhost.ini"));
    qunsetenv("XDG_CONFIG_HOME");
    if (hadXdg)
        qputenv("XDG_CONFIG_HOME", savedXdg);
    EXPECT_FALSE(IniFilename.isEmpty());
}

} // namespace
