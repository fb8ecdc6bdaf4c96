// kxbackoffice mapping template on a SQLite file and on the PostgreSQL server the tests start:
// the workbook read back by openpyxl, filled in and imported by kxhost import, written with the
// current mapping and imported back unchanged (also after LibreOffice saved it), and on
// PostgreSQL only the ledger sets the server shows the role.
#include "BackOfficeFixture.h"

#include "backoffice/mapping/MappingStore.h"
#include "backoffice/users/LedgerSetStore.h"
#include "backoffice/users/UserStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

// Runs the command-line programs as child processes and judges them by exit code, output, the
// workbooks they leave and the rows the store then holds. A test usually writes a workbook with
// writeTemplate(), has a Python script read or fill it, hands it to import() and reads the result
// back through MappingStore. The rowsOf() overloads bring database rows and the script's JSON rows
// to the same text form, so that both can be compared directly. GetParam() picks the engine, and
// with it the arguments and the ini file the programs get. The environment variable KX_BIN_DIR
// must name the directory of the programs.
QT_BEGIN_NAMESPACE
// Failures name the texts, not their bytes.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
// PrintTo has to stand in the namespace of QString, because GoogleTest finds it by
// argument-dependent lookup. The two macros open and close a namespace only where Qt itself was
// built inside one.
QT_END_NAMESPACE

namespace kx::backoffice::test {
namespace {

// A code of -1 means there is no exit code: the program did not start, was killed after the time
// limit or crashed. In the first two cases err holds a text made here instead of the program's
// own.
struct ProgramRun {
    int code = -1;
    QString out;
    QString err;
};

// Gives the program ten seconds to start and five minutes to finish. Standard output is returned
// with its line ends, so tests compare it to the last newline; standard error is trimmed, so an
// expected message is written without one.
ProgramRun runProgram(const QString& program, const QStringList& args, const QByteArray& input = {},
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    // Has to come before start(): a running process no longer takes a new environment.
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return {-1, {}, QStringLiteral("%1 did not start").arg(program)};
    // The input is written whole and the channel then closed, so a program that reads standard
    // input to its end sees that end and does not wait until the time limit.
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(300000)) {
        p.kill();
        // kill() only asks for the end; waiting here lets the process be gone before the QProcess
        // object is destroyed.
        p.waitForFinished();
        return {-1, {}, QStringLiteral("%1 still running: killed").arg(program)};
    }
    // exitCode() means something only after a normal exit, so a crash becomes -1 and cannot pass
    // for one of the codes the tests expect.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError()).trimmed()};
}

// value() gives an empty string for a cell that is not there, so a row may stop after its last
// filled cell: {"3001", {}, {}, {}, "03001"} sets kxCode and sunCode and leaves all of t empty.
// The Sun code is the fifth column, between t[2] and t[3], so the index into t is not the column
// number.
MappingEntry entry(const QStringList& cells) // in the workbook's column order
{
    MappingEntry e;
    e.kxCode = cells.value(0);
    e.t[0] = cells.value(1);
    e.t[1] = cells.value(2);
    e.t[2] = cells.value(3);
    e.sunCode = cells.value(4);
    e.t[3] = cells.value(5);
    e.t[4] = cells.value(6);
    e.t[5] = cells.value(7);
    e.t[6] = cells.value(8);
    return e;
}

// The reverse of entry(), and it must keep the same column order. It gives nine cells however many
// are empty, so an entry with only the two codes 3001 and 0003001 reads "3001||||0003001||||" once
// joined.
QStringList cellsOf(const MappingEntry& e)
{
    return {e.kxCode, e.t[0], e.t[1], e.t[2], e.sunCode, e.t[3], e.t[4], e.t[5], e.t[6]};
}

// Rows as text, one line a row, cells joined by "|", in kxCode order as the store gives them.
QStringList rowsOf(const std::vector<MappingEntry>& entries)
{
    QStringList rows;
    for (const MappingEntry& e : entries)
        rows << cellsOf(e).join(u'|');
    return rows;
}

// toString() turns a cell that is not a JSON string into an empty text. A code that reached the
// reader as a number is therefore missing from the row and shows as a difference from the stored
// one. Rows are joined as long as they come, so they match the store's rows only with nine cells.
QStringList rowsOf(const QJsonArray& data)
{
    QStringList rows;
    for (const QJsonValue& row : data) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells << cell.toString();
        rows << cells.join(u'|');
    }
    return rows;
}

