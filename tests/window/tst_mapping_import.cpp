// "导入" on the real export window: workbooks made by the libraries users' programs write
// them with, the real automation server and readers, a stand-in back-office session behind
// the real gateway, and the message box and wait window answered by recording seams.
#include "ImportSession.h"

#include "kxExportToSun/window/FrmExpVouchersToSun.h"
#include "kxExportToSun/window/MappingImport.h"
#include "packages/kxLib/IniFile.h"
#include "packages/kxLib/MsgBox.h"
#include "packages/kxmoLib/BackOfficeConnection.h"
#include "packages/kxmoLib/WaitForm.h"
#include "platform/automation/OleServer.h"
#include "platform/automation/SpreadsheetServer.h"
#include "platform/components/TApplication.h"
#include "platform/spreadsheet/writers/SheetWriter.h"
#include "platform/widgets/Screen.h"
#include "platform/widgets/TFilenameEdit.h"
#include "platform/widgets/TGlyphButton.h"
#include "tests/automation/OleFaultInjection.h"
#include "tests/spreadsheet/TestWorkbooks.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>
#include <set>

using namespace kx;
using namespace kx::testing;

namespace {

// One message box as the handler saw it. The two bools are snapshots taken when the box came up,
// so a case can check the order of box, wait window and quitting after the import is over.
struct Box {
    QString text;
    QString caption;
    int flags;
    bool waitShown; // the wait window was up
    bool quitBefore; // the spreadsheet application had been quit
};

// The parts of the final message, joined without separators: this heading, the imported names or
// NothingImported, then the two skip headings where they apply. The skip headings bring their own
// line break in front, so nothing may be added between list and heading.
const QString FinalHeading = QStringLiteral("以下账套导入对照数据成功：\n\r");
const QString NothingImported = QStringLiteral("（无）");
const QString NoLedgerSetHeading = QStringLiteral("\n\r以下工作表没有对应的账套，未导入：\n\r");
const QString NoRowsHeading = QStringLiteral("\n\r以下工作表没有对照数据，未导入：\n\r");

// The text that stands in a given row and column of a test worksheet. Row and column are both in
// it, so a value from the wrong cell shows up in the comparison: row 6 gives T1_6 in column 2, S6
// in column 5 and T8_6 in column 9. Column must lie in 0..9, as the table is not range-checked.
QString cellOf(int row, int column)
{
    // Indexed by the worksheet's column number; the two empty entries stand for columns 0 and 1,
    // so no offset is needed.
    static const char* prefixes[] = {"", "", "T1_", "T2_", "T3_", "S", "T4_", "T5_", "T6_", "T8_"};
    return QString::fromLatin1(prefixes[column]) + QString::number(row);
}

// A mapping worksheet: headings in rows headingFrom..5, mapping rows from 6 to lastRow.
SheetSpec mappingSheet(const QString& name, int lastRow = 105, int headingFrom = 1)
{
    SheetSpec s {name, {}};
    // Headings fill column 1 only. With headingFrom 3, rows 1 and 2 get no cell at all, which
    // moves the start of the used range.
    for (int r = headingFrom; r <= 5; ++r)
        s.cells.push_back({r, 1, QStringLiteral("标题%1").arg(r)});
    for (int r = 6; r <= lastRow; ++r) {
        // The code follows from the row: 1006 in row 6, 1105 in row 105. A gap or a shift in the
        // imported rows is therefore visible in the request.
        s.cells.push_back({r, 1, QString::number(1000 + r)});
        for (int c = 2; c <= 9; ++c)
            s.cells.push_back({r, c, cellOf(r, c)});
    }
    return s;
}

// One expected Item element; v holds nine values in column order, with the Sun code fifth. The
// values go in as they stand, so a case with special characters has to pass them already escaped.
// All nine are replaced in one arg call, so a percent sign in a value is not taken for a
// placeholder.
QString item(const QStringList& v)
{
    return QStringLiteral("<Item kxCode=\"%1\" T1=\"%2\" T2=\"%3\" T3=\"%4\" sunCode=\"%5\" T4=\"%6\" T5=\"%7\" T6=\"%8\" T8=\"%9\"/>")
        .arg(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

// The counterpart of mappingSheet: the items expected for its rows 6 to lastRow, without gaps.
// mappingItems(8) gives three items, with the codes 1006, 1007 and 1008. Both must change
// together.
QString mappingItems(int lastRow)
{
    QString items;
    for (int r = 6; r <= lastRow; ++r) {
        QStringList v {QString::number(1000 + r)};
        for (int c = 2; c <= 9; ++c)
            v << cellOf(r, c);
        items += item(v);
    }
    return items;
}

// The whole expected request. It is compared as text, so the blanks around the equals sign and
// before the bracket count. The id is filled in before the items are appended, which keeps percent
// signs in the items out of the replacement. The id must come escaped.
QString importRequest(const QString& id, const QString& items)
{
    return QStringLiteral("<Param fZtbh = \"%1\" >").arg(id) + items + QStringLiteral("</Param>");
}

} // namespace

// Each case writes a workbook into the scratch folder, opens a window on it, presses the import
// button and then checks the records: calls to the session, wait window events, message boxes and
// automation calls. QtTest runs all cases on one object, with init and cleanup around each case
// and each data row.
class MappingImportTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void noPathNamed();
    void headingsAndDataToRow105_data();
    void headingsAndDataToRow105();
    void usedRangeStartingInRow3();
    void rowsAcrossReadingBlocks();
    void whichRowsTakePartAndWhatIsSent();
    void unknownWorksheetsSkippedAndSuccessListInSheetOrder();
    void noWorksheetImported();
    void skippedWorksheets_data();
    void skippedWorksheets();
    void quotesAndAmpersandsAreEscaped();
    void workbookCannotBeOpened_data();
    void workbookCannotBeOpened();
    void getFundIdFails();
    void getFundIdFailsWithoutText();
    void importFails_data();
    void importFails();
    void automationFailsInTheSecondWorksheet();
    void otherFormats_data();
    void otherFormats();
    void controlCharacterInACellIsNamed();

private:
    std::unique_ptr<TFrmExpVouchersToSun> window(const QString& path);
    bool press(TFrmExpVouchersToSun& w);
    QString file(const QString& name) const { return dir_->filePath(name); }
    QStringList waitTexts() const;

    // Made by the first init and kept for the later cases; cleanup leaves it alone. As the first
    // member it is also destroyed last.
    std::unique_ptr<TApplication> application_;
    std::unique_ptr<QTemporaryDir> dir_;
    // Not owned: init hands the session to the gateway and keeps this pointer for setting answers
    // and reading calls. Valid until cleanup clears the gateway.
    ImportSession* session_ = nullptr;
    // In the order the boxes came up; the final message is the last one.
    std::vector<Box> boxes_;
    QStringList wait_; // "show:text" / "close"
    // Shared with the server's factory. It records the automation calls by name and also carries
    // the failure a case wants injected.
    std::shared_ptr<OleCallLog> ole_;
    std::unique_ptr<ScopedMsgBoxHandler> boxHandler_;
    std::unique_ptr<ScopedWaitFormHandler> waitHandler_;
    std::unique_ptr<ScopedOleServer> server_;
    // State after the latest wait window event, copied into each Box.
    bool waitShown_ = false;
};

void MappingImportTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // Set before a window exists, so that the path the import stores lands in the scratch folder
    // and each case starts without an INI file.
    IniFilename = dir_->filePath(QStringLiteral("kxhost.ini"));
    auto session = std::make_unique<ImportSession>();
    // Taken before the move below, after which the local pointer is empty.
    session_ = session.get();
    // The ledger sets the back office knows. A worksheet with another name counts as having no
    // ledger set unless the case adds it here.
    session_->fundIds = {{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("2")}, {QStringLiteral("c"), QStringLiteral("3")}};
    SetBackOfficeSession(std::move(session));
    // The fixture object outlives the case, so the records of the case before must be emptied by
    // hand.
    boxes_.clear();
    wait_.clear();
    waitShown_ = false;
    // A new log for each case, which also drops a failure set up by the case before.
    ole_ = std::make_shared<OleCallLog>();
    boxHandler_ = std::make_unique<ScopedMsgBoxHandler>([this](const QString& text, const QString& caption, int flags) {
        // Whether Quit was called is looked up while the box is being shown; looking after the
        // import could not tell before from after.
        boxes_.push_back({text, caption, flags, waitShown_, ole_->calls.contains(QStringLiteral("Quit"))});
    });
    waitHandler_ = std::make_unique<ScopedWaitFormHandler>([this](WaitFormEvent event, const QString& text) {
        // A change of text arrives as a further Show, so several show entries can precede one
        // close.
        waitShown_ = event == WaitFormEvent::Show;
        wait_ << (event == WaitFormEvent::Show ? QStringLiteral("show:") + text : QStringLiteral("close"));
    });
    // The factory gets its own share of the log instead of reaching it through the fixture.
    auto log = ole_;
    // The real spreadsheet server still does the work. The wrapper around it notes each call in
    // the log and fails the one a case has chosen.
    server_ = std::make_unique<ScopedOleServer>(QStringLiteral("Excel.application"),
                                                [log] { return FaultyDispatch::wrap(createSpreadsheetApplication(), log); });
    if (!application_)
        application_ = std::make_unique<TApplication>();
}

