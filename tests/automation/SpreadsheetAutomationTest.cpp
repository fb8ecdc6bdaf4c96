/*
 * Drives the spreadsheet automation server by member name, as a scripting client would: an
 * application object comes from CreateOleObject, and workbooks, sheets, cells and ranges are
 * reached from it with get, call and set. The fixture writes a small workbook into a temporary
 * folder before each test, and one test adds a second, partly damaged one. Failures are checked by
 * the text they raise, so a change to a message can fail a test as surely as a change to a value.
 * Handles taken early are kept on purpose, to see what they do after Close or Quit.
 */
#include "platform/automation/OleServer.h"
#include "platform/automation/SpreadsheetServer.h"
#include "platform/core/base/Exception.h"
#include "tests/automation/OleFaultInjection.h"
#include "tests/spreadsheet/ReaderTestSupport.h"
#include "tests/spreadsheet/TestWorkbooks.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace kx;
using namespace kx::testing;

namespace {

// Takes a std::function so that single lambdas and the actions stored in case tables go through
// one path; callers compare or search the text it returns.
QString raised(const std::function<void()>& action) { return messageOf(action); }

class SpreadsheetAutomation : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.filePath(QStringLiteral("mapping.xlsx"));
        // Each cell is row, column, value, so {3, 2, "b3"} is B3. The first sheet leaves rows 1
        // and 2 empty and ends at row 105, column 9, which makes the start and the size of its
        // used range differ; the third sheet has no cells at all. Tests rely on these positions
        // and on the order of the sheets.
        writeXlsx(path_,
                  {{QStringLiteral("甲"), {{3, 2, QStringLiteral("b3")}, {6, 1, 1001.0}, {105, 9, QStringLiteral("end")}}},
                   {QStringLiteral("乙"), {{1, 1, QStringLiteral("x")}}},
                   {QStringLiteral("Empty"), {}}},
                  false);
    }
    // Deletes the folder with everything in it when the fixture object goes, so workbooks written
    // here last for one test.
    QTemporaryDir dir_;
    QString path_;
};

} // namespace

// Member names change case along with the class name here, so both lookups are covered.
TEST_F(SpreadsheetAutomation, ClassNamesAreCaseInsensitiveAndEveryCreationIsAFreshInstance)
{
    OleVariant a = CreateOleObject(QStringLiteral("Excel.application"));
    OleVariant b = CreateOleObject(QStringLiteral("EXCEL.APPLICATION"));
    ASSERT_TRUE(a.isObject());
    ASSERT_TRUE(b.isObject());
    // Only the first instance opens the file. Counts of 1 and 0 then show that the two
    // applications keep separate workbook lists.
    a.get(QStringLiteral("WorkBooks")).call(QStringLiteral("open"), {path_});
    EXPECT_EQ(a.get(QStringLiteral("workbooks")).get(QStringLiteral("Count")).toInt(), 1);
    EXPECT_EQ(b.get(QStringLiteral("WorkBooks")).get(QStringLiteral("count")).toInt(), 0);
}

// The two fragments are checked apart, so the message may place the name anywhere.
TEST_F(SpreadsheetAutomation, AnUnknownClassNameIsNamedInTheError)
{
    const QString message = raised([] { CreateOleObject(QStringLiteral("Word.Application")); });
    EXPECT_TRUE(message.contains(QStringLiteral("无效的类别字符串")));
    EXPECT_TRUE(message.contains(QStringLiteral("Word.Application")));
}

