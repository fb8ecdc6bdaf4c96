// The whole programs: a demo back office made by kxbackoffice, exported by kxhost in batch
// mode, the file read back by an independent reader.
#include "backoffice/contract/BackOffice.h"
#include "platform/core/recordset/Recordset.h"
#include "tests/e2e/ProgramRun.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>
#include <QJsonObject>
#include <QSet>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace kx;
using namespace kx::testing;

namespace {

// The desktop user's session on an embedded back office, asked in-process.
struct DesktopSession {
    // Opens the database file in the test's own process and logs the desktop user in, so that
    // expected values do not come from the program under test. The session ends with this object,
    // so callers keep it in a local variable for as long as they use the session pointer.
    explicit DesktopSession(const QString& database)
    {
        backoffice::ConnectionSettings s;
        s.engine = backoffice::ConnectionSettings::Engine::SQLite;
        s.sqlitePath = database;
        db = backoffice::Database::open(s);
        session = backoffice::Session::loginDesktopUser(*db);
    }
    // Declared before session and so destroyed after it: the session is made from this database
    // and must not outlive it.
    std::unique_ptr<backoffice::Database> db;
    std::unique_ptr<backoffice::Session> session;
};

// The tests share one demo back office, made once for the suite. Output files go into the same
// folder under a name of their own per test, since several tests check that a file does not exist.
// A test that would change the stored mapping to something else works on its own database; the
// clerk added by the password test stays in the shared one.
class HostBatch : public ::testing::Test {
protected:
    // The folder must exist before the first run(), which takes its path as the user's home. The
    // demo command then writes two things the tests rely on: the database and the mapping workbook
    // that belongs to it.
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        ASSERT_TRUE(dir_->isValid());
        database_ = dir_->filePath(QStringLiteral("backoffice.db"));
        workbook_ = dir_->filePath(QStringLiteral("对照表.xlsx"));
        const ProgramRun demo = run(QStringLiteral("kxbackoffice"),
                                    {QStringLiteral("demo"), QStringLiteral("--database"), database_,
                                     QStringLiteral("--workbook"), workbook_});
        ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    }
    // Deleting the QTemporaryDir removes the folder with everything the tests left in it.
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    // Runs a program of the build with the user's folders inside the temporary folder.
    static ProgramRun run(const QString& program, const QStringList& args, const QByteArray& input = {},
                          const QString& workingDirectory = {}, int waitMs = 300000)
    {
        // The three trailing values are what the program reads as input, the folder it starts in
        // and the longest wait in milliseconds. The default of 300000 is five minutes; a test that
        // expects an immediate answer passes less.
        return runProgram(program, args, dir_->path(), {input, workingDirectory, waitMs});
    }

    // The back office's own answer for a period, asked in-process as the desktop user.
    static RecordsetPtr expectedVouchers(const QString& funds, const QString& from, const QString& to)
    {
        // Must live to the end of the function: the raw session pointer below is owned by it.
        const DesktopSession desktop(database_);
        backoffice::Session* session = desktop.session.get();
        QByteArray xml;
        QString error;
        // The period is passed here as yyyyMMdd (20240301), while the command line takes
        // 2024-03-01, so a test has to write the same period in both forms. A negative status
        // means failure, with the reason in error; the expectation reports it and the function
        // still goes on to parse whatever came back.
        const int status = session->call(
            QStringLiteral("Get_Vouchers"),
            QStringLiteral("<Param Fundid=\"%1\" BeginDate=\"%2\" endDate=\"%3\"/>").arg(funds, from, to),
            xml, error);
        EXPECT_GE(status, 0) << error.toStdString();
        return Recordset::fromXml(std::string_view(xml.constData(), static_cast<size_t>(xml.size())));
    }

    // The desktop user's ledger-set codes joined by commas, the form --funds takes, such as
    // 001,002. They keep the dictionary's order, which other tests rely on: one compares it with
    // the ledger list, another takes the second code as a set the clerk has no right to.
    static QString allFunds()
    {
        const DesktopSession desktop(database_);
        backoffice::Session* session = desktop.session.get();
        QStringList ids;
        for (const auto& e : session->dictionary(QStringLiteral("用户账套")))
            ids << e.code;
        return ids.join(u',');
    }

    // Reads a workbook back through the Python reader, which prints JSON. The result is an array
    // of sheets, each an array of rows, each an array of cells, and a cell is a pair: its kind
    // (none, text, number or date) at 0 and its value at 1. Output that is not JSON ends as an
    // empty array, so callers check sizes before they index.
    static QJsonArray readSheets(const QString& file)
    {
        const ProgramRun r = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KX_E2E_READER), file});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out.toUtf8()).object().value(QStringLiteral("sheets")).toArray();
    }

    // --database stands before the command because it belongs to the program, the options after
    // export to the command. The database is the shared one; a test with another back office
    // builds its own arguments or replaces the path.
    static QStringList exportArgs(const QString& funds, const QString& from, const QString& to,
                                  const QString& out)
    {
        return {QStringLiteral("--database"), database_, QStringLiteral("export"),
                QStringLiteral("--funds"), funds, QStringLiteral("--from"), from,
                QStringLiteral("--to"), to, QStringLiteral("--out"), out};
    }

    // What `kxbackoffice mapping show` prints for a ledger set of a back office.
    static ProgramRun mappingShow(const QString& database, const QString& ledgerSet)
    {
        // The ledger set is given by its name, the text of a dictionary entry, not by the code
        // that export takes.
        return run(QStringLiteral("kxbackoffice"), {QStringLiteral("--database"), database, QStringLiteral("mapping"),
                                                    QStringLiteral("show"), ledgerSet});
    }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline QString database_;
    static inline QString workbook_;

    // The first of the desktop user's ledger sets: id and name.
    static backoffice::DictionaryEntry firstLedgerSet() { return firstLedgerSetOf(database_); }
    // Returns a copy, since the list goes away with the session. A user without ledger sets gets
    // an empty entry instead of a failure, which is why tests assert that code or text is not
    // empty before using it.
    static backoffice::DictionaryEntry firstLedgerSetOf(const QString& database)
    {
        const DesktopSession desktop(database);
        backoffice::Session* session = desktop.session.get();
        const auto entries = session->dictionary(QStringLiteral("用户账套"));
        return entries.empty() ? backoffice::DictionaryEntry {} : entries.front();
    }
};