void MappingImportTest::cleanup()
{
    // Taken down in the reverse order of init. The window is a local of the test function and is
    // gone by now, so it had its handlers and session for its whole life.
    server_.reset();
    waitHandler_.reset();
    boxHandler_.reset();
    ClearBackOfficeSession();
    // The gateway has let go of the session, so the pointer must not be used beyond this point.
    session_ = nullptr;
    dir_.reset();
}

// A window with the path already entered, as if the user had picked the file. Nothing is read or
// stored until press.
std::unique_ptr<TFrmExpVouchersToSun> MappingImportTest::window(const QString& path)
{
    auto w = std::make_unique<TFrmExpVouchersToSun>(application_.get());
    w->fedtPath1->setFileName(path);
    return w;
}

// Runs the click handler directly and returns after the whole import, since boxes and wait window
// are answered by the handlers. The result says whether the import ran to its final message. It is
// true after a caught exception too, and false when no path is named or the back office stops the
// import.
bool MappingImportTest::press(TFrmExpVouchersToSun& w)
{
    w.btn1Click(w.btn1);
    return w.lastImportCompleted();
}

QStringList MappingImportTest::waitTexts() const
{
    return wait_;
}

// Without a path the import must end at the first box: no back office call, no wait window, no INI
// file written and no spreadsheet application started.
void MappingImportTest::noPathNamed()
{
    auto w = window(QString());
    QVERIFY(!press(*w));
    QCOMPARE(boxes_.size(), std::size_t(1));
    QCOMPARE(boxes_[0].text, QStringLiteral("请选择需要导入的科目对照关系文件"));
    QCOMPARE(boxes_[0].caption, QString());
    QCOMPARE(boxes_[0].flags, 0);
    QVERIFY(session_->calls.empty());
    QVERIFY(wait_.isEmpty());
    QVERIFY(!QFile::exists(IniFilename));
    QVERIFY(ole_->calls.isEmpty());
}

// The two ways the writer can store texts in an xlsx file; the import must read both alike.
void MappingImportTest::headingsAndDataToRow105_data()
{
    QTest::addColumn<bool>("constantMemory");
    QTest::newRow("inline strings") << true;
    QTest::newRow("shared strings") << false;
}