TEST_F(SpreadsheetAutomation, WalksTheObjectModelAsTheImporterDoes)
{
    OleVariant excel = CreateOleObject(QStringLiteral("Excel.application"));
    excel.get(QStringLiteral("WorkBooks")).call(QStringLiteral("open"), {path_});
    // Arguments given to a collection property index it directly, counting from 1; this is the
    // short form of calling Item.
    const OleVariant book = excel.get(QStringLiteral("WorkBooks"), {1});
    EXPECT_EQ(book.get(QStringLiteral("Sheets")).get(QStringLiteral("count")).toInt(), 3);
    EXPECT_EQ(str(book.get(QStringLiteral("Name")).toString()), "mapping.xlsx");

    const OleVariant first = book.get(QStringLiteral("Sheets"), {1});
    EXPECT_EQ(str(first.get(QStringLiteral("Name")).toString()), "甲");
    // The cell was written as the double 1001.0, and its text must carry no decimal part.
    EXPECT_EQ(str(first.call(QStringLiteral("cells"), {6, 1}).toString()), "1001");
    EXPECT_EQ(str(first.call(QStringLiteral("Cells"), {3, 2}).toString()), "b3");
    // Row 7 lies inside the used range but has no cell in column 1: reading it gives Null and
    // raises nothing.
    EXPECT_TRUE(first.call(QStringLiteral("cells"), {7, 1}).value().isNull());
    const OleVariant used = first.get(QStringLiteral("UsedRange"));
    // The range starts at the first filled row, not at row 1. With cells in rows 3, 6 and 105 the
    // count is 105 - 3 + 1 = 103, so the last row is Row + Count - 1.
    EXPECT_EQ(used.get(QStringLiteral("Row")).toInt(), 3);
    EXPECT_EQ(used.get(QStringLiteral("Rows")).get(QStringLiteral("Count")).toInt(), 103);
    EXPECT_EQ(used.get(QStringLiteral("Column")).toInt(), 1);
    EXPECT_EQ(used.get(QStringLiteral("Columns")).get(QStringLiteral("Count")).toInt(), 9);

    // Index by name, without regard to case, and the collection's Item.
    EXPECT_EQ(str(book.get(QStringLiteral("Sheets")).call(QStringLiteral("Item"), {QStringLiteral("empty")}).get(QStringLiteral("Name")).toString()), "Empty");
    // A sheet without cells still reports one row starting at row 1, so a loop over its used range
    // runs once and not zero times.
    const OleVariant empty = book.get(QStringLiteral("Sheets"), {3});
    EXPECT_EQ(empty.get(QStringLiteral("UsedRange")).get(QStringLiteral("Rows")).get(QStringLiteral("Count")).toInt(), 1);
    EXPECT_EQ(empty.get(QStringLiteral("UsedRange")).get(QStringLiteral("Row")).toInt(), 1);

    // A text index names a sheet, a number counts them.
    EXPECT_TRUE(raised([&] { book.get(QStringLiteral("Sheets"), {QStringLiteral("2")}); }).contains(QStringLiteral("下标越界")));
    // A double works as a position just as an integer does, while the text "2" above is looked up
    // as a name and not found.
    EXPECT_EQ(str(book.get(QStringLiteral("Sheets"), {2.0}).get(QStringLiteral("Name")).toString()), "乙");
}

TEST_F(SpreadsheetAutomation, SavedActiveWorkbookAndClose)
{
    OleVariant excel = CreateOleObject(QStringLiteral("Excel.application"));
    // With no workbook open the property gives an Empty value instead of raising, so a caller can
    // test for it.
    EXPECT_TRUE(excel.get(QStringLiteral("ActiveWorkBook")).isEmpty());
    excel.get(QStringLiteral("WorkBooks")).call(QStringLiteral("open"), {path_});
    OleVariant active = excel.get(QStringLiteral("ActiveWorkBook"));
    // The flag is written through one handle and read through a fresh lookup under another
    // spelling, which shows that both reach the same workbook.
    active.set(QStringLiteral("Saved"), false);
    EXPECT_FALSE(excel.get(QStringLiteral("activeworkbook")).get(QStringLiteral("saved")).toBool());
    active.set(QStringLiteral("Saved"), true);
    EXPECT_TRUE(active.get(QStringLiteral("Saved")).toBool());

    // Taken before Close so that it outlives its workbook.
    const OleVariant sheet = excel.get(QStringLiteral("WorkBooks"), {1}).get(QStringLiteral("Sheets"), {1});
    // Called on the collection without an argument, Close leaves no workbook open. Old sheet and
    // workbook handles must then raise instead of giving stale data.
    excel.get(QStringLiteral("WorkBooks")).call(QStringLiteral("Close"));
    EXPECT_EQ(excel.get(QStringLiteral("WorkBooks")).get(QStringLiteral("Count")).toInt(), 0);
    EXPECT_TRUE(raised([&] { sheet.call(QStringLiteral("cells"), {1, 1}); }).contains(QStringLiteral("已关闭")));
    EXPECT_TRUE(raised([&] { active.get(QStringLiteral("Sheets")); }).contains(QStringLiteral("已关闭")));
}