// Adds the calls of the programs to the seeded fixture. The tests rely on its ledger sets 001 甲基金
// (fund1) and 002 乙公司 (fund2), and on its users alice and bob.
class MappingTemplate : public SeededBackOfficeTest {
protected:
    QString file(const QString& name) const { return dir_.filePath(name); }

    // kxbackoffice as the administrator, or on PostgreSQL logged in as role (its password from
    // the environment, as libpq takes it).
    ProgramRun tool(QStringList args, const QString& role = {}, const QString& password = {})
    {
        // The child gets a copy of the tests' environment, so a password put in for one call does
        // not reach the next. On SQLite role and password have no effect, since the database is
        // just a file path.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (GetParam() == Engine::SQLite) {
            args << QStringLiteral("--database") << settings().sqlitePath;
        } else {
            // The role is appended to the connection string as a further keyword, for instance "
            // user=bob"; the leading blank separates it from the keyword before.
            args << QStringLiteral("--connection")
                 << settings().connectionString + (role.isEmpty() ? QString() : QStringLiteral(" user=") + role);
            if (!password.isEmpty())
                env.insert(QStringLiteral("PGPASSWORD"), password);
        }
        return runProgram(QDir(qEnvironmentVariable("KX_BIN_DIR")).filePath(QStringLiteral("kxbackoffice")), args, {}, env);
    }
    // The name is passed on as given, without an extension added here, so a test can see what the
    // tool itself does with a name like "one". The options in more follow the path.
    ProgramRun writeTemplate(const QString& name, const QStringList& more = {}, const QString& role = {}, const QString& password = {})
    {
        return tool(QStringList {QStringLiteral("mapping"), QStringLiteral("template"), file(name)} + more, role, password);
    }

    // kxhost import as alice, who works on both ledger sets; the password on standard input.
    ProgramRun import(const QString& workbook)
    {
        // The ini file is written anew for each call and points kxhost at the same database the
        // test looks into through db().
        const QString ini = file(QStringLiteral("kxhost.ini"));
        QFile f(ini);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns a ProgramRun.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write((GetParam() == Engine::SQLite ? QStringLiteral("[Backoffice]\nDatabase=%1\n").arg(settings().sqlitePath)
                                              : QStringLiteral("[Backoffice]\nConnection=%1\n").arg(settings().connectionString))
                    .toUtf8());
        // Closing flushes the text to the disk; kxhost starts right after and would otherwise find
        // an empty or partial ini file.
        f.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both directories lie in the test's own folder, so settings and data of the account
        // running the tests are neither read nor changed.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), file(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), file(QStringLiteral("data")));
        return runProgram(QDir(qEnvironmentVariable("KX_BIN_DIR")).filePath(QStringLiteral("kxhost")),
                          {QStringLiteral("--ini"), ini, QStringLiteral("--user"), QStringLiteral("alice"), QStringLiteral("import"), workbook},
                          "secret-1\n", env);
    }

    // KX_TEMPLATE_SCRIPT is a string literal set by the build. The first argument chooses what the
    // script does, layout or fill.
    static ProgramRun python(const QStringList& args)
    {
        return runProgram(QStringLiteral("/usr/bin/python3"), QStringList {QStringLiteral(KX_TEMPLATE_SCRIPT)} + args);
    }
    // The workbook's worksheets as openpyxl reads them.
    QJsonArray layout(const QString& workbook)
    {
        // A failed script is reported here without ending the test. Output that is no JSON then
        // gives an empty array, which the callers notice by its sheet names or its size.
        const ProgramRun r = python({QStringLiteral("layout"), workbook});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out.toUtf8()).array();
    }
    static QStringList sheetNames(const QJsonArray& sheets)
    {
        QStringList names;
        for (const QJsonValue& s : sheets)
            names << s[QLatin1String("name")].toString();
        return names;
    }
};