// The plain successful run, checked from end to end: stored path, requests, cursor, wait texts,
// final box and the closing of the application.
void MappingImportTest::headingsAndDataToRow105()
{
    QFETCH(bool, constantMemory);
    const QString path = file(QStringLiteral("mapping.xlsx"));
    writeXlsx(path, {mappingSheet(QStringLiteral("a"))}, constantMemory);
    auto w = window(path);
    QVERIFY(press(*w));

    QString stored;
    QVERIFY(ReadIniValue(IniFilename, QStringLiteral("CwExport"), QStringLiteral("Path_Sun"), stored));
    QCOMPARE(stored, path);
    QCOMPARE(w->FPath, path);

    // One lookup of the ledger set by worksheet name, then one import that carries the id found
    // and all 100 mapping rows.
    QCOMPARE(session_->calls.size(), std::size_t(2));
    QCOMPARE(session_->calls[0].method, QStringLiteral("Get_fundid"));
    QCOMPARE(session_->calls[0].request, QStringLiteral("<Param fundName=\"a\" />"));
    QCOMPARE(session_->calls[1].method, QStringLiteral("Sunkmdz_Import"));
    QCOMPARE(session_->calls[1].request, importRequest(QStringLiteral("1"), mappingItems(105)));
    // The session notes the cursor at each call; the arrow must be back once the import is over.
    for (const ImportCall& c : session_->calls)
        QCOMPARE(c.cursor, Qt::WaitCursor);
    QCOMPARE(Screen::cursor(), Qt::ArrowCursor);

    QCOMPARE(waitTexts(), (QStringList {QStringLiteral("show:导入对照数据开始，请稍候..."),
                                        QStringLiteral("show:导入[a]账套对照数据开始，请稍候..."),
                                        QStringLiteral("show:导入[a]账套对照数据成功"), QStringLiteral("close")}));
    QCOMPARE(boxes_.size(), std::size_t(1));
    QCOMPARE(boxes_[0].text, FinalHeading + QStringLiteral("[a]"));
    QCOMPARE(boxes_[0].caption, QString());
    QCOMPARE(boxes_[0].flags, 0);
    // The final box comes up over the wait window but after the application has quit. Together
    // with the close as last wait event this fixes the order: quit, box, close.
    QVERIFY(boxes_[0].waitShown);
    QVERIFY(boxes_[0].quitBefore);

    // The inner guard: nothing to save, the workbooks closed, the application quit, in this order.
    const QStringList& calls = ole_->calls;
    // Above 0 rather than 0 or more, because the entry before it is read next. A missing entry
    // gives -1 and fails here as well.
    const qsizetype saved = calls.indexOf(QStringLiteral("put:Saved"));
    QVERIFY(saved > 0);
    QCOMPARE(calls.at(saved - 1), QStringLiteral("ActiveWorkBook"));
    // The search starts at the Saved entry, so a Close made earlier does not count.
    QVERIFY(calls.indexOf(QStringLiteral("Close"), saved) > saved);
    QCOMPARE(calls.last(), QStringLiteral("Quit"));
}

void MappingImportTest::usedRangeStartingInRow3()
{
    // Rows 1 and 2 empty: the used range counts 103 rows but ends in row 105, and every
    // mapping row up to 105 is imported.
    const QString path = file(QStringLiteral("row3.xlsx"));
    // 105 - 3 + 1 = 103 rows. Taking that count for the last row would lose rows 104 and 105, the
    // codes 1104 and 1105.
    writeXlsx(path, {mappingSheet(QStringLiteral("a"), 105, 3)}, false);
    auto w = window(path);
    QVERIFY(press(*w));
    const auto imports = session_->callsOf(QStringLiteral("Sunkmdz_Import"));
    QCOMPARE(imports.size(), std::size_t(1));
    QCOMPARE(imports[0].request, importRequest(QStringLiteral("1"), mappingItems(105)));
}

void MappingImportTest::whichRowsTakePartAndWhatIsSent()
{
    const QString path = file(QStringLiteral("rows.xlsx"));
    SheetSpec s {QStringLiteral("a"), {{1, 1, QStringLiteral("标题")}}};
    // Row 6: blanks only in the first cell, the rest filled: skipped.
    s.cells.push_back({6, 1, QStringLiteral("   ")});
    // The other eight columns are filled to show that the first cell alone decides whether a row
    // takes part.
    for (int c = 2; c <= 9; ++c)
        s.cells.push_back({6, c, QStringLiteral("x")});
    // Row 7: a control character and blanks: skipped.
    s.cells.push_back({7, 1, QStringLiteral("\t \n")});
    s.cells.push_back({7, 5, QStringLiteral("S7")});
    // Row 8: a code with a blank at both ends is sent with them.
    s.cells.push_back({8, 1, QStringLiteral(" 1001 ")});
    s.cells.push_back({8, 5, QStringLiteral(" S8 ")});
    // Row 9: numbers are sent as their text; a Boolean and a date the standard way.
    s.cells.push_back({9, 1, 1001.0});
    s.cells.push_back({9, 2, 0.1});
    s.cells.push_back({9, 3, true});
    s.cells.push_back({9, 4, DateTime::fromCivil(2024, 3, 31)});
    // Together with the whole number in column 1 this covers both forms: 1001.0 is sent as 1001
    // without a decimal part, 6601.5 keeps its fraction.
    s.cells.push_back({9, 5, 6601.5});
    // Row 10 empty; row 11 fills only the first cell; column 10 is never read.
    s.cells.push_back({11, 1, QStringLiteral("1002")});
    s.cells.push_back({11, 10, QStringLiteral("not read")});
    writeXlsx(path, {s}, true);
    auto w = window(path);
    QVERIFY(press(*w));
    const auto imports = session_->callsOf(QStringLiteral("Sunkmdz_Import"));
    QCOMPARE(imports.size(), std::size_t(1));
    // Three items, from rows 8, 9 and 11. Columns without a cell are sent as empty attributes, not
    // left out.
    const QString expected = item({QStringLiteral(" 1001 "), "", "", "", QStringLiteral(" S8 "), "", "", "", ""}) + item({QStringLiteral("1001"), QStringLiteral("0.1"), QStringLiteral("True"), QStringLiteral("2024-03-31"), QStringLiteral("6601.5"), "", "", "", ""}) + item({QStringLiteral("1002"), "", "", "", "", "", "", "", ""});
    QCOMPARE(imports[0].request, importRequest(QStringLiteral("1"), expected));
    // The worksheet's request goes as UTF-8, which the back office reads where it stands.
    QVERIFY(imports[0].utf8);
}

