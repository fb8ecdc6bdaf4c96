// The batch export streams the back office's lines into the workbook; the window's "导出"
// writes the grid that "生成" filled. On the same back office and window the two roads give
// the same file, byte for byte (but for the time of writing a package records), continuation
// sheets included; and a failure on the way leaves the old target as it was.
#include "tests/ZipTimes.h"
#include "tests/window/FakeSession.h"

#include "backoffice/contract/BackOffice.h"
#include "backoffice/demo/DemoData.h"
#include "host/BatchRun.h"
#include "host/ExitCodes.h"
#include "host/HostOptions.h"
#include "host/PluginLoader.h"
#include "packages/kxLib/IniFile.h"
#include "packages/kxLib/MsgBox.h"
#include "packages/kxmoLib/BackOfficeConnection.h"
#include "packages/kxmoLib/WaitForm.h"
#include "platform/components/TApplication.h"
#include "platform/components/TForm.h"
#include "platform/core/recordset/Recordset.h"
#include "platform/spreadsheet/Workbook.h"
#include "platform/widgets/TSaveDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace kx;
using namespace kx::host;

namespace {

// A file that cannot be opened reads as empty, so a missing target also fails the comparison with
// "the previous export", and two missing files would look equal.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT macros return only from this helper, not from the test that calls it; the test is
// marked failed but runs on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Rows of every worksheet, title and header rows included.
std::vector<int> sheetRows(const QString& path)
{
    std::vector<int> rows;
    const auto book = spreadsheet::openWorkbook(path);
    for (int i = 0; i < book->sheetCount(); ++i)
        rows.push_back(book->sheet(i).rowCount());
    return rows;
}

// Every export covers the whole of 2024. requireMapped keeps its default unless the caller sets it
// on the returned options.
HostOptions exportOptions(const QString& funds, const QString& out)
{
    HostOptions o;
    o.command = HostOptions::Command::Export;
    o.funds = funds;
    o.from = QDate(2024, 1, 1);
    o.to = QDate(2024, 12, 31);
    o.outFile = out;
    return o;
}

// The demo runs count on these codes, together with the year 2024, selecting every seeded line:
// expectSameFileByBothRoads compares the rows in the file with the number of lines it asked for.
const QString AllFunds = QStringLiteral("001,002,003,004,005");

class BatchExport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        home_ = new QTemporaryDir;
        ASSERT_TRUE(home_->isValid());
        IniFilename = home_->filePath(QStringLiteral("kxhost.ini"));
        SetWaitFormBatchMode(true);
        // The loader is static because entry_ is taken from it and is called long after this
        // function has returned.
        static PluginLoader plugin;
        ASSERT_TRUE(plugin.load(PluginLoader::defaultPath())) << plugin.error().toStdString();
        entry_ = plugin.entry();
    }
    static void TearDownTestSuite()
    {
        // The session goes before the directory, since the demo databases it may work on are files
        // in home_, and deleting the QTemporaryDir removes them.
        ClearBackOfficeSession();
        delete home_;
        home_ = nullptr;
    }
    void TearDown() override
    {
        // The window goes first, while the session is still installed. The databases outlive both,
        // because gtest destroys the fixture and its members only after TearDown. If a test has
        // already deleted the window, the QPointer gives null and the delete does nothing.
        delete window_.data();
        ClearBackOfficeSession();
    }

    // A demo back office of that many lines, made once, with the desktop user's session
    // installed.
    void useDemoBackOffice(std::int64_t lines)
    {
        // Static, so it spans the tests of the process: an empty path means that no database of
        // that size exists yet. With 3,000 lines the first call seeds demo3000.db and the next one
        // only opens it. The path is stored after seedDemo has returned, so a seeding that throws
        // does not count as made.
        static std::map<std::int64_t, QString> made;
        QString& path = made[lines];
        backoffice::ConnectionSettings s;
        s.sqlitePath = home_->filePath(QStringLiteral("demo%1.db").arg(lines));
        // Made by the administrator's open the first time, as kxbackoffice demo makes it.
        databases_.push_back(path.isEmpty() ? backoffice::Database::initialize(s) : backoffice::Database::open(s));
        if (path.isEmpty()) {
            backoffice::DemoOptions options;
            options.lines = lines;
            backoffice::seedDemo(*databases_.back(), options);
            path = s.sqlitePath;
        }
        // The session is made from a reference to the database, so databases_ keeps each one it
        // has opened until the test ends, even when a second call installs another session.
        SetBackOfficeSession(backoffice::Session::loginDesktopUser(*databases_.back()));
    }

    // Made on first use and then kept, so both roads of a comparison run on one window. Once the
    // window is deleted the QPointer reads as null and the next call builds a new one; the tests
    // that loop over cases rely on this to start each case afresh.
    TForm& window()
    {
        if (!window_) {
            std::int32_t status = -1;
            window_ = qobject_cast<TForm*>(entry_(u"test", 0, &status));
        }
        return *window_;
    }

    // The batch road: exit code, standard output and error.
    struct Run {
        int code = -1;
        std::string out, err;
    };
    Run streamed(const QString& funds, const QString& out)
    {
        std::ostringstream o, e;
        Run r;
        r.code = runBatchExport(window(), exportOptions(funds, out), o, e);
        r.out = o.str();
        r.err = e.str();
        return r;
    }

    // The window's road: "生成", then "导出" into out, its question about lines without a target
    // code answered 是. Returns the other message boxes shown.
    QStringList generatedAndExported(const QString& out)
    {
        QStringList shown;
        // These three handlers are scoped objects and have to live across both clicks below, or
        // the message boxes and the save dialog would go unanswered.
        ScopedMsgBoxHandler boxes([&](const QString& text, const QString& caption, int) { shown << caption + QStringLiteral(": ") + text; });
        ScopedMsgBoxAnswerer exportAnyway([](const QString& text, const QString&, int flags) {
            // The low four bits hold the button set; the mask drops icon and default-button bits.
            // In the Win32 numbering, a yes/no box with a question icon is 0x24, and 0x24 & 0x0F
            // gives 4, MB_YESNO.
            return (flags & 0x0F) == MB_YESNO && text.contains(QStringLiteral("没有对应的Sun科目")) ? int(IDYES) : 0;
        });
        ScopedSaveDialogAnswerer answer([&](const SaveDialogRequest&) -> std::optional<SaveDialogAnswer> {
            return SaveDialogAnswer {out, out.endsWith(QStringLiteral(".xlsx")) ? 2 : 1};
        });
        // The order matters: btn2 fills the grid and btn3 writes what the grid holds.
        window().findChild<QAbstractButton*>(QStringLiteral("btn2"))->click();
        window().findChild<QAbstractButton*>(QStringLiteral("btn3"))->click();
        return shown;
    }

    // Runs the streamed export first and the grid export second, on the same session and window,
    // then checks the streamed file for completeness before comparing the two. Without that check,
    // two files lacking the same lines would pass as equal.
    void expectSameFileByBothRoads(const char* format, std::int64_t lines, std::size_t sheets)
    {
        SCOPED_TRACE(::testing::Message() << lines << " lines ." << format);
        useDemoBackOffice(lines);
        QTemporaryDir folder;
        const QString streamedFile = folder.filePath(QStringLiteral("streamed.") + QLatin1String(format));
        const QString gridFile = folder.filePath(QStringLiteral("grid.") + QLatin1String(format));
        const Run r = streamed(AllFunds, streamedFile);
        ASSERT_EQ(r.code, ExitOk) << r.err;
        EXPECT_EQ(r.out, QDir::toNativeSeparators(streamedFile).toStdString() + "\n");
        const QStringList shown = generatedAndExported(gridFile);
        // Any box other than the expected question, such as an error message, ends the comparison
        // here with its text.
        ASSERT_TRUE(shown.isEmpty()) << shown.join(u'\n').toStdString();

        // The lines are all there, on as many sheets as the format needs, each with title
        // and header.
        const std::vector<int> rows = sheetRows(streamedFile);
        ASSERT_EQ(rows.size(), sheets);
        std::int64_t data = 0;
        // Each sheet repeats title and header, so two rows come off per sheet, not per file.
        for (int n : rows)
            data += n - 2;
        EXPECT_EQ(data, lines);

        const QByteArray a = contents(streamedFile);
        const QByteArray b = contents(gridFile);
        // Sizes are compared first for a readable failure. The contents are compared inside
        // EXPECT_TRUE so that a mismatch does not print whole workbooks.
        ASSERT_EQ(a.size(), b.size());
        EXPECT_TRUE(kx::testing::withoutZipTimes(a) == kx::testing::withoutZipTimes(b)) << "the two roads wrote different bytes";
    }

    static inline QTemporaryDir* home_ = nullptr;
    static inline PluginLoader::EntryProc entry_ = nullptr;
    std::vector<std::unique_ptr<backoffice::Database>> databases_;
    QPointer<TForm> window_;
};