TEST_F(SpreadsheetAutomation, FailingCallsRaiseClearMessages)
{
    OleVariant excel = CreateOleObject(QStringLiteral("Excel.application"));
    const OleVariant books = excel.get(QStringLiteral("WorkBooks"));
    // The actions capture by reference and run only in the loop below, so excel and books must
    // stay in scope until then.
    struct Case {
        const char* what;
        std::function<void()> action;
        const char* expected;
    } cases[] = {
        {"unknown member", [&] { excel.get(QStringLiteral("Charts")); }, "不支持属性或方法“Charts”"},
        {"no workbook yet", [&] { excel.get(QStringLiteral("WorkBooks"), {1}); }, "下标越界"},
        {"missing file", [&] { books.call(QStringLiteral("open"), {dir_.filePath(QStringLiteral("none.xlsx"))}); }, "none.xlsx"},
        {"read-only property", [&] { excel.set(QStringLiteral("WorkBooks"), 1); }, "不能赋值"},
        {"member of a plain value", [&] { OleVariant(5).get(QStringLiteral("Name")); }, "不是自动化对象"},
        {"too few arguments", [&] { books.call(QStringLiteral("open")); }, "参数个数不对"},
    };
    // Has to run before the workbook is opened: index 1 is out of range only while the list is
    // empty.
    for (const Case& c : cases)
        EXPECT_TRUE(raised(c.action).contains(QString::fromUtf8(c.expected))) << c.what;

    books.call(QStringLiteral("open"), {path_});
    const OleVariant book = excel.get(QStringLiteral("WorkBooks"), {1});
    const OleVariant sheet = book.get(QStringLiteral("Sheets"), {1});
    // With three sheets counted from 1, the indexes 4 and 0 are the nearest ones outside on either
    // side.
    EXPECT_TRUE(raised([&] { book.get(QStringLiteral("Sheets"), {4}); }).contains(QStringLiteral("下标越界")));
    EXPECT_TRUE(raised([&] { book.get(QStringLiteral("Sheets"), {0}); }).contains(QStringLiteral("下标越界")));
    EXPECT_TRUE(raised([&] { sheet.call(QStringLiteral("cells"), {0, 1}); }).contains(QStringLiteral("超出工作表范围")));
    // Cells takes the column as a number; a column letter is a type error, not a lookup.
    EXPECT_TRUE(raised([&] { sheet.call(QStringLiteral("cells"), {1, QStringLiteral("A")}); }).contains(QStringLiteral("类型不匹配")));
}

TEST_F(SpreadsheetAutomation, QuitReleasesEverythingItOpened)
{
    OleVariant excel = CreateOleObject(QStringLiteral("Excel.application"));
    excel.get(QStringLiteral("WorkBooks")).call(QStringLiteral("open"), {path_});
    // These two handles are taken before Quit, because afterwards the application no longer gives
    // any out.
    const OleVariant books = excel.get(QStringLiteral("WorkBooks"));
    const OleVariant sheet = excel.get(QStringLiteral("WorkBooks"), {1}).get(QStringLiteral("Sheets"), {1});
    excel.call(QStringLiteral("Quit"));
    // The list type is spelled out because each lambda has its own type and a bare braced list
    // could not be deduced. A second Quit raises like the other calls. The text differs from the
    // one after Close, so the two states can be told apart.
    for (const std::function<void()>& later : std::initializer_list<std::function<void()>> {
             [&] { sheet.call(QStringLiteral("cells"), {1, 1}); },
             [&] { books.get(QStringLiteral("Count")); },
             [&] { excel.get(QStringLiteral("WorkBooks")); },
             [&] { excel.call(QStringLiteral("Quit")); }})
        EXPECT_TRUE(raised(later).contains(QStringLiteral("已释放")));
}