// The order is the column order of the exported sheet, and the tests address cells by these
// positions: 0 is the target account code, 2 the period, 3 the amount in 本位币, 5 in 外币, 7 the rate,
// 8 the date and 12 is T0. Moving a title means changing those numbers as well.
const QStringList kTitles = {
    "会计科目代码", "会计科目名称", "期间", "本位币", "借方/贷方", "外币", "汇兑代码", "汇兑率",
    "业务日期", "凭证类型", "凭证编制", "描述", "T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7",
    "T8", "T9"};

// Compares the exported file line by line with what the back office answers in-process for the
// same ledger sets and month. Both must give the lines in the same order, since row i + 2 of the
// sheet is held against record i.
TEST_F(HostBatch, ExportsOneMonthAsTheBackOfficeHoldsIt)
{
    const QString funds = allFunds();
    ASSERT_FALSE(funds.isEmpty());
    const QString out = dir_->filePath(QStringLiteral("凭证数据导出[2024-03-01至2024-03-31].xlsx"));
    const ProgramRun r = run(QStringLiteral("kxhost"), exportArgs(funds, "2024-03-01", "2024-03-31", out));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QDir::toNativeSeparators(out))) << r.out.toStdString();

    const RecordsetPtr expected = expectedVouchers(funds, "20240301", "20240331");
    ASSERT_TRUE(expected);
    // With no lines expected, the loop below would check nothing and the test would pass empty.
    ASSERT_GT(expected->recordCount(), 0);

    const QJsonArray sheets = readSheets(out);
    ASSERT_EQ(sheets.size(), 1);
    const QJsonArray rows = sheets.at(0).toArray();
    // Title, header, then one row per voucher line.
    ASSERT_EQ(rows.size(), expected->recordCount() + 2);
    EXPECT_EQ(rows.at(0).toArray().at(0).toArray().at(1).toString(), QStringLiteral("凭证数据导出"));
    const QJsonArray header = rows.at(1).toArray();
    ASSERT_EQ(header.size(), kTitles.size());
    for (int c = 0; c < kTitles.size(); ++c)
        EXPECT_EQ(header.at(c).toArray().at(1).toString(), kTitles.at(c)) << c;

    // Positions are looked up by name, so the comparison does not depend on the column order of
    // the back office's answer. The sheet's columns, by contrast, are fixed numbers.
    const int kjkm = expected->requireField(u"kjkm");
    const int bwb = expected->requireField(u"bwb");
    const int dMake = expected->requireField(u"d_make");
    const int kjqj = expected->requireField(u"kjqj");
    const int t0 = expected->requireField(u"T0");
    bool leadingZeroSeen = false;
    for (int i = 0; i < expected->recordCount(); ++i) {
        const QJsonArray row = rows.at(i + 2).toArray();
        const QString code = expected->valueAt(i, kjkm).toString();
        // A line without a target code must leave its cell truly blank, not hold an empty text;
        // otherwise the code has to be stored as text, even though it looks like a number.
        if (code.isEmpty()) {
            EXPECT_EQ(row.at(0).toArray().at(0).toString(), QStringLiteral("none")) << i;
        } else {
            EXPECT_EQ(row.at(0).toArray().at(0).toString(), QStringLiteral("text")) << i;
            EXPECT_EQ(row.at(0).toArray().at(1).toString(), code) << i;
        }
        // Codes are text: the ledger-set code keeps its leading zeros.
        const QString ledgerSet = expected->valueAt(i, t0).toString();
        EXPECT_EQ(row.at(12).toArray().at(0).toString(), QStringLiteral("text")) << i;
        EXPECT_EQ(row.at(12).toArray().at(1).toString(), ledgerSet) << i;
        // Remembers whether a leading zero ever came up. Without one, the text checks above would
        // prove little: only a code such as 001 shows the damage when it is written as the number
        // 1.
        leadingZeroSeen = leadingZeroSeen || ledgerSet.startsWith(u'0');
        EXPECT_EQ(row.at(2).toArray().at(1).toString(), expected->valueAt(i, kjqj).toString()) << i;
        ASSERT_EQ(row.at(3).toArray().at(0).toString(), QStringLiteral("number")) << i;
        EXPECT_DOUBLE_EQ(row.at(3).toArray().at(1).toDouble(), expected->valueAt(i, bwb).toDouble()) << i;
        // The cell must be a real date, not a text that looks like one. The value is compared by
        // day only: the time part of the recordset's value is dropped first.
        ASSERT_EQ(row.at(8).toArray().at(0).toString(), QStringLiteral("date")) << i;
        EXPECT_EQ(row.at(8).toArray().at(1).toString(),
                  expected->valueAt(i, dMake).toDateTime().date().toString(QStringLiteral("yyyy-MM-dd")))
            << i;
    }
    EXPECT_TRUE(leadingZeroSeen) << "the demo's ledger-set codes carry leading zeros";
}