void MappingImportTest::unknownWorksheetsSkippedAndSuccessListInSheetOrder()
{
    const QString path = file(QStringLiteral("abc.xlsx"));
    // The known sheets end in different rows, 8, 9 and 6, so their requests hold three, four and
    // one items and cannot be mistaken for each other.
    writeXlsx(path, {mappingSheet(QStringLiteral("a"), 8), mappingSheet(QStringLiteral("未知账套"), 8), mappingSheet(QStringLiteral("b"), 9), mappingSheet(QStringLiteral("c"), 6)},
              false);
    auto w = window(path);
    QVERIFY(press(*w));
    const auto lookups = session_->callsOf(QStringLiteral("Get_fundid"));
    // All four names are looked up, the unknown one included; only the import call is left out for
    // it.
    QCOMPARE(lookups.size(), std::size_t(4));
    QCOMPARE(lookups[1].request, QStringLiteral("<Param fundName=\"未知账套\" />"));
    const auto imports = session_->callsOf(QStringLiteral("Sunkmdz_Import"));
    QCOMPARE(imports.size(), std::size_t(3));
    QCOMPARE(imports[0].request, importRequest(QStringLiteral("1"), mappingItems(8)));
    QCOMPARE(imports[1].request, importRequest(QStringLiteral("2"), mappingItems(9)));
    QCOMPARE(imports[2].request, importRequest(QStringLiteral("3"), mappingItems(6)));
    // The unknown worksheet is passed over without a wait text; the user learns of it in the final
    // box.
    QVERIFY(!waitTexts().join(QLatin1Char('|')).contains(QStringLiteral("未知账套")));
    QCOMPARE(boxes_.size(), std::size_t(1));
    // The skipped worksheet is named on a line of its own after the list.
    QCOMPARE(boxes_[0].text, FinalHeading + QStringLiteral("[a]，[b]，[c]") + NoLedgerSetHeading + QStringLiteral("[未知账套]"));
    // The window's own result must tell the same story as the box, list by list and in sheet
    // order.
    QCOMPARE(w->lastImport().imported, (QStringList {"a", "b", "c"}));
    QCOMPARE(w->lastImport().noLedgerSet, QStringList {QStringLiteral("未知账套")});
    QVERIFY(w->lastImport().noRows.isEmpty());
}

void MappingImportTest::noWorksheetImported()
{
    const QString path = file(QStringLiteral("none.xlsx"));
    // Names the back office does not know, and a known sheet without mapping rows.
    SheetSpec headingsOnly {QStringLiteral("a"), {{1, 1, QStringLiteral("标题")}, {5, 9, QStringLiteral("x")}}};
    // Sheet a is not blank: its used range reaches row 5, column 9, but ends just before the first
    // mapping row. Sheets x and y have full mapping rows and fail on their names alone.
    writeXlsx(path, {mappingSheet(QStringLiteral("x")), mappingSheet(QStringLiteral("y")), headingsOnly}, true);
    auto w = window(path);
    // Importing nothing is still a completed import, not a failure.
    QVERIFY(press(*w));
    QVERIFY(session_->callsOf(QStringLiteral("Sunkmdz_Import")).empty());
    QCOMPARE(boxes_.size(), std::size_t(1));
    // The heading as it stands, then what became of each worksheet.
    QCOMPARE(boxes_[0].text, FinalHeading + NothingImported + NoLedgerSetHeading + QStringLiteral("[x]，[y]") + NoRowsHeading
                                 + QStringLiteral("[a]"));
    QCOMPARE(boxes_[0].caption, QString());
    QCOMPARE(boxes_[0].flags, 0);
    QVERIFY(w->lastImport().completed);
    QVERIFY(w->lastImport().imported.isEmpty());
}

void MappingImportTest::skippedWorksheets_data()
{
    // The rows pair a list of worksheets with the exact final message; a heading appears only when
    // it has a sheet to name.
    QTest::addColumn<QStringList>("sheets"); // "name" with mapping rows, "name:" without any
    QTest::addColumn<QString>("message");
    QTest::newRow("empty workbook sheet of a known ledger set")
        << QStringList {"a:"} << FinalHeading + NothingImported + NoRowsHeading + QStringLiteral("[a]");
    QTest::newRow("only sheet is no ledger set")
        << QStringList {"Sheet1"} << FinalHeading + NothingImported + NoLedgerSetHeading + QStringLiteral("[Sheet1]");
    QTest::newRow("one good, one unknown")
        << QStringList {"b", QStringLiteral("说明")} << FinalHeading + QStringLiteral("[b]") + NoLedgerSetHeading + QStringLiteral("[说明]");
    // Sheet x is both unknown and empty. It is named once, under the missing ledger set, which
    // goes before the missing rows.
    QTest::newRow("unknown and empty named apart")
        << QStringList {"x:", "c", "a:", "y"}
        << FinalHeading + QStringLiteral("[c]") + NoLedgerSetHeading + QStringLiteral("[x]，[y]") + NoRowsHeading + QStringLiteral("[a]");
}