// Checks the empty template through a reader that shares no code with the writer, so a mistake
// made alike in the project's writing and reading would still show.
TEST_P(MappingTemplate, LayoutAsAnIndependentReaderSeesIt)
{
    // Added last, listed first: the sheets come in code order.
    LedgerSetStore(db()).add(QStringLiteral("000"), QStringLiteral("丙基金"), QStringLiteral("CNY"), LedgerKind::Fund);
    const ProgramRun r = writeTemplate(QStringLiteral("模板.xlsx"));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The tool's message lists the sheets in the order they have in the workbook, with the full
    // path of the file before them.
    EXPECT_EQ(r.out, QStringLiteral("已写入科目对照模板：%1\n工作表：[丙基金]，[甲基金]，[乙公司]\n").arg(file(QStringLiteral("模板.xlsx"))));

    const QJsonArray sheets = layout(file(QStringLiteral("模板.xlsx")));
    ASSERT_EQ(sheetNames(sheets), (QStringList {QStringLiteral("丙基金"), QStringLiteral("甲基金"), QStringLiteral("乙公司")}))
        << "named as the import looks them up, in code order";
    // codes[i] belongs to sheets[i]; this holds only because the assertion above has already fixed
    // the order of the sheets.
    const char* const codes[] = {"000", "001", "002"};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject s = sheets[i].toObject();
        const QJsonArray heading = s[QLatin1String("heading")].toArray();
        // Fatal, since the checks below index into the heading rows. The five rows take up rows 1
        // to 5 of the sheet, which is why data starts in row 6 and the panes are frozen at A6.
        ASSERT_EQ(heading.size(), 5);
        EXPECT_EQ(heading[0][0].toString(), QStringLiteral("科目对照表"));
        EXPECT_EQ(heading[1][0].toString(), QStringLiteral("账套代码：") + QLatin1String(codes[i]));
        EXPECT_EQ(heading[2][0].toString(), QStringLiteral("账套名称：") + s[QLatin1String("name")].toString());
        // The titles are the fifth heading row. The braces make a table of that one row, so that
        // rowsOf() can join its nine cells; the last column, t[6] in an entry, is titled T8.
        EXPECT_EQ(rowsOf(QJsonArray {heading[4]}), QStringList {QStringLiteral("科目代码|T1|T2|T3|Sun科目代码|T4|T5|T6|T8")});
        // "@" is the number format for text. Without it a spreadsheet program would turn a typed
        // 001 into the number 1.
        for (const QJsonValue& format : s[QLatin1String("columnFormats")].toArray())
            EXPECT_EQ(format.toString(), QStringLiteral("@")) << "every code column is text";
        EXPECT_EQ(s[QLatin1String("freeze")].toString(), QStringLiteral("A6")) << "the headings stay in view";
        EXPECT_TRUE(s[QLatin1String("data")].toArray().isEmpty()) << "row 6 on is empty";
        EXPECT_FALSE(s[QLatin1String("beyondNine")].toBool());
    }

    // Only the ledger sets asked for, each once, in the order asked.
    ASSERT_EQ(writeTemplate(QStringLiteral("one"), {QStringLiteral("--ledger"), QStringLiteral("乙公司"), QStringLiteral("--ledger"), QStringLiteral("002")}).code, 0);
    // 乙公司 and 002 are the name and the code of the same ledger set, so the two options give one
    // sheet.
    EXPECT_EQ(sheetNames(layout(file(QStringLiteral("one.xlsx")))), QStringList {QStringLiteral("乙公司")}) << "no extension: .xlsx";
    // 002 is asked for before 001, against the code order, which tells the order asked from the
    // default order.
    ASSERT_EQ(writeTemplate(QStringLiteral("two.xlsx"), {QStringLiteral("--ledger"), QStringLiteral("002"), QStringLiteral("--ledger"), QStringLiteral("001")}).code, 0);
    EXPECT_EQ(sheetNames(layout(file(QStringLiteral("two.xlsx")))), (QStringList {QStringLiteral("乙公司"), QStringLiteral("甲基金")}));
}