TEST_F(HostBatch, LedgerSetsAreNamedByTheirCodesAndFiguresFitTheirColumns)
{
    // An INI of old, holding row ids: the export neither trips over it nor uses it.
    const QString ini = dir_->filePath(QStringLiteral("codes.ini"));
    {
        // The inner block closes the file, and so flushes it, before kxhost starts and reads it.
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[CwExport]\nFundGroup_Sun=1,2\n");
    }
    const QString out = dir_->filePath(QStringLiteral("codes.xlsx"));
    QStringList args = exportArgs(QStringLiteral("001,002"), "2024-01-01", "2024-01-31", out);
    // The INI still says 1,2 while --funds says 001,002. The option must win, and after the run
    // the INI must hold the codes.
    args << QStringLiteral("--ini") << ini;
    const ProgramRun r = run(QStringLiteral("kxhost"), args);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // No terminal attached: the export's progress is not printed.
    EXPECT_FALSE(r.err.contains(QStringLiteral("正在导出"))) << r.err.toStdString();
    {
        // Read after the run: a successful export saves its ledger sets in place of the old row
        // ids.
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("FundGroup_Sun=001,002")));
    }

    // With --widths the reader adds a second array, widths, parallel to sheets: one list of column
    // widths for each sheet.
    const ProgramRun read = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KX_E2E_READER), QStringLiteral("--widths"), out});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    const QJsonObject book = QJsonDocument::fromJson(read.out.toUtf8()).object();
    const QJsonArray rows = book.value(QStringLiteral("sheets")).toArray().at(0).toArray();
    const QJsonArray widths = book.value(QStringLiteral("widths")).toArray().at(0).toArray();
    // More than the title and the header, so at least one voucher line is there to measure.
    ASSERT_GT(rows.size(), 2);
    // Both ledger sets, by code.
    QSet<QString> ledgerSets;
    for (int i = 2; i < rows.size(); ++i)
        ledgerSets.insert(rows.at(i).toArray().at(12).toArray().at(1).toString());
    // Compared as sets, so neither the order nor the number of lines matters, only that both
    // ledger sets appear and no third one.
    EXPECT_EQ(ledgerSets, (QSet<QString> {QStringLiteral("001"), QStringLiteral("002")}));
    // 本位币, 外币 (two decimals) and 汇兑率 (six): the longest value fits, so none shows "###".
    const struct {
        int column;
        int decimals;
    } figures[] = {{3, 2}, {5, 2}, {7, 6}};
    // For each column, finds the longest number as text with that column's decimals and asks for
    // one character more than that. For example, 1234.5 with two decimals is 1234.50, seven
    // characters, so the width must be at least 8. Thousands separators are not counted.
    for (const auto& f : figures) {
        int longest = 0;
        for (int i = 2; i < rows.size(); ++i) {
            const QJsonArray c = rows.at(i).toArray().at(f.column).toArray();
            // Cells of another kind are skipped; a blank would otherwise be measured as 0.00.
            if (c.at(0).toString() == QLatin1String("number"))
                longest = std::max(longest, static_cast<int>(QString::number(c.at(1).toDouble(), 'f', f.decimals).size()));
        }
        // If no number were found, longest would stay 0 and any width from 1 up would pass.
        ASSERT_GT(longest, 0) << f.column;
        ASSERT_TRUE(widths.at(f.column).isDouble()) << f.column;
        EXPECT_GE(widths.at(f.column).toDouble(), longest + 1.0) << "column " << f.column << ", longest " << longest;
    }
}

// The period lies in 2031, where the demo has no lines. That is an outcome with a code of its own,
// and it must not leave a workbook without lines behind.
TEST_F(HostBatch, NoLinesInThePeriodIsExitThree)
{
    const QString out = dir_->filePath(QStringLiteral("empty.xlsx"));
    const ProgramRun r = run(QStringLiteral("kxhost"), exportArgs(allFunds(), "2031-01-01", "2031-01-31", out));
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}

// A code that no ledger set has stops the run before a file is made, and the message repeats the
// code so that the user can find the typing error.
TEST_F(HostBatch, UnknownLedgerSetIsExitFour)
{
    const QString out = dir_->filePath(QStringLiteral("unknown.xlsx"));
    const ProgramRun r = run(QStringLiteral("kxhost"), exportArgs(QStringLiteral("987654"), "2024-01-01", "2024-01-31", out));
    EXPECT_EQ(r.exitCode, 4) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("987654"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}

// January of 001 and 002 in the demo: 201 lines, 10 without a target code.
TEST_F(HostBatch, TellsLinesWithoutCodeAndRequireMappedIsExitSix)
{
    const QString out = dir_->filePath(QStringLiteral("一月.xlsx"));
    const ProgramRun told = run(QStringLiteral("kxhost"), exportArgs("001,002", "2024-01-01", "2024-01-31", out));
    ASSERT_EQ(told.exitCode, 0) << told.err.toStdString();
    // The \1 demands that the credit total is the same text as the debit total, so the pattern
    // checks that the books balance without fixing the sum. Multiline mode lets ^ and $ match at
    // line ends, because standard error may hold other lines too.
    const QRegularExpression tally(QStringLiteral("^kxhost: 共 201 行，其中 10 行没有对应的Sun科目，借方合计 ([0-9,.]+)，贷方合计 \\1$"),
                                   QRegularExpression::MultilineOption);
    EXPECT_TRUE(tally.match(told.err).hasMatch()) << told.err.toStdString();
    // The 201 lines of the tally, plus the title and the header row: lines without a target code
    // are exported as well.
    EXPECT_EQ(readSheets(out).at(0).toArray().size(), 201 + 2);

    // Nothing written, the old target as it was, and no temporary beside it.
    const QString strictFolder = dir_->filePath(QStringLiteral("strict"));
    // A folder of its own, so that the listing at the end can demand exactly one entry; the shared
    // folder is full of other tests' files.
    ASSERT_TRUE(QDir().mkpath(strictFolder));
    const QString kept = QDir(strictFolder).filePath(QStringLiteral("一月.xls"));
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the previous export");
    }
    QStringList args = exportArgs("001,002", "2024-01-01", "2024-01-31", kept);
    // Same ledger sets and period as the first run, so the same 10 lines lack a code. The option
    // alone turns the notice into a refusal, and the tally is still told.
    args << QStringLiteral("--require-mapped");
    const ProgramRun strict = run(QStringLiteral("kxhost"), args);
    EXPECT_EQ(strict.exitCode, 6) << strict.err.toStdString();
    EXPECT_TRUE(tally.match(strict.err).hasMatch()) << strict.err.toStdString();
    EXPECT_TRUE(strict.err.contains(QStringLiteral("有 10 行没有对应的Sun科目，目标总账将拒绝这些行，未导出"))) << strict.err.toStdString();
    // Standard output carries results, and a refused export has none.
    EXPECT_EQ(strict.out, QString());
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("the previous export"));
    // Hidden entries are listed too, so a leftover temporary whose name starts with a dot would
    // show up.
    EXPECT_EQ(QDir(strictFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList {QStringLiteral("一月.xls")});
}

// The folder in the path does not exist, so the file cannot be created. The code is 5, apart from
// 3 for no lines and 4 for an unknown ledger set.
TEST_F(HostBatch, UnwritableTargetIsExitFive)
{
    const QString out = dir_->filePath(QStringLiteral("no-such-folder/out.xlsx"));
    const ProgramRun r = run(QStringLiteral("kxhost"), exportArgs(allFunds(), "2024-01-01", "2024-01-31", out));
    EXPECT_EQ(r.exitCode, 5) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("导出Excel"))) << r.err.toStdString();
}