TEST_F(SpreadsheetAutomation, ARegisteredServerAnswersAndCanFailOnAChosenCall)
{
    auto log = std::make_shared<OleCallLog>();
    // Matched without regard to case, so the "CELLS" call below counts too.
    log->failMember = QStringLiteral("cells");
    log->failOnCall = 3;
    {
        // The replacement holds until the end of this block. The factory captures the log by value
        // and so shares ownership of it, and each application it creates writes to the same log.
        ScopedOleServer server(QStringLiteral("Excel.Application"),
                               [log] { return FaultyDispatch::wrap(createSpreadsheetApplication(), log); });
        OleVariant excel = CreateOleObject(QStringLiteral("excel.application"));
        excel.get(QStringLiteral("WorkBooks")).call(QStringLiteral("open"), {path_});
        // This sheet is wrapped as well, since each invoke wraps the object it returns; otherwise
        // its cell calls would bypass the counter.
        const OleVariant sheet = excel.get(QStringLiteral("WorkBooks"), {1}).get(QStringLiteral("Sheets"), {1});
        sheet.call(QStringLiteral("cells"), {1, 1});
        sheet.call(QStringLiteral("CELLS"), {1, 2});
        // The counter goes 1, 2, 3 over the three calls and equals failOnCall on this one. The
        // wrapper throws before it reaches the real sheet, and the text must arrive exactly as
        // set.
        EXPECT_EQ(str(raised([&] { sheet.call(QStringLiteral("cells"), {1, 3}); })), "自动化调用失败");
        EXPECT_TRUE(log->calls.contains(QStringLiteral("open")));
    }
    // The guard put the real server back.
    const auto before = log->calls.size();
    // Using an application created after the block must leave the log's length unchanged, which
    // shows that it is not wrapped.
    OleVariant excel = CreateOleObject(QStringLiteral("Excel.application"));
    excel.get(QStringLiteral("WorkBooks"));
    EXPECT_EQ(log->calls.size(), before);
}

TEST_F(SpreadsheetAutomation, ARangesValueHoldsItsRowsOfValues)
{
    OleVariant excel = CreateOleObject(QStringLiteral("Excel.application"));
    excel.get(QStringLiteral("WorkBooks")).call(QStringLiteral("open"), {path_});
    const OleVariant sheet = excel.get(QStringLiteral("WorkBooks"), {1}).get(QStringLiteral("Sheets"), {1});
    // Corners in either order, "$" allowed; each row an array of its values, empty cells Null.
    for (const QString& address : {QStringLiteral("A3:B6"), QStringLiteral("$B$6:A3")}) {
        // Both addresses mean rows 3 to 6 and columns A to B, hence 4 rows of 2 values.
        const OleVariant range = sheet.get(QStringLiteral("Range"), {address});
        EXPECT_EQ(range.get(QStringLiteral("Row")).toInt(), 3);
        EXPECT_EQ(range.get(QStringLiteral("Rows")).get(QStringLiteral("Count")).toInt(), 4);
        const Variant rows = range.get(QStringLiteral("Value")).value();
        ASSERT_EQ(rows.count(), 4);
        ASSERT_EQ(rows.at(0).count(), 2);
        // The arrays count from 0 while the sheet counts from 1: B3 is at(0).at(1), and A6 is at(6
        // - 3).at(0).
        EXPECT_EQ(rows.at(0).at(1), Variant(QStringLiteral("b3")));
        EXPECT_EQ(rows.at(3).at(0), Variant(1001.0));
        EXPECT_TRUE(rows.at(1).at(0).isNull());
    }
    // One cell's value is the value itself, as Cells gives it.
    EXPECT_EQ(sheet.get(QStringLiteral("Range"), {QStringLiteral("I105")}).get(QStringLiteral("Value")).value(),
              sheet.call(QStringLiteral("Cells"), {105, 9}).value());
    // In turn: row zero, digits before letters, three corners, no address, and the column just
    // past XFD, the last one of an xlsx sheet.
    for (const QString& bad : {QStringLiteral("A0"), QStringLiteral("6A"), QStringLiteral("A1:B2:C3"), QString(), QStringLiteral("XFE1")}) {
        const QString message = raised([&] { sheet.get(QStringLiteral("Range"), {bad}); });
        EXPECT_TRUE(message.contains(QStringLiteral("单元格区域"))) << str(message);
    }
}