TEST_F(BatchExport, BothRoadsWriteTheSameWorkbook)
{
    expectSameFileByBothRoads("xlsx", 3000, 1);
    expectSameFileByBothRoads("xls", 3000, 1);
}

// 140,000 lines fill two sheets of 65,534 and leave 8,932 for the third, so the sheets have
// 65,536, 65,536 and 8,934 rows.
TEST_F(BatchExport, BothRoadsWriteTheSameXlsContinuationSheets)
{
    // 65,536 rows a worksheet: title, header and 65,534 lines.
    expectSameFileByBothRoads("xls", 140000, 3);
}

// Slow: over a million lines.
TEST_F(BatchExport, SlowBothRoadsWriteTheSameXlsxContinuationSheet)
{
    // An xlsx worksheet holds 1,048,576 rows, so the first takes 1,048,574 lines and the second
    // the remaining 51,426.
    expectSameFileByBothRoads("xlsx", 1100000, 2);
}

TEST_F(BatchExport, AFailureOnTheWayLeavesTheOldTarget)
{
    struct Case {
        const char* what;
        int status;
        const char* error;
        int linesBeforeFailure;
        QByteArray xml;
        int code;
        const char* message; // on standard error
    };
    // The failures come at different depths: after many lines, after one, before any, and in a
    // result that cannot be read. An empty period is a successful answer with no rows, and has its
    // own exit code.
    const Case cases[] = {
        {"refused after 5,000 lines", -1, "后台查询中断", 5000, {}, ExitBackOffice, "凭证导出-Sun: 后台查询中断"},
        {"refused after one line", -1, "后台查询中断", 1, {}, ExitBackOffice, "凭证导出-Sun: 后台查询中断"},
        {"refused before any line", -1, "无权操作账套[001]", 0, {}, ExitBackOffice, "凭证导出-Sun: 无权操作账套[001]"},
        {"a result that is no rowset", 0, "", 0, "<xml>no rowset", ExitBackOffice, "凭证导出-Sun: 后台返回的数据无法读取"},
        {"no lines in the period", 0, "", 0, test::voucherXml(0, QStringLiteral("x")), ExitNoRows, "所选账套和期间没有凭证数据"},
    };
    for (const char* format : {"xlsx", "xls"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << format << ": " << c.what);
            auto session = std::make_unique<test::FakeSession>();
            // The answer takes the XML before the line count, the other way round from Case. It is
            // filled in before the session is moved away.
            session->answer = {c.status, QString::fromUtf8(c.error), c.xml, c.linesBeforeFailure};
            SetBackOfficeSession(std::move(session));
            QTemporaryDir folder;
            const QString target = folder.filePath(QStringLiteral("凭证.") + QLatin1String(format));
            writeFile(target, "the previous export");
            const Run r = streamed(QStringLiteral("001"), target);
            EXPECT_EQ(r.code, c.code) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(contents(target), QByteArray("the previous export"));
            // Hidden entries are listed too, so a temporary file left beside the target would fail
            // the test.
            EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList {QFileInfo(target).fileName()});
            delete window_.data();
        }
    }
}