// Without an extension the program chooses .xls and adds it. The message must name the file
// actually written, plain.xls, not the name as typed.
TEST_F(HostBatch, NameWithoutExtensionIsWrittenAsXls)
{
    const QString out = dir_->filePath(QStringLiteral("plain"));
    const ProgramRun r = run(QStringLiteral("kxhost"), exportArgs(allFunds(), "2024-01-01", "2024-01-31", out));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(out + QStringLiteral(".xls")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("plain.xls"))) << r.out.toStdString();
}

TEST_F(HostBatch, UsageErrorsAreExitTwo)
{
    const QString out = dir_->filePath(QStringLiteral("x.xlsx"));
    // Each case is wrong in its form: a month 13, a required option left out, a command that does
    // not exist, and import without its file.
    const struct {
        const char* what;
        QStringList args;
    } cases[] = {
        {"bad date", exportArgs(QStringLiteral("1"), "2024-13-01", "2024-01-31", out)},
        {"missing --out", {QStringLiteral("export"), QStringLiteral("--funds"), QStringLiteral("1"), QStringLiteral("--from"), QStringLiteral("2024-01-01"), QStringLiteral("--to"), QStringLiteral("2024-01-31")}},
        {"unknown command", {QStringLiteral("frobnicate")}},
        {"import without file", {QStringLiteral("import")}},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run(QStringLiteral("kxhost"), c.args);
        EXPECT_EQ(r.exitCode, 2) << c.what << ": " << r.err.toStdString();
    }
    // What the window refuses before asking, in the window's words.
    const struct {
        const char* what;
        QStringList args;
        QString words;
    } refused[] = {
        {"start after end", exportArgs(allFunds(), "2024-03-31", "2024-03-01", out),
         QStringLiteral("开始日期2024-03-31晚于结束日期2024-03-01，请重新选择日期")},
        {"no ledger set", exportArgs(QStringLiteral(" , "), "2024-03-01", "2024-03-31", out), QStringLiteral("请至少选择一个账套")},
    };
    // These arguments are well formed and refused for what they say, with the same exit code 2, so
    // the words tell which rule applied. The ledger-set text " , " is not empty, but it holds
    // nothing but blank entries and counts as no choice. No case may create the file, which is why
    // they can share one path.
    for (const auto& c : refused) {
        const ProgramRun r = run(QStringLiteral("kxhost"), c.args);
        EXPECT_EQ(r.exitCode, 2) << c.what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.words)) << c.what << ": " << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out)) << c.what;
    }
}

// Help is a success: exit code 0, with the text on standard output. The program's help lists its
// own options and commands; the options of export appear in the help of that command.
TEST_F(HostBatch, HelpListsOptionsAndCommands)
{
    const ProgramRun r = run(QStringLiteral("kxhost"), {QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* word : {"--ini", "--database", "--user", "--plugin", "import", "export"})
        EXPECT_TRUE(r.out.contains(QLatin1String(word))) << word << "\n"
                                                         << r.out.toStdString();
    const ProgramRun e = run(QStringLiteral("kxhost"), {QStringLiteral("export"), QStringLiteral("--help")});
    EXPECT_EQ(e.exitCode, 0);
    for (const char* word : {"--funds", "--from", "--to", "--out", "--require-mapped"})
        EXPECT_TRUE(e.out.contains(QLatin1String(word))) << word << "\n"
                                                         << e.out.toStdString();
}

TEST_F(HostBatch, MissingPluginIsAClearFailure)
{
    const QString missing = dir_->filePath(QStringLiteral("libnothing.so"));
    // --plugin is an option of the program, so it goes in front of the arguments that contain the
    // export command.
    QStringList args = {QStringLiteral("--plugin"), missing};
    args << exportArgs(allFunds(), "2024-01-01", "2024-01-31", dir_->filePath(QStringLiteral("p.xlsx")));
    const ProgramRun r = run(QStringLiteral("kxhost"), args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("找不到插件"))) << r.err.toStdString();
}

TEST_F(HostBatch, PluginWithoutTheExportIsAClearFailure)
{
    // Any shared library of the build that is not the plug-in.
    QStringList args = {QStringLiteral("--plugin"), programPath(QStringLiteral("libkxcore.so"))};
    // The library exists and can be loaded, so the run gets past the check of the test above and
    // fails when it looks for the entry point. The message must name that entry point,
    // ExpVouchersToSun.
    args << exportArgs(allFunds(), "2024-01-01", "2024-01-31", dir_->filePath(QStringLiteral("q.xlsx")));
    const ProgramRun r = run(QStringLiteral("kxhost"), args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("ExpVouchersToSun"))) << r.err.toStdString();
}

// What the run script does without a display: the codes column of `kxbackoffice ledger list`
// is what `kxhost export --funds` takes.
TEST_F(HostBatch, LedgerListCodesAreWhatExportTakes)
{
    const ProgramRun list = run(QStringLiteral("kxbackoffice"), {QStringLiteral("--database"), database_, QStringLiteral("ledger"), QStringLiteral("list")});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    QStringList codes;
    const QStringList lines = list.out.split(u'\n', Qt::SkipEmptyParts);
    // The code is the second column, index 1 after splitting at runs of spaces. value() gives an
    // empty string for a line that is too short, so a changed layout shows up in the comparison
    // below and not as a crash.
    for (int i = 2; i < lines.size(); ++i) // a heading and a rule first
        codes << lines[i].split(u' ', Qt::SkipEmptyParts).value(1);
    // Compares the order as well as the codes: the list and the dictionary must agree on both.
    ASSERT_EQ(codes.join(u','), allFunds());
    const ProgramRun e = run(QStringLiteral("kxhost"), exportArgs(codes.join(u','), "2024-01-01", "2024-01-31", dir_->filePath(QStringLiteral("listed.xlsx"))));
    EXPECT_EQ(e.exitCode, 0) << e.err.toStdString();
}