void MappingImportTest::skippedWorksheets()
{
    QFETCH(QStringList, sheets);
    QFETCH(QString, message);
    std::vector<SheetSpec> specs;
    for (const QString& s : sheets) {
        // Dropping the colon gives the sheet name: "a:" becomes a sheet a without cells, while "c"
        // becomes a sheet c with mapping rows 6 and 7.
        if (s.endsWith(u':'))
            specs.push_back({s.chopped(1), {}});
        else
            specs.push_back(mappingSheet(s, 7));
    }
    const QString path = file(QStringLiteral("skipped.xlsx"));
    writeXlsx(path, specs, false);
    auto w = window(path);
    QVERIFY(press(*w));
    QCOMPARE(boxes_.size(), std::size_t(1));
    QCOMPARE(boxes_[0].text, message);
    QCOMPARE(boxes_[0].flags, 0);
}

void MappingImportTest::quotesAndAmpersandsAreEscaped()
{
    // Holds all five characters XML has named references for. The name goes out in the lookup and
    // comes back unescaped in the final box.
    const QString name = QStringLiteral("A&\"B\"'<>");
    // The id is data as well: it arrives from the lookup with an ampersand and must be escaped
    // when put into the import request.
    session_->fundIds.insert(name, QStringLiteral("7&8"));
    const QString path = file(QStringLiteral("escape.xlsx"));
    SheetSpec s {name, {}};
    const QString code = QStringLiteral("10\"01&<x>'");
    s.cells.push_back({6, 1, code});
    // Tab and line feed would turn into blanks inside an attribute without references.
    const QString sunCode = QStringLiteral("S&S\tx\ny");
    s.cells.push_back({6, 5, sunCode});
    writeXlsx(path, {s}, false);
    auto w = window(path);
    QVERIFY(press(*w));
    const auto lookups = session_->callsOf(QStringLiteral("Get_fundid"));
    QCOMPARE(lookups.size(), std::size_t(1));
    QCOMPARE(lookups[0].request, QStringLiteral("<Param fundName=\"A&amp;&quot;B&quot;&apos;&lt;&gt;\" />"));
    const auto imports = session_->callsOf(QStringLiteral("Sunkmdz_Import"));
    QCOMPARE(imports.size(), std::size_t(1));
    QCOMPARE(imports[0].request,
             importRequest(QStringLiteral("7&amp;8"), item({QStringLiteral("10&quot;01&amp;&lt;x&gt;&apos;"), "", "", "",
                                                            QStringLiteral("S&amp;S&#9;x&#10;y"), "", "", "", ""})));
    // Well-formed, and the values come back as they were.
    for (const QString& request : {lookups[0].request, imports[0].request}) {
        // Reads each request back with a real parser, which also proves that the escapes mean what
        // the texts compared above suggest.
        QXmlStreamReader xml(request);
        QString fundName, fundId, kxCode, sunCodeRead;
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement) {
                // The attributes sit on different elements, fZtbh on Param and kxCode on Item, so
                // each is picked up where it is found.
                if (xml.attributes().hasAttribute(QStringLiteral("fundName")))
                    fundName = xml.attributes().value(QStringLiteral("fundName")).toString();
                if (xml.attributes().hasAttribute(QStringLiteral("fZtbh")))
                    fundId = xml.attributes().value(QStringLiteral("fZtbh")).toString();
                if (xml.attributes().hasAttribute(QStringLiteral("kxCode")))
                    kxCode = xml.attributes().value(QStringLiteral("kxCode")).toString();
                if (xml.attributes().hasAttribute(QStringLiteral("sunCode")))
                    sunCodeRead = xml.attributes().value(QStringLiteral("sunCode")).toString();
            }
        }
        // Checked after the loop because atEnd is also true once the reader has met an error.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        if (request == lookups[0].request) {
            QCOMPARE(fundName, name);
        } else {
            QCOMPARE(fundId, QStringLiteral("7&8"));
            QCOMPARE(kxCode, code);
            QCOMPARE(sunCodeRead, sunCode);
        }
    }
    QCOMPARE(boxes_.back().text, FinalHeading + QStringLiteral("[") + name + QStringLiteral("]"));
}

// The kind decides how the test makes the file; "missing" matches none of its branches, so nothing
// is written. The reason is the part of the failure text that belongs to that damage.
void MappingImportTest::workbookCannotBeOpened_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << QStringLiteral("missing.xlsx") << QByteArray("missing") << QStringLiteral("文件不存在");
    QTest::newRow("zip bomb") << QStringLiteral("bomb.xlsx") << QByteArray("bomb") << QStringLiteral("压缩炸弹");
    QTest::newRow("truncated") << QStringLiteral("truncated.xlsx") << QByteArray("truncated") << QStringLiteral("不是Excel工作簿，或文件已损坏");
    QTest::newRow("damaged dbf") << QStringLiteral("damaged.dbf") << QByteArray("dbf") << QStringLiteral("文件已截断");
}