// Fills the template by script and compares the store with what was typed. Only the sheet of 001
// gets rows, so the empty sheet of 002 is tested in the same import.
TEST_P(MappingTemplate, AFilledInTemplateImportsExactlyItsRows)
{
    ASSERT_EQ(writeTemplate(QStringLiteral("模板.xlsx")).code, 0);
    // As an accountant types them: leading zeros, Chinese, characters XML escapes; a row with
    // an empty first cell and one of blanks only are no mapping rows.
    const QJsonObject typed {{QStringLiteral("甲基金"),
                              QJsonArray {QJsonArray {"1002", "001", "D01", "BS", "0081000000", "", "P10", "", "KX"},
                                          QJsonArray {"", "skipped", "", "", "9999"},
                                          QJsonArray {"100201", "", "", "", "甲&<>\"'乙", "T4", "T5", "T6", "T8"},
                                          QJsonArray {"  ", "", "", "", "8888"},
                                          QJsonArray {"3001", "", "", "", "0003001"}}}};
    const QString rows = file(QStringLiteral("rows.json"));
    QFile f(rows);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(typed).toJson());
    // The script reads the file next, so it has to be closed and complete by now.
    f.close();
    const QString filled = file(QStringLiteral("填好的.xlsx"));
    const ProgramRun made = python({QStringLiteral("fill"), file(QStringLiteral("模板.xlsx")), filled, rows});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();

    const ProgramRun r = import(filled);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Only the start is compared, as the program may print more after it. An empty sheet is named
    // as not imported but does not make the import fail: the exit code is still 0.
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("以下账套导入对照数据成功：\n[甲基金]\n以下工作表没有对照数据，未导入：\n[乙公司]\n"))) << r.out.toStdString();
    // Of the five typed rows three are stored. The rows with Sun codes 9999 and 8888 are missing,
    // because a first cell that is empty or blank makes the row no mapping row. The short row of
    // 3001 is filled up with empty cells to nine.
    EXPECT_EQ(rowsOf(MappingStore(db()).entries(fund1)),
              (QStringList {QStringLiteral("1002|001|D01|BS|0081000000||P10||KX"),
                            QStringLiteral("100201||||甲&<>\"'乙|T4|T5|T6|T8"),
                            QStringLiteral("3001||||0003001||||")}));
    // The empty sheet of 002 must not add anything to that ledger set.
    EXPECT_TRUE(MappingStore(db()).entries(fund2).empty());
}