// A host whose folder lacks the dictionary library says so, instead of calling every ledger
// set unknown or refused.
TEST_F(HostBatch, MissingDictionaryLibraryIsNamed)
{
    const QString alone = dir_->filePath(QStringLiteral("alone"));
    ASSERT_TRUE(QDir().mkpath(alone));
    const QString host = QDir(alone).filePath(QStringLiteral("kxhost"));
    // QFile::copy does not overwrite, so a file already at this path would make the copy fail.
    QFile::remove(host);
    // A copy and not a link: $ORIGIN of a linked program would be the folder of the real file,
    // where the dictionary library does exist, and the test would prove nothing.
    ASSERT_TRUE(QFile::copy(programPath(QStringLiteral("kxhost")), host));
    // Keeps the copied permissions and adds execution by the owner, without which the copy could
    // not be started.
    QFile::setPermissions(host, QFile::permissions(host) | QFileDevice::ExeOwner);
    // Its run path is $ORIGIN: every library of the build beside it but the dictionary's.
    const QDir binDir(qEnvironmentVariable("KX_BIN_DIR"));
    // Links are enough for the libraries: the loader finds them by name beside the host. Leaving
    // out this one makes it the only library of the build that is absent there.
    for (const QString& lib : binDir.entryList({QStringLiteral("lib*.so")}, QDir::Files)) {
        if (lib != QLatin1String("libkxCommon.so"))
            QFile::link(binDir.filePath(lib), QDir(alone).filePath(lib));
    }
    // The plug-in is named by its path in the build folder, so that finding it does not depend on
    // the folder made here and the dictionary is what the run lacks.
    QStringList args = {QStringLiteral("--plugin"), programPath(QStringLiteral("libkxExportToSun.so"))};
    args << exportArgs(allFunds(), "2024-01-01", "2024-01-31", dir_->filePath(QStringLiteral("d.xlsx")));
    const ProgramRun r = run(host, args);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    // The message uses the name kxCommon.dll although the file on disk is libkxCommon.so, so a
    // search for the file name would not find it.
    EXPECT_TRUE(r.err.contains(QStringLiteral("kxCommon.dll"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("无权"))) << r.err.toStdString();
}

// Also fixes which stream carries what: a script can take the outcome from standard output while
// progress goes to standard error.
TEST_F(HostBatch, ImportsTheDemoWorkbook)
{
    const ProgramRun r = run(QStringLiteral("kxhost"),
                             {QStringLiteral("--database"), database_, QStringLiteral("import"), workbook_});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Wait texts on standard error; the final message, with every ledger set listed, is the
    // outcome, on standard output as lines.
    EXPECT_TRUE(r.err.contains(QStringLiteral("导入对照数据开始，请稍候..."))) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("以下账套导入对照数据成功：\n["))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u'[' + firstLedgerSet().text + u']')) << r.out.toStdString();
    // Line ends must be plain \n; a carriage return would end up in what a script reads.
    EXPECT_FALSE(r.out.contains(u'\r')) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("未导入"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("导入完成\n"))) << r.out.toStdString();
}

TEST_F(HostBatch, ImportNamesTheWorksheetsItSkipped)
{
    // The demo workbook with a sheet of notes beside the ledger sets' sheets.
    const QString mixed = dir_->filePath(QStringLiteral("mixed.xlsx"));
    // The added sheet has a value in row 6, where the first account row stands in a mapping sheet,
    // so it is not skipped for being empty but because no ledger set bears its name.
    const ProgramRun made = run(QStringLiteral("/usr/bin/python3"),
                                {QStringLiteral("-c"),
                                 QStringLiteral("import openpyxl, sys\n"
                                                "book = openpyxl.load_workbook(sys.argv[1])\n"
                                                "notes = book.create_sheet('填表说明')\n"
                                                "notes.cell(row=6, column=1).value = '1001'\n"
                                                "book.save(sys.argv[2])\n"),
                                 workbook_, mixed});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const ProgramRun r = run(QStringLiteral("kxhost"), {QStringLiteral("--database"), database_, QStringLiteral("import"), mixed});
    // A skipped sheet does not spoil the run: one ledger set imported is enough for exit code 0.
    // The next test shows the other side, code 3 when nothing at all was imported.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u'[' + firstLedgerSet().text + u']')) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\n以下工作表没有对应的账套，未导入：\n[填表说明]\n"))) << r.out.toStdString();
}