void MappingImportTest::workbookCannotBeOpened()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, kind);
    QFETCH(QString, reason);
    const QString path = file(fileName);
    if (kind == "bomb") {
        // 64 MiB of blanks, which pack down to a small file: the size shows only on unpacking.
        writeZip(path, {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                        {QStringLiteral("xl/worksheets/sheet1.xml"), QByteArray(64 << 20, ' ')}});
    } else if (kind == "truncated") {
        // The sound workbook gets a name of its own, since the failure text is searched for the
        // name of the damaged one.
        const QString good = file(QStringLiteral("good.xlsx"));
        writeXlsx(good, {mappingSheet(QStringLiteral("a"))}, false);
        QFile in(good);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // A zip file keeps its directory at the end, so the first 2000 bytes alone are no readable
        // archive. Both files are locals of this branch and thus closed before the window opens
        // the path.
        out.write(in.readAll().left(2000));
    } else if (kind == "dbf") {
        const QString good = file(QStringLiteral("good.dbf"));
        writeDbf(good, QStringLiteral("LDID/77"), {{QStringLiteral("KMDM"), 'C', 10}},
                 {{QStringLiteral("1")}, {QStringLiteral("2")}, {QStringLiteral("3")}, {QStringLiteral("4")}, {QStringLiteral("5")}, {QStringLiteral("1001")}});
        QFile in(good);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        const QByteArray bytes = in.readAll();
        // A record takes 11 bytes, one for the deletion mark and 10 for the field. Cutting 12
        // bytes leaves the last of the six records incomplete while the header still counts it.
        out.write(bytes.left(bytes.size() - 12));
    }
    auto w = window(path);
    QVERIFY(press(*w)); // a caught exception still ends with the final message

    // The workbook is opened before the first lookup, so a bad file never reaches the back office.
    QVERIFY(session_->calls.empty());
    QString stored;
    // The path is stored before the file is opened and stays stored when opening fails.
    QVERIFY(ReadIniValue(IniFilename, QStringLiteral("CwExport"), QStringLiteral("Path_Sun"), stored));
    QCOMPARE(stored, path);
    QCOMPARE(waitTexts(), (QStringList {QStringLiteral("show:导入对照数据开始，请稍候..."),
                                        QStringLiteral("show:导入对照数据失败"), QStringLiteral("close")}));
    // Two boxes, the failure first and then the final message. They differ in caption and flags
    // too: 48 for the failure, 0 for the final one.
    QCOMPARE(boxes_.size(), std::size_t(2));
    QVERIFY(boxes_[0].text.startsWith(QStringLiteral("导入对照数据失败!\n\r")));
    QVERIFY2(boxes_[0].text.contains(fileName), qPrintable(boxes_[0].text));
    QVERIFY2(boxes_[0].text.contains(reason), qPrintable(boxes_[0].text));
    QCOMPARE(boxes_[0].caption, QStringLiteral("导入对照数据"));
    QCOMPARE(boxes_[0].flags, 48);
    QVERIFY(boxes_[0].quitBefore);
    // Never a bare success heading after a failure.
    QCOMPARE(boxes_[1].text, FinalHeading + NothingImported);
    QCOMPARE(boxes_[1].flags, 0);
    QCOMPARE(Screen::cursor(), Qt::ArrowCursor);
    QVERIFY(ole_->calls.contains(QStringLiteral("Quit")));
}

// A lookup that fails with a text stops the whole import. What was sent before stays imported, and
// no final message follows.
void MappingImportTest::getFundIdFails()
{
    const QString path = file(QStringLiteral("abc.xlsx"));
    writeXlsx(path, {mappingSheet(QStringLiteral("a"), 7), mappingSheet(QStringLiteral("b"), 7), mappingSheet(QStringLiteral("c"), 7)}, false);
    // The key names the method and which of its calls fails: the second lookup, the one for sheet
    // b.
    session_->failures.insert(QStringLiteral("Get_fundid#2"), {-1, QStringLiteral("账套查询失败")});
    auto w = window(path);
    QVERIFY(!press(*w));
    QCOMPARE(session_->callsOf(QStringLiteral("Get_fundid")).size(), std::size_t(2));
    QCOMPARE(session_->callsOf(QStringLiteral("Sunkmdz_Import")).size(), std::size_t(1)); // a stays imported
    QCOMPARE(boxes_.size(), std::size_t(1));
    QCOMPARE(boxes_[0].text, QStringLiteral("账套查询失败"));
    QCOMPARE(boxes_[0].caption, QStringLiteral("凭证导出-Sun"));
    QCOMPARE(boxes_[0].flags, 48);
    QVERIFY(!boxes_[0].quitBefore); // shown at once; the application is closed afterwards
    QVERIFY(ole_->calls.contains(QStringLiteral("Quit")));
    QCOMPARE(wait_.last(), QStringLiteral("close"));
    QCOMPARE(Screen::cursor(), Qt::ArrowCursor);
}

// A failed lookup without a text is treated like an unknown name: sheet a is listed as having no
// ledger set and the import goes on with b. Compare getFundIdFails, where the text makes the
// difference.
void MappingImportTest::getFundIdFailsWithoutText()
{
    const QString path = file(QStringLiteral("ab.xlsx"));
    writeXlsx(path, {mappingSheet(QStringLiteral("a"), 7), mappingSheet(QStringLiteral("b"), 7)}, false);
    session_->failures.insert(QStringLiteral("Get_fundid#1"), {-3, QString()});
    auto w = window(path);
    QVERIFY(press(*w));
    const auto imports = session_->callsOf(QStringLiteral("Sunkmdz_Import"));
    QCOMPARE(imports.size(), std::size_t(1));
    QCOMPARE(imports[0].request, importRequest(QStringLiteral("2"), mappingItems(7)));
    QCOMPARE(boxes_.size(), std::size_t(1));
    QCOMPARE(boxes_[0].text, FinalHeading + QStringLiteral("[b]") + NoLedgerSetHeading + QStringLiteral("[a]"));
}

// Unlike a failed lookup, a failed import stops the run with or without a text; the text only
// decides whether a box is shown.
void MappingImportTest::importFails_data()
{
    QTest::addColumn<QString>("error");
    QTest::newRow("with an error text") << QStringLiteral("科目代码重复：1006");
    QTest::newRow("without an error text") << QString();
}