// Codes typed into the template in a spreadsheet program stay text: 001 does not become 1.
TEST_P(MappingTemplate, CodesTypedInASpreadsheetProgramKeepTheirLeadingZeros)
{
    ASSERT_EQ(writeTemplate(QStringLiteral("模板.xlsx"), {QStringLiteral("--ledger"), QStringLiteral("001")}).code, 0);
    const QString typed = file(QStringLiteral("甲基金.xlsx"));
    // The script takes the template, the file to save, a profile directory and then one
    // sheet!cell=text for each cell to type. 1E5 is among them because a cell without the text
    // format would take it as the number 100000, and 0100 because it would become 100.
    const ProgramRun r = runProgram(QStringLiteral("/usr/bin/python3"),
                                    {QStringLiteral(KX_TYPING_SCRIPT), file(QStringLiteral("模板.xlsx")), typed, file(QStringLiteral("calc-profile")),
                                     QStringLiteral("甲基金!A6=1002"), QStringLiteral("甲基金!B6=001"), QStringLiteral("甲基金!E6=0010020000"),
                                     QStringLiteral("甲基金!I6=08"), QStringLiteral("甲基金!A7=0100"), QStringLiteral("甲基金!E7=1E5")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const ProgramRun imported = import(typed);
    ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
    // 0100 was typed in row 7, below 1002, but comes first here, since the store gives its rows in
    // the order of kxCode.
    EXPECT_EQ(rowsOf(MappingStore(db()).entries(fund1)),
              (QStringList {QStringLiteral("0100||||1E5||||"), QStringLiteral("1002|001|||0010020000||||08")}));
}

// Sends two mappings out and back twice, first straight from the tool and then through
// LibreOffice. Both times the stored rows have to be the same as before.
TEST_P(MappingTemplate, TheCurrentMappingGoesOutAndComesBackUnchanged)
{
    // Texts a workbook must carry as they are: leading zeros, an escape-like run, a tab and a
    // line break inside a text, the longest code.
    const std::vector<MappingEntry> mapping1 = {
        entry({QStringLiteral("1002"), QStringLiteral("001"), QStringLiteral("D01"), QStringLiteral("BS"), QStringLiteral("0010020000"),
               {}, QStringLiteral("P10"), {}, QStringLiteral("KX")}),
        entry({QStringLiteral("100201"), {}, {}, {}, QStringLiteral("_x0041_"), QStringLiteral("a\tb"), QStringLiteral("第一行\n第二行")}),
        entry({QStringLiteral("6605"), QString(40, u'9'), {}, {}, QStringLiteral("甲&<>\"'乙"), {}, {}, {}, QStringLiteral("_X")}),
    };
    const std::vector<MappingEntry> mapping2 = {entry({QStringLiteral("3001"), {}, {}, {}, QStringLiteral("03001")})};
    // Each replace() also keeps the mapping it replaces as a version, so both ledger sets now have
    // version 1, the empty mapping. The diff further down counts on this.
    MappingStore(db()).replace(fund1, mapping1);
    MappingStore(db()).replace(fund2, mapping2);
    // Read from the store before the export, so that later comparisons are between stored rows and
    // not with the entries as built above.
    const QStringList before1 = rowsOf(MappingStore(db()).entries(fund1)), before2 = rowsOf(MappingStore(db()).entries(fund2));

    const ProgramRun r = writeTemplate(QStringLiteral("当前.xlsx"), {QStringLiteral("--filled")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("已写入科目对照工作簿（当前对照）："))) << r.out.toStdString();
    const QJsonArray sheets = layout(file(QStringLiteral("当前.xlsx")));
    // Fatal, because sheets[0] and sheets[1] are read below as the sheets of 001 and 002.
    ASSERT_EQ(sheets.size(), 2);
    // openpyxl leaves the escapes of inline texts as written ("_x005F_x0041_"), which the
    // import and LibreOffice read as the format says; it reads every other row as stored.
    QStringList plain1 = before1;
    // The search is case-sensitive: it drops the row of 100201 with _x0041_ and keeps the row of
    // 6605, whose last cell is _X.
    plain1.removeIf([](const QString& row) { return row.contains(QLatin1String("_x")); });
    QStringList read1 = rowsOf(sheets[0][QLatin1String("data")].toArray());
    read1.removeIf([](const QString& row) { return row.contains(QLatin1String("_x")); });
    EXPECT_EQ(read1, plain1) << "openpyxl reads the stored rows";
    // Two of the three rows must be left, 1002 and 6605. Without this count two lists emptied by
    // the filter would also be equal.
    EXPECT_EQ(read1.size(), 2);
    EXPECT_EQ(rowsOf(sheets[1][QLatin1String("data")].toArray()), before2);

    ProgramRun imported = import(file(QStringLiteral("当前.xlsx")));
    ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
    EXPECT_TRUE(imported.out.startsWith(QStringLiteral("以下账套导入对照数据成功：\n[甲基金]，[乙公司]\n"))) << imported.out.toStdString();
    // An import that succeeds is not enough: the rows are compared again, including the one with
    // _x0041_, which was left out of the openpyxl comparison. Read as an escape, that text would
    // have become the letter A.
    EXPECT_EQ(rowsOf(MappingStore(db()).entries(fund1)), before1);
    EXPECT_EQ(rowsOf(MappingStore(db()).entries(fund2)), before2);
    const ProgramRun diff = tool({QStringLiteral("mapping"), QStringLiteral("diff"), QStringLiteral("--ledger"), QStringLiteral("001")});
    // The import has kept the mapping from before it as version 2, so no difference between
    // version 2 and the current one means the import changed nothing.
    EXPECT_EQ(diff.out, QStringLiteral("账套[001 甲基金]的科目对照：版本2 → 当前：没有差别\n")) << diff.err.toStdString();

    // Opened and saved again by a spreadsheet program, the workbook still carries the same rows.
    const QString profile = QStringLiteral("file://") + file(QStringLiteral("libreoffice-profile"));
    // soffice keeps the file name when it converts, so the result needs a directory of its own or
    // it would meet the workbook it is made from.
    const QString resaved = file(QStringLiteral("resaved"));
    // The separate profile lets soffice run beside an instance already open and keeps personal
    // settings out of the conversion.
    const ProgramRun converted = runProgram(QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                                                                 QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                                                                 QStringLiteral("xlsx:Calc MS Excel 2007 XML"), QStringLiteral("--outdir"), resaved,
                                                                 file(QStringLiteral("当前.xlsx"))});
    ASSERT_EQ(converted.code, 0) << converted.err.toStdString();
    imported = import(QDir(resaved).filePath(QStringLiteral("当前.xlsx")));
    ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
    EXPECT_EQ(rowsOf(MappingStore(db()).entries(fund1)), before1);
    EXPECT_EQ(rowsOf(MappingStore(db()).entries(fund2)), before2);
}

// Shows that on PostgreSQL the role decides which sheets are written, and that a refusal leaves no
// file.
TEST_P(MappingTemplate, ARoleGetsTheLedgerSetsTheBackOfficeShowsIt)
{
    // Both ledger sets map the same code 1002 but to different Sun codes, so a row from the wrong
    // ledger set would be seen at once.
    MappingStore(db()).replace(fund1, {entry({QStringLiteral("1002"), {}, {}, {}, QStringLiteral("S1")})});
    MappingStore(db()).replace(fund2, {entry({QStringLiteral("1002"), {}, {}, {}, QStringLiteral("S2")})});
    if (GetParam() == Engine::SQLite) {
        // The file's user reads all of it, as for every other read of the tool.
        ASSERT_EQ(writeTemplate(QStringLiteral("all.xlsx"), {QStringLiteral("--filled")}).code, 0);
        EXPECT_EQ(sheetNames(layout(file(QStringLiteral("all.xlsx")))), (QStringList {QStringLiteral("甲基金"), QStringLiteral("乙公司")}));
        return;
    }
    // bob works on 001 only: the server's row rules hide 002 from him.
    ProgramRun r = writeTemplate(QStringLiteral("bob.xlsx"), {QStringLiteral("--filled")}, QStringLiteral("bob"), QStringLiteral("secret-2"));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonArray sheets = layout(file(QStringLiteral("bob.xlsx")));
    EXPECT_EQ(sheetNames(sheets), QStringList {QStringLiteral("甲基金")});
    // S1 is the row of 001; the S2 of the hidden ledger set must not appear.
    EXPECT_EQ(rowsOf(sheets[0][QLatin1String("data")].toArray()), QStringList {QStringLiteral("1002||||S1||||")});

    r = writeTemplate(QStringLiteral("bob2.xlsx"), {QStringLiteral("--ledger"), QStringLiteral("002")}, QStringLiteral("bob"), QStringLiteral("secret-2"));
    // To bob a hidden ledger set looks like one that does not exist: the message is the same as
    // for a code never added.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, QStringLiteral("账套[002]不存在"));
    // Each call in this test writes to a name of its own, so the workbook of an earlier successful
    // call cannot be taken for output of the refused one.
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("bob2.xlsx"))));

    // Without his one right bob sees no ledger set at all.
    UserStore(db()).revoke(QStringLiteral("bob"), fund1);
    // The tool is a new process with a new connection each time, so the revoked right counts from
    // this call on.
    r = writeTemplate(QStringLiteral("bob3.xlsx"), {}, QStringLiteral("bob"), QStringLiteral("secret-2"));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, QStringLiteral("当前用户没有可以操作的账套：请管理员授予账套权限"));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("bob3.xlsx"))));
}