TEST_F(HostBatch, ImportOfNoWorksheetIsExitThree)
{
    // One worksheet, named after the file, which no ledger set is called.
    const QString csv = dir_->filePath(QStringLiteral("无此账套.csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Laid out as a proper mapping sheet: title in row 1, column heads in row 5, data from row 6.
    // The name is therefore the one thing that keeps it from being imported.
    f.write(QStringLiteral("科目对照表\n\n\n\n科目代码,T1,T2,T3,Sun科目代码\n1002,001,D01,BS,81000000\n").toUtf8());
    // Closing writes the buffered text out; the program started next would otherwise find an empty
    // or partial file.
    f.close();
    const ProgramRun r = run(QStringLiteral("kxhost"), {QStringLiteral("--database"), database_, QStringLiteral("import"), csv});
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    // The whole output is compared, so it also proves that the closing line 导入完成 is absent when
    // nothing was imported.
    EXPECT_EQ(r.out, QStringLiteral("以下账套导入对照数据成功：\n（无）\n以下工作表没有对应的账套，未导入：\n[无此账套]\n"))
        << r.out.toStdString();
}

TEST_F(HostBatch, ImportOfAnUnreadableWorkbookFails)
{
    const QString broken = dir_->filePath(QStringLiteral("broken.xlsx"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Starts with the signature of a zip file, as a real .xlsx does, and goes on with plain text.
    // The failure therefore comes from reading the contents and not from the first bytes.
    f.write("PK\x03\x04 not really a workbook");
    f.close();
    const ProgramRun r = run(QStringLiteral("kxhost"),
                             {QStringLiteral("--database"), database_, QStringLiteral("import"), broken});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("导入对照数据失败!\n"))) << r.err.toStdString();
    // One failure, then a final message that imported nothing, never a bare success heading.
    EXPECT_EQ(r.err.count(QStringLiteral("导入对照数据失败!")), 1) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("以下账套导入对照数据成功：\n（无）\n")) << r.out.toStdString();

    // A file that is not there counts as a wrong argument, code 2; a file that is there but cannot
    // be read is a failure of the run, code 1.
    const ProgramRun missing = run(QStringLiteral("kxhost"),
                                   {QStringLiteral("--database"), database_, QStringLiteral("import"),
                                    dir_->filePath(QStringLiteral("nothing.xlsx"))});
    EXPECT_EQ(missing.exitCode, 2) << missing.err.toStdString();
}

TEST_F(HostBatch, UserWithPasswordFromStandardInput)
{
    const backoffice::DictionaryEntry ledgerSet = firstLedgerSet();
    ASSERT_FALSE(ledgerSet.code.isEmpty());
    const QStringList db = {QStringLiteral("--database"), database_};
    // --password takes no value on the command line; the password is the line given as input.
    ProgramRun r = run(QStringLiteral("kxbackoffice"),
                       QStringList {QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("clerk"),
                                    QStringLiteral("--name"), QStringLiteral("出纳"), QStringLiteral("--password")}
                           + db,
                       "s3cret\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // grant takes the ledger set's name, while the export below takes its code. The clerk gets the
    // first ledger set and no other, which the refusal at the end relies on.
    r = run(QStringLiteral("kxbackoffice"),
            QStringList {QStringLiteral("user"), QStringLiteral("grant"), QStringLiteral("clerk"), ledgerSet.text} + db);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    const QString out = dir_->filePath(QStringLiteral("clerk.xlsx"));
    QStringList args = {QStringLiteral("--user"), QStringLiteral("clerk")};
    args << exportArgs(ledgerSet.code, "2024-01-01", "2024-01-31", out);
    r = run(QStringLiteral("kxhost"), args, "s3cret\n");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(out));

    // The arguments are unchanged, so the password alone makes the difference. The file from the
    // successful run is still there, which is why only the exit code is checked.
    r = run(QStringLiteral("kxhost"), args, "wrong\n");
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();

    // A ledger set the clerk may not work on is not offered.
    const QString funds = allFunds();
    // The second entry of the joined codes, for instance 002 out of 001,002,003. It exists but was
    // not granted to the clerk.
    const QString other = funds.section(u',', 1, 1);
    ASSERT_FALSE(other.isEmpty());
    QStringList refused = {QStringLiteral("--user"), QStringLiteral("clerk")};
    refused << exportArgs(other, "2024-01-01", "2024-01-31", dir_->filePath(QStringLiteral("refused.xlsx")));
    r = run(QStringLiteral("kxhost"), refused, "s3cret\n");
    // The same code as for a ledger set that does not exist: to this user, the two cases look
    // alike.
    EXPECT_EQ(r.exitCode, 4) << r.err.toStdString();
}

TEST_F(HostBatch, ScreenshotOfTheGeneratedWindow)
{
    const QString png = dir_->filePath(QStringLiteral("window.png"));
    const ProgramRun r = run(QStringLiteral("kxhost"),
                             {QStringLiteral("--database"), database_, QStringLiteral("screenshot"),
                              QStringLiteral("--funds"), allFunds(), QStringLiteral("--from"),
                              QStringLiteral("2024-01-01"), QStringLiteral("--to"),
                              QStringLiteral("2024-01-31"), QStringLiteral("--out"), png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile f(png);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A PNG file starts with the byte 0x89 and the letters PNG. The escape ends before the P
    // because P is no hexadecimal digit.
    EXPECT_TRUE(f.read(8).startsWith("\x89PNG"));
}

// An unreadable file gives a marker text instead of nothing, so a comparison fails with a visible
// reason and cannot pass as an empty file.
static QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Replaces whatever the file held, so a test can write the same path again. A failed ASSERT leaves
// only this function: the test is marked as failed, but the caller carries on.
static void writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The settings file could not be rewritten (here: a file-size limit smaller than the INI,
// under which the export itself fits): the old file stays, the reason is told, and the run
// ends with the code of a file not written, though the export is there.
TEST_F(HostBatch, SettingsThatCannotBeSavedAreToldWithExitFive)
{
    const QString ini = dir_->filePath(QStringLiteral("large.ini"));
    // More than 100,000 bytes, nearly all of it one comment line. Rewriting the INI means writing
    // that line again, which goes past the limit of 65,536 bytes, while the workbook of one ledger
    // set and one month stays below it.
    const QByteArray before = "; " + QByteArray(100000, 'x') + "\n[CwExport]\nFundGroup_Sun=001\n";
    writeFileBytes(ini, before);
    const QString out = dir_->filePath(QStringLiteral("saved-settings.xlsx"));
    // prlimit sets the limit and then starts the program after the --, which inherits it. The
    // limit holds for each file by itself, not for the sum.
    QStringList args = {QStringLiteral("--fsize=65536"), QStringLiteral("--"), programPath(QStringLiteral("kxhost")), QStringLiteral("--ini"), ini};
    args << exportArgs(QStringLiteral("001"), "2024-01-01", "2024-01-31", out);
    const ProgramRun r = run(QStringLiteral("/usr/bin/prlimit"), args);
    EXPECT_EQ(r.exitCode, 5) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("设置未能保存：无法写入文件") + ini + QStringLiteral("：文件超过了允许的大小")))
        << r.err.toStdString();
    // Byte for byte the old file: the failed save must not have emptied or shortened it first.
    EXPECT_EQ(fileBytes(ini), before);
    EXPECT_EQ(readSheets(out).size(), 1) << "the export itself was written";
}

// A settings path that leads to a pipe is refused at once, not waited on, and left a pipe.
TEST_F(HostBatch, ASettingsPathToAPipeIsRefusedAtOnce)
{
    const QString pipe = dir_->filePath(QStringLiteral("pipe.ini"));
    // Opening a pipe for reading blocks until someone opens it for writing, and nobody does here.
    // A program that opened its settings without looking first would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QStringList args = {QStringLiteral("--ini"), pipe};
    args << exportArgs(allFunds(), "2024-01-01", "2024-01-31", dir_->filePath(QStringLiteral("pipe.xlsx")));
    // Waits 30 seconds instead of the usual 300, so a run that hangs on the pipe fails soon.
    const ProgramRun r = run(QStringLiteral("kxhost"), args, {}, {}, 30000);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("设置文件") + pipe + QStringLiteral("不是普通文件"))) << r.err.toStdString();
    struct stat st {};
    // lstat looks at the entry itself. A save that replaced the pipe with an ordinary file would
    // be caught here even though the run had reported its refusal.
    ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Database= in the INI: a relative file is the INI file's neighbour, wherever kxhost starts; a
// file that is not there is refused, and nothing is made in its place.
TEST_F(HostBatch, TheIniNamesItsDatabaseBesideItselfAndOnlyOneThatExists)
{
    // One folder holds the INI and the database, the other is where kxhost starts. Keeping them
    // apart shows against which of the two a relative name is resolved.
    QTemporaryDir settings, elsewhere;
    ASSERT_TRUE(QFile::copy(database_, settings.filePath(QStringLiteral("books.db"))));
    const QString ini = settings.filePath(QStringLiteral("kxhost.ini"));
    // Writes the INI anew with the given database name and exports from the other folder. The
    // arguments are spelled out because exportArgs would add --database, and the INI is to decide
    // here.
    const auto exportWith = [&](const char* database) {
        writeFileBytes(ini, QByteArray("[Backoffice]\nDatabase=") + database + "\n");
        QStringList args = {QStringLiteral("--ini"), ini};
        args << QStringLiteral("export") << QStringLiteral("--funds") << QStringLiteral("001") << QStringLiteral("--from")
             << QStringLiteral("2024-01-01") << QStringLiteral("--to") << QStringLiteral("2024-01-31") << QStringLiteral("--out")
             << elsewhere.filePath(QStringLiteral("out.xlsx"));
        return run(QStringLiteral("kxhost"), args, {}, elsewhere.path());
    };
    const ProgramRun found = exportWith("books.db");
    EXPECT_EQ(found.exitCode, 0) << found.err.toStdString();
    // One letter off from the file that exists: the run is refused with code 4 and names the full
    // path it looked for, beside the INI.
    const ProgramRun mistyped = exportWith("bookz.db");
    EXPECT_EQ(mistyped.exitCode, 4) << mistyped.err.toStdString();
    EXPECT_TRUE(mistyped.err.contains(QStringLiteral("后台数据库文件不存在：") + settings.filePath(QStringLiteral("bookz.db"))))
        << mistyped.err.toStdString();
    // SQLite makes a missing file when it opens one for writing, so both folders where the name
    // could have been resolved are checked for an empty database.
    EXPECT_FALSE(QFile::exists(settings.filePath(QStringLiteral("bookz.db"))));
    EXPECT_FALSE(QFile::exists(elsewhere.filePath(QStringLiteral("bookz.db"))));
    // And --database the same: only the embedded default is made on first use.
    const ProgramRun option = run(QStringLiteral("kxhost"), exportArgs(QStringLiteral("001"), "2024-01-01", "2024-01-31",
                                                                        elsewhere.filePath(QStringLiteral("o.xlsx")))
                                                                 .replaceInStrings(database_, elsewhere.filePath(QStringLiteral("typo.db"))));
    // The arguments are the usual ones with the database path swapped for one that does not exist;
    // --out lies in another folder, so the replacement leaves it alone.
    EXPECT_EQ(option.exitCode, 4) << option.err.toStdString();
    EXPECT_FALSE(QFile::exists(elsewhere.filePath(QStringLiteral("typo.db"))));
}

// An import that the file-size limit stops (the back office's log cannot grow) says so, in
// words, and ends as a back-office failure.
TEST_F(HostBatch, AnImportStoppedByASizeLimitSaysSo)
{
    // Works on a copy, because an import cut short must not put the shared back office at risk.
    // The first ledger set of the original is also the first of the copy.
    QTemporaryDir own;
    const QString database = own.filePath(QStringLiteral("backoffice.db"));
    ASSERT_TRUE(QFile::copy(database_, database));
    const ProgramRun before = mappingShow(database, firstLedgerSet().text);
    // The limit covers the files the back office writes during the import, the log among them.
    // Reading the mapping before and after runs without it.
    const ProgramRun r = run(QStringLiteral("/usr/bin/prlimit"), {QStringLiteral("--fsize=65536"), QStringLiteral("--"), programPath(QStringLiteral("kxhost")),
                                                                   QStringLiteral("--database"), database, QStringLiteral("import"), workbook_});
    EXPECT_EQ(r.exitCode, 4) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("后台数据库无法写入：文件超过了允许的大小"))) << r.err.toStdString();
    // The user gets the cause, a file too large, and not the general words for a failed commit.
    EXPECT_FALSE(r.err.contains(QStringLiteral("事务提交失败"))) << r.err.toStdString();
    // An import that fails halfway must leave the mapping as it was, with no part of the new one
    // stored.
    EXPECT_EQ(mappingShow(database, firstLedgerSet().text).out, before.out);
}