// What the batch export tells of the lines it wrote, and --require-mapped, with a stand-in back
// office whose lines are known: as rows (the back office's road) and as text.
TEST_F(BatchExport, TellsTheLinesWithoutCodeAndTheTotalsAndRequireMappedWritesNothing)
{
    // Three lines, one without a code; 1,250.00 debit, 1,000.25 credit.
    Recordset rs(test::voucherFields());
    // Amounts are in hundredths, as Decimal(125000, 2) is 1,250.00. The credits are 1,000.00 and
    // 0.25, which leaves the debit side ahead by 249.75, as the tally says.
    const std::pair<Variant, std::pair<std::int64_t, const char*>> lines[] = {
        {Variant(QStringLiteral("S1001")), {125000, "D"}},
        {Variant(), {100000, "C"}},
        {Variant(QStringLiteral("S2002")), {25, "C"}},
    };
    for (const auto& [code, amount] : lines) {
        VariantArray row(rs.fieldCount());
        row[0] = code;
        row[3] = Variant(Decimal(amount.first, 2));
        row[4] = Variant(QString::fromLatin1(amount.second));
        rs.addRow(row);
    }
    const QByteArray unbalanced = rs.toXml();
    const std::string tally = "kxhost: 共 3 行，其中 1 行没有对应的Sun科目，借方合计 1,250.00，贷方合计 1,000.25，借方多 249.75\n";
    struct Case {
        const char* what;
        QByteArray xml;
        bool requireMapped;
        int code;
        std::string err; // standard error, whole
        bool written;
    };
    // The tally is expected even when the export is refused, with the reason after it. Standard
    // error is compared whole here, so an extra line fails too.
    const Case cases[] = {
        {"lines without a code are written and told", unbalanced, false, ExitOk, tally, true},
        {"--require-mapped refuses them", unbalanced, true, ExitUnmapped,
         tally + "kxhost: 有 1 行没有对应的Sun科目，目标总账将拒绝这些行，未导出（--require-mapped）\n", false},
        {"--require-mapped with every line mapped", test::voucherXml(3, QStringLiteral("x")), true, ExitOk,
         "kxhost: 共 3 行，其中 0 行没有对应的Sun科目，借方合计 37.50，贷方合计 0.00，借方多 37.50\n", true},
    };
    for (const char* format : {"xlsx", "xls"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << format << ": " << c.what);
            auto session = std::make_unique<test::FakeSession>();
            session->answer.xml = c.xml;
            SetBackOfficeSession(std::move(session));
            QTemporaryDir folder;
            const QString target = folder.filePath(QStringLiteral("凭证.") + QLatin1String(format));
            writeFile(target, "the previous export");
            HostOptions options = exportOptions(QStringLiteral("001"), target);
            options.requireMapped = c.requireMapped;
            std::ostringstream o, e;
            EXPECT_EQ(runBatchExport(window(), options, o, e), c.code) << e.str();
            EXPECT_EQ(e.str(), c.err);
            if (c.written) {
                EXPECT_EQ(o.str(), QDir::toNativeSeparators(target).toStdString() + "\n");
                // Title, header and three lines on a single sheet. Opening it as a workbook also
                // shows that the old text was replaced.
                EXPECT_EQ(sheetRows(target), std::vector<int>({5}));
            } else {
                EXPECT_EQ(o.str(), "");
                EXPECT_EQ(contents(target), QByteArray("the previous export"));
            }
            EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList {QFileInfo(target).fileName()});
            delete window_.data();
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // QApplication comes before any widget and takes Qt's own arguments out of argv before
    // GoogleTest reads the rest. Both application objects live until the tests have run.
    QApplication app(argc, argv);
    TApplication application;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