void MappingImportTest::importFails()
{
    QFETCH(QString, error);
    const QString path = file(QStringLiteral("ab.xlsx"));
    writeXlsx(path, {mappingSheet(QStringLiteral("a"), 7), mappingSheet(QStringLiteral("b"), 7), mappingSheet(QStringLiteral("c"), 7)}, true);
    // The second import call is that of sheet b, so a is already done and c still to come.
    session_->failures.insert(QStringLiteral("Sunkmdz_Import#2"), {-1, error});
    auto w = window(path);
    QVERIFY(!press(*w));
    QCOMPARE(session_->callsOf(QStringLiteral("Sunkmdz_Import")).size(), std::size_t(2));
    QCOMPARE(session_->callsOf(QStringLiteral("Get_fundid")).size(), std::size_t(2)); // c is never asked for
    if (error.isEmpty()) {
        // Without a text there is no box at all, not even the final one; the result of press is
        // the only sign.
        QVERIFY(boxes_.empty());
    } else {
        QCOMPARE(boxes_.size(), std::size_t(1));
        QCOMPARE(boxes_[0].text, error);
        QCOMPARE(boxes_[0].caption, QStringLiteral("导入对照数据"));
        QCOMPARE(boxes_[0].flags, 48);
    }
    QVERIFY(ole_->calls.contains(QStringLiteral("Quit")));
    QCOMPARE(wait_.last(), QStringLiteral("close"));
    // The wait window must not report success for the sheet whose import failed.
    QVERIFY(!wait_.contains(QStringLiteral("show:导入[b]账套对照数据成功")));
}

// More rows than one block of reading holds, rows without a code at and around the blocks'
// edges, and cells right of column 9: the request is every row with a code, in order, and only
// columns 1 to 9 of it.
void MappingImportTest::rowsAcrossReadingBlocks()
{
    constexpr int lastRow = 3000;
    // The four rows in the middle are two pairs of neighbours 1024 apart. They fit blocks of 1024
    // rows counted from row 6: 6 to 1029, 1030 to 2053, 2054 onwards. Row 3000 leaves the last
    // used row without a code.
    const std::set<int> noCode = {1029, 1030, 2053, 2054, 3000};
    SheetSpec sheet = mappingSheet(QStringLiteral("a"), lastRow);
    // Only the cell in column 1 goes; columns 2 to 9 stay filled, so these rows are not empty and
    // must be skipped for want of a code.
    std::erase_if(sheet.cells, [&](const CellSpec& c) { return c.column == 1 && noCode.count(c.row); });
    // Every seventh row from row 6 gets a cell in column 12, which widens the used range beyond
    // the nine mapping columns.
    for (int r = 6; r <= lastRow; r += 7)
        sheet.cells.push_back({r, 12, QStringLiteral("right of the mapping")});
    const QString path = file(QStringLiteral("blocks.xlsx"));
    writeXlsx(path, {sheet}, false);
    auto w = window(path);
    QVERIFY(press(*w));
    const auto imports = session_->callsOf(QStringLiteral("Sunkmdz_Import"));
    QCOMPARE(imports.size(), std::size_t(1));
    QString expected;
    // Built from the same set as the worksheet: 2995 rows from 6 to 3000, less the five without a
    // code, make 2990 items.
    for (int r = 6; r <= lastRow; ++r) {
        if (noCode.count(r))
            continue;
        QStringList v {QString::number(1000 + r)};
        for (int c = 2; c <= 9; ++c)
            v << cellOf(r, c);
        expected += item(v);
    }
    QCOMPARE(imports[0].request, importRequest(QStringLiteral("1"), expected));
}

void MappingImportTest::automationFailsInTheSecondWorksheet()
{
    const QString path = file(QStringLiteral("ab.xlsx"));
    writeXlsx(path, {mappingSheet(QStringLiteral("a"), 10), mappingSheet(QStringLiteral("b"), 10), mappingSheet(QStringLiteral("c"), 10)}, false);
    // Sheet a's rows are read in one block; reading sheet b's block fails.
    ole_->failMember = QStringLiteral("Value");
    // Counted over the whole case, as one log serves all sheets; the failure must be set before
    // press.
    ole_->failOnCall = 2;
    ole_->failMessage = QStringLiteral("调用被拒绝");
    auto w = window(path);
    // The failure surfaces as an exception the import catches, so it still ends with the final
    // message and counts as completed.
    QVERIFY(press(*w));
    const auto imports = session_->callsOf(QStringLiteral("Sunkmdz_Import"));
    QCOMPARE(imports.size(), std::size_t(1));
    QCOMPARE(imports[0].request, importRequest(QStringLiteral("1"), mappingItems(10)));
    // Whatever the wait window showed for the sheets before, the failure text and the close must
    // come last.
    QCOMPARE(wait_.mid(wait_.size() - 2),
             (QStringList {QStringLiteral("show:导入对照数据失败"), QStringLiteral("close")}));
    QCOMPARE(boxes_.size(), std::size_t(2));
    QCOMPARE(boxes_[0].text, QStringLiteral("导入对照数据失败!\n\r调用被拒绝"));
    QCOMPARE(boxes_[0].caption, QStringLiteral("导入对照数据"));
    QCOMPARE(boxes_[0].flags, 48);
    QVERIFY(boxes_[0].quitBefore);
    QVERIFY(boxes_[0].waitShown);
    // Sheet a was sent before the failure and is still listed; b and c are not named.
    QCOMPARE(boxes_[1].text, FinalHeading + QStringLiteral("[a]"));
    QCOMPARE(Screen::cursor(), Qt::ArrowCursor);
}

void MappingImportTest::controlCharacterInACellIsNamed()
{
    // A control character in a cell (written as _x0001_ in the sheet) cannot travel in the
    // request; the import stops and names the cell rather than sending the text changed.
    const QString path = file(QStringLiteral("control.xlsx"));
    SheetSpec sheet = mappingSheet(QStringLiteral("a"), 10);
    for (auto& c : sheet.cells) {
        // A single bad cell in the second mapping row, so there are good rows both before and
        // after it.
        if (c.row == 7 && c.column == 3)
            c.value = Variant(QStringLiteral("T2") + QChar(u'\x01') + QStringLiteral("x"));
    }
    writeXlsx(path, {sheet}, false);
    auto w = window(path);
    QVERIFY(press(*w));
    // The good rows 6, 8, 9 and 10 are not sent either: one bad cell holds back the request of the
    // whole worksheet.
    QCOMPARE(session_->calls.size(), std::size_t(1)); // Get_fundid only
    QCOMPARE(boxes_.size(), std::size_t(2));
    QVERIFY2(boxes_[0].text.contains(QStringLiteral("工作表[a]第7行第3列含有不能导入的控制字符")), qPrintable(boxes_[0].text));
    QCOMPARE(boxes_[1].text, FinalHeading + NothingImported);
}