// The target account codes (kjkm) of the exported lines, in line order, as the file holds them.
QStringList exportedTargetCodes(const QJsonArray& sheets)
{
    QStringList codes;
    if (sheets.isEmpty())
        return codes;
    const QJsonArray rows = sheets.at(0).toArray();
    // Starts after the title and the header. A line without a code adds an empty string, so entry
    // i stays line i and two exports can be compared position by position.
    for (int i = 2; i < rows.size(); ++i)
        codes << rows.at(i).toArray().at(0).toArray().at(1).toString();
    return codes;
}

// Splitting at white space lets contains() compare whole words: 8100 does not match 81000000, as
// it would in a search through the text.
QStringList words(const QString& text) { return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts); }

// Follows one changed code through the whole chain: export, edit the workbook, import it, look at
// the stored mapping, export again. The two exports must differ in that code and nowhere else.
TEST_F(HostBatch, ImportedTargetCodeShowsInMappingAndNextExport)
{
    // A back office of its own: this test changes the stored mapping.
    QTemporaryDir own;
    ASSERT_TRUE(own.isValid());
    const QString database = own.filePath(QStringLiteral("backoffice.db"));
    const QString demoBook = own.filePath(QStringLiteral("对照表.xlsx"));
    const ProgramRun demo = run(QStringLiteral("kxbackoffice"),
                                {QStringLiteral("demo"), QStringLiteral("--database"), database,
                                 QStringLiteral("--workbook"), demoBook});
    ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    const backoffice::DictionaryEntry ledgerSet = firstLedgerSetOf(database);
    ASSERT_FALSE(ledgerSet.code.isEmpty());

    // Always the same ledger set and month from the test's own database, so the two exports differ
    // only through the import between them.
    const auto exportMonth = [&](const QString& out) {
        return run(QStringLiteral("kxhost"),
                   {QStringLiteral("--database"), database, QStringLiteral("export"), QStringLiteral("--funds"),
                    ledgerSet.code, QStringLiteral("--from"), QStringLiteral("2024-01-01"), QStringLiteral("--to"),
                    QStringLiteral("2024-01-31"), QStringLiteral("--out"), out});
    };
    const auto showMapping = [&] { return mappingShow(database, ledgerSet.text); };

    const QString beforeFile = own.filePath(QStringLiteral("before.xlsx"));
    const ProgramRun before = exportMonth(beforeFile);
    ASSERT_EQ(before.exitCode, 0) << before.err.toStdString();
    const QStringList beforeCodes = exportedTargetCodes(readSheets(beforeFile));
    ASSERT_FALSE(beforeCodes.isEmpty());
    QString oldCode;
    // Takes the first code that is not empty, since the export may begin with lines that have
    // none.
    for (const QString& c : beforeCodes)
        if (!c.isEmpty() && oldCode.isEmpty())
            oldCode = c;
    ASSERT_FALSE(oldCode.isEmpty()) << "the demo's first month maps its lines";
    // Swaps the first character for a 9, so 81000000 would become 91000000 with its length kept.
    // Should the old code already start with 9, both would be equal, and the assertion below that
    // the new code is not yet in the mapping stops the test.
    const QString newCode = QStringLiteral("9") + oldCode.mid(1);
    const ProgramRun mappingBefore = showMapping();
    ASSERT_EQ(mappingBefore.exitCode, 0) << mappingBefore.err.toStdString();
    ASSERT_TRUE(words(mappingBefore.out).contains(oldCode)) << mappingBefore.out.toStdString();
    ASSERT_FALSE(words(mappingBefore.out).contains(newCode)) << mappingBefore.out.toStdString();

    const QString changedBook = own.filePath(QStringLiteral("对照表-改.xlsx"));
    // The editor copies the demo workbook with the old code replaced on the sheet of this ledger
    // set, and prints a count.
    const ProgramRun edit = run(QStringLiteral("/usr/bin/python3"),
                                {QStringLiteral(KX_E2E_MAPPING_EDITOR), demoBook, changedBook, ledgerSet.text,
                                 oldCode, newCode});
    ASSERT_EQ(edit.exitCode, 0) << edit.err.toStdString();
    // A count of 0, or output that is no number, means the workbook was not changed, and the rest
    // of the test would then blame the import.
    ASSERT_GT(edit.out.trimmed().toInt(), 0) << "the workbook maps " << oldCode.toStdString();

    const ProgramRun import = run(QStringLiteral("kxhost"),
                                  {QStringLiteral("--database"), database, QStringLiteral("import"), changedBook});
    ASSERT_EQ(import.exitCode, 0) << import.err.toStdString();
    EXPECT_TRUE(import.err.contains(u'[' + ledgerSet.text + u']')) << import.err.toStdString();

    const ProgramRun mappingAfter = showMapping();
    ASSERT_EQ(mappingAfter.exitCode, 0) << mappingAfter.err.toStdString();
    EXPECT_TRUE(words(mappingAfter.out).contains(newCode)) << mappingAfter.out.toStdString();
    // The old code must be gone and not merely joined by the new one: an import replaces the
    // ledger set's mapping.
    EXPECT_FALSE(words(mappingAfter.out).contains(oldCode)) << mappingAfter.out.toStdString();

    const QString afterFile = own.filePath(QStringLiteral("after.xlsx"));
    const ProgramRun after = exportMonth(afterFile);
    ASSERT_EQ(after.exitCode, 0) << after.err.toStdString();
    const QStringList afterCodes = exportedTargetCodes(readSheets(afterFile));
    // Asserted because the loop below reads both lists at the same index.
    ASSERT_EQ(afterCodes.size(), beforeCodes.size());
    // Every line that carried the old code carries the new one; no other line changed.
    for (int i = 0; i < beforeCodes.size(); ++i)
        EXPECT_EQ(afterCodes.at(i), beforeCodes.at(i) == oldCode ? newCode : beforeCodes.at(i)) << i;
    EXPECT_FALSE(afterCodes.contains(oldCode));
}