// Each ledger set added here has a name that breaks one rule for worksheet names. 004 and 005
// could each be a sheet alone and clash only together.
TEST_P(MappingTemplate, WhatCannotBeAWorksheetIsRefusedAndNothingWritten)
{
    LedgerSetStore ledgers(db());
    ledgers.add(QStringLiteral("003"), QStringLiteral("基金/专户"), QStringLiteral("CNY"), LedgerKind::Fund);
    ledgers.add(QStringLiteral("004"), QStringLiteral("Alpha"), QStringLiteral("CNY"), LedgerKind::Fund);
    ledgers.add(QStringLiteral("005"), QStringLiteral("ALPHA"), QStringLiteral("CNY"), LedgerKind::Fund);
    // 32 characters, one more than the 31 a worksheet name may have.
    ledgers.add(QStringLiteral("006"), QString(32, u'长'), QStringLiteral("CNY"), LedgerKind::Fund);
    ledgers.add(QStringLiteral("007"), QStringLiteral("'引号'"), QStringLiteral("CNY"), LedgerKind::Fund);
    // Written in lower case on purpose: the reserved name History is refused in whatever case it
    // comes.
    ledgers.add(QStringLiteral("008"), QStringLiteral("history"), QStringLiteral("CNY"), LedgerKind::Fund);
    // Empty args mean all ledger sets. The refusal then names 003, the first in code order whose
    // name is not allowed, although others would fail as well.
    struct Case {
        QStringList args;
        int code;
        QString err;
    } cases[] = {
        {{QStringLiteral("--ledger"), QStringLiteral("003")}, 1, QStringLiteral("账套[003 基金/专户]的名称不能用作工作表名称：含有字符“/”（工作表名称不能含 [ ] : * ? / \\）")},
        {{QStringLiteral("--ledger"), QStringLiteral("004"), QStringLiteral("--ledger"), QStringLiteral("005")}, 1,
         QStringLiteral("账套[004 Alpha]和账套[005 ALPHA]的名称只有大小写不同，不能是同一工作簿的两个工作表")},
        {{QStringLiteral("--ledger"), QStringLiteral("006")}, 1, QStringLiteral("账套[006 %1]的名称不能用作工作表名称：超过31个字符").arg(QString(32, u'长'))},
        {{QStringLiteral("--ledger"), QStringLiteral("007")}, 1, QStringLiteral("账套[007 '引号']的名称不能用作工作表名称：以单引号开头或结尾")},
        {{QStringLiteral("--ledger"), QStringLiteral("008")}, 1, QStringLiteral("账套[008 history]的名称不能用作工作表名称：History是电子表格程序保留的工作表名称")},
        {{}, 1, QStringLiteral("账套[003 基金/专户]的名称不能用作工作表名称：含有字符“/”（工作表名称不能含 [ ] : * ? / \\）")},
        {{QStringLiteral("--ledger"), QStringLiteral("009")}, 1, QStringLiteral("账套[009]不存在")},
    };
    for (const Case& c : cases) {
        // Removed before each case, so that a file found afterwards can only come from this case.
        QFile::remove(file(QStringLiteral("x.xlsx")));
        const ProgramRun r = writeTemplate(QStringLiteral("x.xlsx"), c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(r.err, c.err) << c.args.join(u' ').toStdString();
        EXPECT_FALSE(QFile::exists(file(QStringLiteral("x.xlsx")))) << c.args.join(u' ').toStdString();
    }
    // A workbook of another kind is wrong usage.
    const ProgramRun r = writeTemplate(QStringLiteral("x.xls"), {QStringLiteral("--ledger"), QStringLiteral("001")});
    // Code 2 stands for a wrong command line, while the refusals above, which depend on what the
    // database holds, give 1.
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, QStringLiteral("科目对照模板只能写成.xlsx工作簿：%1").arg(file(QStringLiteral("x.xls"))));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("x.xls"))));
}

// Tests written with TEST_P run only once their suite is instantiated with parameters; these are
// the engines GetParam() returns.
KX_BACKOFFICE_ENGINES(MappingTemplate);

} // namespace
} // namespace kx::backoffice::test