// The same mapping in each of the other file formats. Lookup name aside, every row must lead to
// the same request.
void MappingImportTest::otherFormats_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("lineEnd"); // of the CSV files
    QTest::newRow("dbf with GBK text") << QStringLiteral("账套a.dbf") << QString();
    QTest::newRow("ods") << QStringLiteral("mapping.ods") << QString();
    QTest::newRow("csv in GB18030") << QStringLiteral("a.csv") << QStringLiteral("\n");
    // Every row ends in a quoted field: the rows after it must not be lost.
    QTest::newRow("csv in GB18030, CR LF") << QStringLiteral("a.csv") << QStringLiteral("\r\n");
    QTest::newRow("csv in GB18030, lone CR") << QStringLiteral("a.csv") << QStringLiteral("\r");
    QTest::newRow("xls") << QStringLiteral("mapping.xls") << QString();
}

void MappingImportTest::otherFormats()
{
    QFETCH(QString, fileName);
    QFETCH(QString, lineEnd);
    const QString path = file(fileName);
    // One ledger set a; texts with Chinese characters; codes as texts.
    auto rowValues = [](int r) {
        // The row padded to three digits behind a 1: row 6 gives 1006, row 30 gives 1030.
        QStringList v {QStringLiteral("1%1").arg(r, 3, 10, QLatin1Char('0'))};
        for (int c = 2; c <= 9; ++c)
            v << QStringLiteral("分析%1_%2").arg(c).arg(r);
        return v;
    };
    const int lastRow = 30;
    QString expected;
    for (int r = 6; r <= lastRow; ++r)
        expected += item(rowValues(r));
    QString sheetName = QStringLiteral("a");
    // A DBF file has no worksheet name inside; the name looked up here is that of the file, with
    // Chinese characters in it. It gets the id 1 as well, so that the expected request holds for
    // all formats.
    if (fileName.endsWith(QLatin1String(".dbf"))) {
        sheetName = QStringLiteral("账套a");
        session_->fundIds.insert(sheetName, QStringLiteral("1"));
        std::vector<DbfField> fields;
        for (int c = 1; c <= 9; ++c)
            fields.push_back({QStringLiteral("F%1").arg(c), 'C', 20});
        std::vector<VariantArray> records;
        // Records start at row 2, so rows 2 to 5 need filler headings to bring the first mapping
        // record to row 6. They have text in the code column and must still be left out.
        for (int r = 2; r <= lastRow; ++r) { // row 1 holds the field names
            VariantArray rec;
            for (const QString& v : rowValues(r))
                rec.push_back(r < 6 ? Variant(QStringLiteral("标题")) : Variant(v));
            records.push_back(rec);
        }
        writeDbf(path, QStringLiteral("LDID/77"), fields, records);
    } else {
        // A heading in row 1 only; rows 2 to 5 stay empty, as the cells carry their own row
        // numbers.
        SheetSpec s {sheetName, {{1, 1, QStringLiteral("科目对照")}}};
        for (int r = 6; r <= lastRow; ++r) {
            const QStringList v = rowValues(r);
            for (int c = 1; c <= 9; ++c)
                s.cells.push_back({r, c, v[c - 1]});
        }
        if (fileName.endsWith(QLatin1String(".ods"))) {
            writeOds(path, odsContent({s}));
        } else if (fileName.endsWith(QLatin1String(".xls"))) {
            // The report writer: a header row, then rows 2..5 as further headings.
            auto writer = spreadsheet::createSheetWriter(path);
            std::vector<spreadsheet::ColumnFormat> columns(9);
            // This writes row 1, so the rows added below begin with 2, as with the DBF records.
            writer->begin(sheetName, QString(), std::vector<QString>(9, QStringLiteral("列")), columns);
            for (int r = 2; r <= lastRow; ++r) {
                VariantArray values;
                for (const QString& v : rowValues(r))
                    values.push_back(r < 6 ? Variant(QStringLiteral("标题")) : Variant(v));
                writer->addRow(values);
            }
            writer->finish();
        } else {
            // The first line end closes the heading row, the other four make rows 2 to 5 empty,
            // and the mapping starts in row 6.
            QString csv = QStringLiteral("科目对照") + lineEnd.repeated(5);
            for (int r = 6; r <= lastRow; ++r) {
                QStringList v = rowValues(r);
                // Puts the closing quote right in front of the line end, the spot where a reader
                // could run one row into the next.
                v.last() = u'"' + v.last() + u'"';
                csv += v.join(QLatin1Char(',')) + lineEnd;
            }
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The file is a local of this branch and is closed, with its data written out, before
            // the window reads it.
            f.write(toGb18030(csv));
        }
    }
    auto w = window(path);
    QVERIFY(press(*w));
    QCOMPARE(session_->callsOf(QStringLiteral("Get_fundid")).at(0).request,
             QStringLiteral("<Param fundName=\"%1\" />").arg(sheetName));
    const auto imports = session_->callsOf(QStringLiteral("Sunkmdz_Import"));
    QCOMPARE(imports.size(), std::size_t(1));
    // One comparison for all formats: rows lost, shifted or wrongly decoded would each change the
    // text.
    QCOMPARE(imports[0].request, importRequest(QStringLiteral("1"), expected));
    QCOMPARE(boxes_.back().text, FinalHeading + QStringLiteral("[%1]").arg(sheetName));
}

// The moc file is included after this line because the class with Q_OBJECT stands in a .cpp file
// and not in a header.
QTEST_MAIN(MappingImportTest)
#include "tst_mapping_import.moc"