TEST_F(HostBatch, ImportRefusedByTheBackOfficeStopsWithExitFour)
{
    const backoffice::DictionaryEntry ledgerSet = firstLedgerSet();
    ASSERT_FALSE(ledgerSet.text.isEmpty());
    // Runs on the shared back office: the import is meant to be refused, and the comparison at the
    // end proves that the mapping is unchanged.
    const auto showMapping = [&] { return mappingShow(database_, ledgerSet.text); };
    const ProgramRun mappingBefore = showMapping();
    ASSERT_EQ(mappingBefore.exitCode, 0) << mappingBefore.err.toStdString();

    // One worksheet named after the ledger set, mapping one account code twice: the back office
    // refuses the whole worksheet.
    const QString csv = dir_->filePath(ledgerSet.text + QStringLiteral(".csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Account 1002 stands in rows 6 and 7 with two different target codes, 81000000 and 82000000.
    // Neither may win.
    f.write(QStringLiteral("科目对照表\n账套\n名称\n说明\n科目代码,T1,T2,T3,Sun科目代码,T4,T5,T6,T8\n"
                           "1002,001,D01,BS,81000000,,P10,,KX\n"
                           "1002,001,D01,BS,82000000,,P10,,KX\n")
                .toUtf8());
    f.close();
    const ProgramRun r =
        run(QStringLiteral("kxhost"), {QStringLiteral("--database"), database_, QStringLiteral("import"), csv});
    EXPECT_EQ(r.exitCode, 4) << r.err.toStdString();
    // Shows that the worksheet was matched to its ledger set and its import begun, so the refusal
    // concerns the contents and not the name.
    EXPECT_TRUE(r.err.contains(QStringLiteral("导入[") + ledgerSet.text + QStringLiteral("]账套对照数据开始")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("导入对照数据: "))) << r.err.toStdString();
    // Left at once: no final message.
    EXPECT_FALSE(r.err.contains(QStringLiteral("以下账套导入对照数据成功"))) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("导入完成"))) << r.out.toStdString();

    const ProgramRun mappingAfter = showMapping();
    ASSERT_EQ(mappingAfter.exitCode, 0) << mappingAfter.err.toStdString();
    // Not even the first of the two rows may have been stored: the printed mapping is the same as
    // before.
    EXPECT_EQ(mappingAfter.out, mappingBefore.out);
}

} // namespace
