// Both workbook writers: the .xlsx output read by openpyxl, the choice by extension, and the
// all-or-nothing replacement of the target.
#include "IndependentReaders.h"
#include "WriterFixtures.h"

#include "platform/core/base/Exception.h"
#include "platform/spreadsheet/writers/SheetWriter.h"
#include "tests/Unprivileged.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kx;
using namespace kx::spreadsheet;
using namespace kx::testing;

namespace {

// The parameter is the file extension, so each TEST_P below runs once per format, each time with a
// folder of its own.
class SheetWriterTest : public ::testing::TestWithParam<const char*> {
protected:
    QTemporaryDir dir;
    QString target(const char* base = "report") const
    {
        return dir.filePath(QString::fromUtf8(base) + QLatin1Char('.') + QString::fromUtf8(GetParam()));
    }
    QStringList entries() const
    {
        // Hidden names are listed too, so that a scratch file beginning with a dot cannot go
        // unnoticed when tests compare the folder's whole content.
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    static void begin(SheetWriter& w)
    {
        // This fixes two columns, a text and a number with two decimals, so rows added afterwards
        // must bring two values.
        w.begin("S", QString::fromUtf8("标题"), {"a", "b"},
                {{ColumnFormat::Kind::Text, 0, 10}, {ColumnFormat::Kind::Number, 2, 10}});
    }
};

} // namespace

TEST_P(SheetWriterTest, TypedCellsReadBackWithTheirTypesAndFormats)
{
    const TypedReport report = typedReport();
    const QString file = target("凭证");
    writeReport(file, QString::fromUtf8("凭证"), QString::fromUtf8("凭证数据导出"), report);
    // The file is read back by a reader other than the project's own, so an error shared by writer
    // and reader cannot cancel itself out.
    const auto sheets = readWithPython(file);
    ASSERT_EQ(sheets.size(), 1u);
    const ReadSheet& s = sheets[0];
    EXPECT_EQ(s.name, QString::fromUtf8("凭证"));
    EXPECT_EQ(s.at(0, 0)->value, Variant(QString::fromUtf8("凭证数据导出")));
    EXPECT_TRUE(s.at(0, 0)->bold);
    ASSERT_EQ(s.merged.size(), 1u);
    // The four numbers are first row, end row, first column and end column, counted from 0 with
    // the ends exclusive. {0, 1, 0, n} is therefore the title row merged across all n columns.
    EXPECT_EQ(s.merged[0], (std::vector<int> {0, 1, 0, static_cast<int>(report.columns.size())}));
    for (std::size_t c = 0; c < report.headers.size(); ++c) {
        EXPECT_EQ(s.at(1, static_cast<int>(c))->value, Variant(report.headers[c]));
        EXPECT_TRUE(s.at(1, static_cast<int>(c))->bold);
    }
    for (std::size_t r = 0; r < report.rows.size(); ++r)
        for (std::size_t c = 0; c < report.rows[r].size(); ++c) {
            // Row 0 is the title and row 1 the headings, so data row r is found at r + 2. A cell
            // that was not written comes back as a null pointer, and a default ReadCell then
            // stands for it in the comparison.
            const ReadCell* cell = s.at(static_cast<int>(r) + 2, static_cast<int>(c));
            ReadCell empty;
            const QString why = differs(cell ? *cell : empty, report.rows[r][c]);
            EXPECT_TRUE(why.isEmpty()) << "row " << r << " column " << c << ": " << why.toStdString();
        }
    // Row 2 is the first data row. Its columns 2 to 6 cover two decimals, six decimals, whole
    // numbers, dates and dates with a time.
    EXPECT_EQ(s.at(2, 2)->format, "0.00");
    EXPECT_EQ(s.at(2, 3)->format, "0.000000");
    EXPECT_EQ(s.at(2, 4)->format, "0");
    EXPECT_EQ(s.at(2, 5)->format, "yyyy-mm-dd");
    EXPECT_EQ(s.at(2, 6)->format, "yyyy-mm-dd hh:mm:ss");
}

TEST_P(SheetWriterTest, ExtensionChoosesTheFormatWithoutRegardToCase)
{
    // The base name is in capitals as well, giving UPPER.XLSX or UPPER.XLS.
    const QString file = dir.filePath(QStringLiteral("UPPER.") + QString::fromUtf8(GetParam()).toUpper());
    auto w = createSheetWriter(file);
    begin(*w);
    w->addRow({"x", 1.5});
    w->finish();
    // The first four bytes tell the formats apart whatever the name says: a ZIP package for .xlsx,
    // an OLE compound file for .xls.
    const QByteArray head = readFile(file).left(4);
    if (QString::fromUtf8(GetParam()) == "xlsx")
        EXPECT_EQ(head, QByteArray("PK\x03\x04", 4));
    else
        EXPECT_EQ(head, QByteArray("\xD0\xCF\x11\xE0", 4));
}

TEST_P(SheetWriterTest, FinishReplacesAnExistingTargetAndKeepsItsPermissions)
{
    const QString file = target();
    ASSERT_TRUE(writeFile(file, "old contents"));
    ::chmod(QFile::encodeName(file).constData(), 0640);
    // The mode 0640 set before differs from the 0644 a new file gets under the common mask 022, so
    // a replacement that ignored the old permissions would show.
    auto w = createSheetWriter(file);
    begin(*w);
    w->addRow({"x", 1.5});
    EXPECT_EQ(readFile(file), QByteArray("old contents")); // nothing visible before finish
    w->finish();
    EXPECT_NE(readFile(file), QByteArray("old contents"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(entries(), QStringList {QFileInfo(file).fileName()}); // no scratch files left
}

TEST_P(SheetWriterTest, ANewFileGetsOrdinaryPermissions)
{
    // The mask belongs to the whole process, so it is set to a known value and put back
    // afterwards. With 022 an ordinary file gets 0666 without the bits 022, which is 0644; a
    // scratch file's private mode carried over to the target would fail the check.
    const mode_t mask = ::umask(022);
    const QString file = target();
    auto w = createSheetWriter(file);
    begin(*w);
    w->finish();
    ::umask(mask);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_P(SheetWriterTest, AbandonedWriterLeavesTheTargetAndNoScratchFiles)
{
    const QString file = target();
    ASSERT_TRUE(writeFile(file, "old contents"));
    {
        // The inner block destroys the writer without finish(), so its destructor has to clear
        // away whatever the 1000 rows left on disk.
        auto w = createSheetWriter(file);
        begin(*w);
        for (int i = 0; i < 1000; ++i)
            w->addRow({QStringLiteral("row %1").arg(i), i * 1.0});
    }
    EXPECT_EQ(readFile(file), QByteArray("old contents"));
    EXPECT_EQ(entries(), QStringList {QFileInfo(file).fileName()});
}

TEST_P(SheetWriterTest, AFailingRowLeavesTheTargetUntouched)
{
    const QString file = target();
    ASSERT_TRUE(writeFile(file, "old contents"));
    // The writer lives inside the try block, so it is already destroyed when the folder is checked
    // below. The error may come from addRow or from finish; both count.
    try {
        auto w = createSheetWriter(file);
        begin(*w);
        w->addRow({"fine", 1.0});
        // A workbook cell holds at most 32,767 characters, so this text is too long by one.
        w->addRow({QString(32768, QLatin1Char('z')), 2.0}); // longer than a cell holds
        w->finish();
        ADD_FAILURE() << "no error for an over-long text";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().startsWith(QString::fromUtf8("无法写入文件"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(file)) << e.message().toStdString();
    }
    EXPECT_EQ(readFile(file), QByteArray("old contents"));
    EXPECT_EQ(entries(), QStringList {QFileInfo(file).fileName()});
}

TEST_P(SheetWriterTest, UnwritableTargetsFailWithTheirReason)
{
    const QString inMissingFolder = dir.filePath(QStringLiteral("no/such/folder/r.") + QString::fromUtf8(GetParam()));
    const QString aFolder = target("folder");
    ASSERT_TRUE(QDir().mkpath(aFolder));
    // The file inside shows afterwards that the folder was neither replaced nor emptied by the
    // attempt to write to its name.
    ASSERT_TRUE(writeFile(aFolder + "/inside.txt", "kept"));
    for (const QString& file : {inMissingFolder, aFolder}) {
        // The steps are not told apart: the error may be raised at creation, while rows are added
        // or at finish.
        try {
            auto w = createSheetWriter(file);
            begin(*w);
            w->addRow({"x", 1.0});
            w->finish();
            ADD_FAILURE() << file.toStdString() << ": no error";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8("无法写入文件"))) << e.message().toStdString();
            // The message must be longer than the prefix, the path and one colon together, so some
            // reason has to follow them.
            EXPECT_GT(e.message().size(), QString::fromUtf8("无法写入文件").size() + file.size() + 1);
        }
    }
    EXPECT_EQ(readFile(aFolder + "/inside.txt"), QByteArray("kept"));
}

TEST_P(SheetWriterTest, ReadOnlyFolderFails)
{
    // Permission bits do not stop root, who could write into the folder regardless, so the test
    // needs an ordinary user.
    KX_GTEST_REQUIRE_UNPRIVILEGED();
    const QString folder = dir.filePath("ro");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + "/r." + QString::fromUtf8(GetParam());
    ASSERT_TRUE(writeFile(file, "old contents"));
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    // Creating the writer must already fail, before a caller has spent time on rows. EXPECT_THROW
    // lets the test go on after a failure, so the folder's mode is still put back and the
    // temporary folder can be removed.
    EXPECT_THROW(createSheetWriter(file), Exception);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(readFile(file), QByteArray("old contents"));
}

TEST_P(SheetWriterTest, AFileSizeLimitFailsTheReportAndLeavesTheTargetAndNoTemporary)
{
    // In a child process whose files may not grow beyond 200,000 bytes: the .xlsx package
    // reaches the limit while the rows are written (the texts are digests, which do not
    // compress), the .xls workbook when finish() assembles it. Either way the report fails in
    // the user's words.
    const QString file = target();
    // The old file is larger than the limit on purpose: the limit stops new writes and does not
    // touch what exists, so all 300,000 bytes must still be there.
    const QByteArray old(300000, 'o');
    ASSERT_TRUE(writeFile(file, old));
    const QString expected = QString::fromUtf8("无法写入文件") + file + QString::fromUtf8("：文件超过了允许的大小");
    const pid_t child = ::fork();
    // The limit affects the child alone, and the parent goes on to check the folder. The child
    // leaves through _exit, so it does not return into the test runner or remove the folder the
    // parent still needs.
    if (child == 0) {
        // By default this signal ends the process. When it is ignored, the write itself fails with
        // an error the writer can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit {200000, 200000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The value 2 stays if finish() succeeds; the catch block replaces it with 0 or 3.
        int code = 2;
        try {
            auto w = createSheetWriter(file);
            begin(*w);
            // Each digest carries 16 bytes of information in 32 hex digits. 20,000 of them hold
            // 320,000 bytes, so even perfect packing stays above the limit of 200,000.
            for (int i = 0; i < 20000; ++i)
                w->addRow({QString::fromLatin1(QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Md5).toHex()),
                           i * 1.25});
            w->finish();
        } catch (const Exception& e) {
            code = e.message() == expected ? 0 : 3;
            if (code != 0)
                std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this must hold before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "0: failed as expected, 2: no failure, 3: another text";
    EXPECT_EQ(readFile(file), old);
    // The failed writer was destroyed in the child, so its scratch files must be gone by the time
    // the child has ended.
    EXPECT_EQ(entries(), QStringList {QFileInfo(file).fileName()});
}

INSTANTIATE_TEST_SUITE_P(Formats, SheetWriterTest, ::testing::Values("xlsx", "xls"));

TEST(SheetWriterChoice, UnknownExtensionsAreRefused)
{
    QTemporaryDir dir;
    // The last extension decides, so report.xls.txt is refused in spite of the .xls in it. A .csv
    // is refused too, although the readers accept one.
    for (const char* name : {"report.csv", "report.xlsm", "report", "report.xls.txt"}) {
        try {
            createSheetWriter(dir.filePath(QString::fromUtf8(name)));
            ADD_FAILURE() << name << ": accepted";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8("不支持的文件类型"))) << e.message().toStdString();
        }
    }
    // Refusing must come before any scratch file is created, so the folder is still empty.
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(SheetWriterUse, RowsBeforeBeginOrAfterFinishAreErrors)
{
    QTemporaryDir dir;
    for (const char* name : {"a.xlsx", "a.xls"}) {
        auto w = createSheetWriter(dir.filePath(QString::fromUtf8(name)));
        // The early row must fail without spoiling the writer, since begin() is called on the same
        // one next and has to succeed.
        EXPECT_THROW(w->addRow({"x"}), Exception);
        w->begin("S", QString(), {"a"}, {{}});
        // begin() declared one column, so a row of two values is an error and is not cut to fit.
        EXPECT_THROW(w->addRow({"x", "too many"}), Exception);
    }
}