TEST_F(SpreadsheetAutomation, AWorkbookOpenedForTheImportKeepsItsColumnsAndReadsItsSheetsWhenUsed)
{
    // Columns 1 to 12 from row 1; the second sheet's part is damaged.
    const QString path = dir_.filePath(QStringLiteral("wide.xlsx"));
    QByteArray rows;
    // Each value tells its own position as row * 100 + column, so row 30, column 9 holds 3009 and
    // a shifted read shows at once. The cells carry no reference, so their column follows from
    // their order.
    for (int r = 1; r <= 30; ++r) {
        rows += "<row r=\"" + QByteArray::number(r) + "\">";
        for (int c = 1; c <= 12; ++c)
            rows += "<c><v>" + QByteArray::number(r * 100 + c) + "</v></c>";
        rows += "</row>";
    }
    // In the second sheet "x" stands in a cell without a type, which makes it a number that cannot
    // be parsed.
    writeRawXlsx(path, {{QStringLiteral("甲"), worksheetXml(rows)},
                        {QStringLiteral("乙"), worksheetXml("<row r=\"1\"><c><v>x</v></c></row>")},
                        {QStringLiteral("丙"), worksheetXml(rows)}});

    OleVariant excel = CreateOleObject(QStringLiteral("Excel.application"));
    EXPECT_EQ(excel.get(QStringLiteral("ReadColumns")).toInt(), 0);
    // Nine of the twelve columns are kept, so column 9 is the last that can be read and column 10
    // the first that is refused.
    excel.set(QStringLiteral("ReadColumns"), 9);
    excel.set(QStringLiteral("ReadSheetsOnDemand"), true);
    excel.get(QStringLiteral("WorkBooks")).call(QStringLiteral("open"), {path});
    const OleVariant sheets = excel.get(QStringLiteral("WorkBooks"), {1}).get(QStringLiteral("Sheets"));
    const OleVariant first = sheets.get(QStringLiteral("Item"), {1});
    EXPECT_EQ(first.call(QStringLiteral("Cells"), {30, 9}).toString(), QStringLiteral("3009"));
    // Cells right of the kept columns are not there to be read, but the used range is whole.
    EXPECT_TRUE(raised([&] { first.call(QStringLiteral("Cells"), {30, 10}); }).contains(QStringLiteral("第10列未读取")));
    EXPECT_EQ(first.get(QStringLiteral("UsedRange")).get(QStringLiteral("Columns")).get(QStringLiteral("Count")).toInt(), 12);
    // The damaged sheet is named without being read, and raises only when its cells are used.
    const OleVariant second = sheets.get(QStringLiteral("Item"), {QStringLiteral("乙")});
    EXPECT_EQ(second.get(QStringLiteral("Name")).toString(), QStringLiteral("乙"));
    const QString damage = raised([&] { second.call(QStringLiteral("Cells"), {1, 1}); });
    EXPECT_TRUE(damage.contains(QStringLiteral("wide.xlsx"))) << str(damage);
    EXPECT_TRUE(damage.contains(QStringLiteral("单元格的数值“x”无效"))) << str(damage);
    // The sheets around it read all the same, also the first again.
    EXPECT_EQ(sheets.get(QStringLiteral("Item"), {3}).call(QStringLiteral("Cells"), {2, 1}).toString(), QStringLiteral("201"));
    // The failure in the second sheet leaves handles taken before it usable.
    EXPECT_EQ(first.call(QStringLiteral("Cells"), {1, 1}).toString(), QStringLiteral("101"));

    // Opened as before, the workbook keeps every column and its damage is told on opening.
    OleVariant plain = CreateOleObject(QStringLiteral("Excel.application"));
    // This instance has neither option set, so the same file already fails in open. That pins the
    // default behaviour apart from the import's.
    EXPECT_TRUE(raised([&] { plain.get(QStringLiteral("WorkBooks")).call(QStringLiteral("open"), {path}); }).contains(QStringLiteral("无效")));
    EXPECT_TRUE(raised([&] { excel.set(QStringLiteral("ReadColumns"), -1); }).contains(QStringLiteral("超出范围")));
}
