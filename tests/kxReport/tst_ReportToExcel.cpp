// kxReport's ReportToExcel, loaded by name as the plug-in loads it, on a real grid in an
// offscreen window; the files are read back by openpyxl, xlrd, FreeXL and our reader.
#include "IndependentReaders.h"
#include "WriterFixtures.h"

#include "libraries/kxReport/ReportToExcel.h"
#include "platform/core/recordset/Recordset.h"
#include "platform/data/TADODataSet.h"
#include "platform/data/TDataSource.h"
#include "platform/grid/TDBGridEh.h"
#include "packages/kxmoLib/WaitForm.h"
#include "platform/spreadsheet/readers/XlsReader.h"
#include "platform/widgets/DesignWidth.h"
#include "tests/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QLabel>
#include <QLibrary>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace kx;
using namespace kx::testing;

namespace {

// A dataset that is not an ADO dataset: rows held in memory, walked record by record.
class MemoryDataSet : public TDataSet {
public:
    // Each row must list its values in the order of defs, since valueAt uses the field's index for
    // both.
    MemoryDataSet(std::vector<TFieldDef> defs, std::vector<VariantArray> rows)
        : defs_(std::move(defs)), rows_(std::move(rows)) {}
    // A closed data set counts no records, even though rows_ is already filled.
    int recordCount() const override { return active() ? static_cast<int>(rows_.size()) : 0; }
    int recNo() const override { return current_; }
    // Takes any number unchecked and signals every move. The test counts these signals to see
    // whether an export walks the records silently.
    void setRecNo(int value) override
    {
        current_ = value;
        notifyDataChanged();
    }
    int moves = 0;

protected:
    // Record numbers run from 1, and -1 means that there is no current record, as in an empty data
    // set.
    void doOpen() override
    {
        setFieldDefs(defs_);
        current_ = rows_.empty() ? -1 : 1;
    }
    void doClose() override { current_ = -1; }
    // at() throws std::out_of_range for record number 0 or -1 instead of reading outside the rows.
    Variant valueAt(int recNo, int fieldIndex) const override { return rows_.at(recNo - 1).at(fieldIndex); }
    // The record number can serve as the bookmark because rows_ is never reordered or shortened.
    TBookmark bookmarkOf(int recNo) const override { return recNo; }
    // A bookmark outside 1 to the number of rows gives -1, the same value as no current record.
    int recNoOf(TBookmark bookmark) const override
    {
        return bookmark >= 1 && bookmark <= static_cast<TBookmark>(rows_.size()) ? static_cast<int>(bookmark) : -1;
    }

private:
    std::vector<TFieldDef> defs_;
    std::vector<VariantArray> rows_;
    int current_ = -1;
};

// An aggregate, so the table of columns can leave visible out; the hidden column is the one that
// sets it.
struct GridColumn {
    const char* field;
    const char* title; // nullptr: no caption of its own
    int width;
    bool visible = true;
};

// A non-zero scale also sets the precision to 18; fields without decimals keep 0 for both.
FieldInfo field(const char* name, FieldType type, int scale = 0)
{
    FieldInfo f;
    f.name = QString::fromUtf8(name);
    f.type = type;
    f.numericScale = scale;
    f.precision = scale ? 18 : 0;
    return f;
}

// Makes the same rows for the same count, so a test can work out what any row holds. Tests that
// need an odd value append a row of their own.
RecordsetPtr voucherRecordset(int rows)
{
    // addRow below gives its values by position, so a field added here needs a value at the same
    // place there, and in the rows that tests append.
    auto rs = std::make_shared<Recordset>(std::vector<FieldInfo> {
        field("kjkm", FieldType::String), field("kmmc", FieldType::String), field("kjqj", FieldType::Int32),
        field("bwb", FieldType::Numeric, 2), field("jdfx", FieldType::String), field("hl", FieldType::Numeric, 6),
        field("d_make", FieldType::DateTime), field("T0", FieldType::String), field("hidden", FieldType::String)});
    for (int i = 0; i < rows; ++i) {
        // Rows 0, 3, 6 and so on are credit: of 40 rows, 14 have C and 26 have D.
        const bool debit = i % 3 != 0;
        // The code is cut from a seven-digit number to keep leading zeros: 1001002 becomes 001002.
        // Every fifth name, from row 4 on, is Null. Decimal takes the digits and the scale, so row
        // 0 has the amount 1000.00 and the rate 7.123456. Amounts grow by 0.37 a row and never
        // repeat, which the sorting test needs.
        rs->addRow({QStringLiteral("%1").arg(1001002 + i, 7, 10, QLatin1Char('0')).right(6),
                    i % 5 == 4 ? Variant() : Variant(QString::fromUtf8("银行存款——工商银行%1").arg(i)),
                    std::int32_t(2024001 + i % 12), Decimal(100000 + i * 37, 2),
                    debit ? Variant("D") : Variant("C"), Decimal(7123456 + i, 6),
                    DateTime(QDate(2024, 1, 1).addDays(i % 366)), QStringLiteral("001"), QStringLiteral("secret")});
    }
    return rs;
}

} // namespace

// A test builds its view with buildView or buildAdoView, exports through run, and compares what
// independent readers find in the file with rows taken from the data set. The library is resolved
// once, while the view is thrown away after each test.
class ReportToExcelTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    ReportToExcelFunc report = nullptr;

    // Owns the widgets, the source and the action; the pointers below refer to its children and
    // end with it.
    std::unique_ptr<QWidget> view;
    TDBGridEh* grid = nullptr;
    TDataSource* source = nullptr;
    TADODataSet* dataSet = nullptr;
    QObject* action = nullptr;

    // With hidden left out, nine columns reach the worksheet, counted from 0: bwb is 3, jdfx 4, hl
    // 5, d_make 6, T0 7 and t9 8. Those positions are written out in the tests, so a column
    // inserted here shifts them.
    const std::vector<GridColumn> columns = {
        {"kjkm", "会计科目代码", 82}, {"kmmc", "会计科目名称", 88}, {"kjqj", "期间", 70}, {"bwb", "本位币", 72}, {"jdfx", "借方/贷方", 63}, {"hidden", "隐藏", 50, false}, {"hl", "汇兑率", 52}, {"d_make", "业务日期", 61}, {"T0", nullptr, 57}, {"t9", "T9", 45}, // the recordset lacks t9: the column stays empty
    };

    // The view: a panel with a label and a frame holding the grid, as the export window has.
    void buildView(TDataSet* data)
    {
        // The grid sits two levels down, inside the frame, so an export has to search the view for
        // it. data may be null, in which case the caller attaches a data set later.
        view = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(view.get());
        layout->addWidget(new QLabel("period", view.get()));
        auto* frame = new QWidget(view.get());
        layout->addWidget(frame);
        auto* frameLayout = new QVBoxLayout(frame);
        grid = new TDBGridEh(frame);
        frameLayout->addWidget(grid);
        source = new TDataSource(view.get());
        source->setDataSet(data);
        grid->setDataSource(source);
        for (const GridColumn& c : columns) {
            TColumnEh* column = grid->columns()->add();
            column->setFieldName(QString::fromUtf8(c.field));
            // A column without a title keeps whatever caption it gets by itself; for T0
            // expectedHeaders expects the field's name.
            if (c.title)
                column->title().setCaption(QString::fromUtf8(c.title));
            column->setWidth(c.width);
            column->setVisible(c.visible);
        }
        action = new QObject(view.get());
        action->setProperty("ReportTitle", QString::fromUtf8("凭证数据导出"));
        action->setProperty("ShowTitle", true);
        view->resize(800, 300);
        view->show();
    }

    void buildAdoView(int rows)
    {
        // The view has to exist first, because the data set becomes its child. The recordset is in
        // place before the source gets the data set, so the grid meets it with its rows.
        buildView(nullptr);
        dataSet = new TADODataSet(view.get());
        dataSet->setRecordset(voucherRecordset(rows));
        source->setDataSet(dataSet);
    }

    bool run(const QString& path, QString* error)
    {
        // Named, so that the bytes behind the pointer outlive the call.
        const QByteArray name = path.toUtf8();
        return report(action, view.get(), name.constData(), error);
    }

    // What each exported visible column holds for recordset row values (in grid order).
    static VariantArray expectedRow(const VariantArray& values)
    {
        // kjkm kmmc kjqj bwb jdfx [hidden] hl d_make T0 t9
        return {values[0], values[1], values[2].toDouble(), values[3], values[4], values[5], values[6], values[7],
                Variant()};
    }
    // Position p follows the data set's filter and sort order, as the sorting test confirms. The
    // field hidden is dropped before expectedRow, whose indexes count without it.
    static std::vector<VariantArray> recordsetRows(const Recordset& rs)
    {
        std::vector<VariantArray> rows;
        for (int p = 0; p < rs.recordCount(); ++p) {
            VariantArray row;
            for (int f = 0; f < rs.fieldCount(); ++f)
                if (rs.field(f).name != QLatin1String("hidden"))
                    row.push_back(rs.valueAt(p, f));
            // expectedRow turns the whole-number period into a double and adds an empty value for
            // t9, which the recordset does not have.
            rows.push_back(expectedRow(row));
        }
        return rows;
    }

    // firstDataRow counts from 0: 2 under a title and a header, 1 under a header alone. A failing
    // check here returns from this helper only; the test is marked as failed, but its next lines
    // still run.
    static void compareSheet(const ReadSheet& sheet, int firstDataRow, const std::vector<VariantArray>& rows,
                             const char* reader)
    {
        // More rows than expected pass this check, so a test that cares about the exact number
        // compares it separately.
        QVERIFY2(static_cast<int>(sheet.rows.size()) >= firstDataRow + static_cast<int>(rows.size()), reader);
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                // A reader may leave blank cells out. A missing cell is treated as an empty one,
                // which then matches an expected Null.
                const ReadCell* cell = sheet.at(firstDataRow + static_cast<int>(r), static_cast<int>(c));
                const QString why = differs(cell ? *cell : ReadCell {}, rows[r][c]);
                QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("%1 row %2 column %3: %4")
                                                       .arg(reader)
                                                       .arg(r)
                                                       .arg(c)
                                                       .arg(why)));
            }
    }

    // Follows the order of columns without the hidden one, and must be changed together with it.
    static QStringList expectedHeaders()
    {
        return {QString::fromUtf8("会计科目代码"), QString::fromUtf8("会计科目名称"), QString::fromUtf8("期间"),
                QString::fromUtf8("本位币"), QString::fromUtf8("借方/贷方"), QString::fromUtf8("汇兑率"),
                QString::fromUtf8("业务日期"), QStringLiteral("T0"), QStringLiteral("T9")};
    }

    static void compareHeaders(const ReadSheet& sheet, int row)
    {
        const QStringList headers = expectedHeaders();
        for (int c = 0; c < headers.size(); ++c) {
            // A missing header cell is a null pointer and has to be caught before the next line
            // reads through it.
            QVERIFY(sheet.at(row, c));
            QCOMPARE(sheet.at(row, c)->value.toString(), headers[c]);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The library stays loaded when this local object is destroyed, so report can be called by
        // the later tests.
        QLibrary library(qEnvironmentVariable("KX_BIN_DIR") + QStringLiteral("/libkxReport.so"));
        report = reinterpret_cast<ReportToExcelFunc>(library.resolve("ReportToExcel"));
        QVERIFY2(report, qPrintable(library.errorString()));
    }

    void cleanup()
    {
        // Deletes the whole tree of children. It runs after failed tests too, so no test needs to
        // tidy up its view.
        view.reset();
        grid = nullptr;
        dataSet = nullptr;
    }

    void xlsxCellsKeepTheirTypes()
    {
        buildAdoView(25);
        const QString file = dir.filePath(QString::fromUtf8("凭证数据导出[2024-01-01至2024-01-31].xlsx"));
        QString error = "not cleared";
        QVERIFY(run(file, &error));
        QCOMPARE(action->property("ExportedRows").toLongLong(), 25);
        QCOMPARE(action->property("ExportedSheets").toInt(), 1);
        const auto sheets = readWithPython(file);
        QCOMPARE(sheets.size(), 1u);
        const ReadSheet& s = sheets[0];
        // The worksheet takes its name from ReportTitle and not from the file, whose name has
        // brackets and a period in it.
        QCOMPARE(s.name, QString::fromUtf8("凭证数据导出"));
        QCOMPARE(s.at(0, 0)->value, Variant(QString::fromUtf8("凭证数据导出")));
        QVERIFY(s.at(0, 0)->bold);
        QCOMPARE(s.merged.size(), 1u);
        // The ends are exclusive: row 0 up to 1 and columns 0 up to 9, so the title spans the nine
        // exported columns.
        QCOMPARE(s.merged[0], (std::vector<int> {0, 1, 0, 9}));
        compareHeaders(s, 1);
        compareSheet(s, 2, recordsetRows(*dataSet->recordset()), "openpyxl");
        QCOMPARE(s.at(2, 0)->value, Variant("001002")); // a code keeps its leading zeros
        // The decimals shown come from the scale of the field: 2 for bwb, 6 for hl.
        QCOMPARE(s.at(2, 3)->format, QStringLiteral("0.00"));
        QCOMPARE(s.at(2, 5)->format, QStringLiteral("0.000000"));
        QCOMPARE(s.at(2, 6)->format, QStringLiteral("yyyy-mm-dd"));
        QCOMPARE(s.at(2, 2)->format, QStringLiteral("0"));
        // A text column as wide as the grid's: its pixels in digits of the grid's font.
        const double digit = averageDigitWidth(QFontMetricsF(grid->font(), grid));
        // With digits 7 pixels wide, for example, 88 / 7 + 0.71 is about 13.28, and the width read
        // back may be less than one character away from that.
        QVERIFY2(std::abs(s.widths[1] - (88 / digit + 0.71)) < 1.0, qPrintable(QString::number(s.widths[1])));
    }

    void numberAndDateColumnsHoldTheirLongestValue()
    {
        // The view starts with an empty recordset, which is replaced once the row with the long
        // values has been added.
        buildAdoView(0);
        auto rs = voucherRecordset(5);
        // Far wider than the grid's 72 and 52 pixels show.
        rs->addRow({"x", "y", std::int32_t(2024001), Decimal(-9999999999999999, 2), "D",
                    Decimal(1234567891, 6), DateTime(QDate(2024, 12, 31)), "001", "s"});
        dataSet->setRecordset(rs);
        // openpyxl gives widths in characters (the .xls reader gives them in its own units).
        for (const char* name : {"wide.xlsx"}) {
            const QString file = dir.filePath(QString::fromLatin1(name));
            QString error;
            QVERIFY2(run(file, &error), qPrintable(error));
            const auto sheets = readWithPython(file);
            QCOMPARE(sheets.size(), 1u);
            const ReadSheet& s = sheets[0];
            // Characters of the longest value in the column's format, and the cell's room.
            QVERIFY2(s.widths[3] >= QStringLiteral("-99999999999999.99").size() + 1, name);
            // The longest rate has 11 characters, so at least 12 are asked for. In the same way
            // the amount of 18 characters needs 19, and the date of 10 needs 11.
            QVERIFY2(s.widths[5] >= QStringLiteral("1234.567891").size() + 1, name);
            QVERIFY2(s.widths[6] >= QStringLiteral("2024-12-31").size() + 1, name);
            // A text column keeps the grid's width, however long its texts.
            QVERIFY2(s.widths[1] < 30, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name)).arg(s.widths[1])));
        }
    }

    void progressIsShownAndClosedOnEveryWayOut()
    {
        std::vector<std::pair<WaitFormEvent, QString>> events;
        // Declared after events, so it is destroyed before the vector its lambda writes to.
        const ScopedWaitFormHandler waits([&](WaitFormEvent e, const QString& text) { events.emplace_back(e, text); });
        buildAdoView(25);
        QString error;
        QVERIFY(run(dir.filePath(QStringLiteral("progress.xlsx")), &error));
        QVERIFY(events.size() >= 2);
        QCOMPARE(events.front().first, WaitFormEvent::Show);
        // The first text appears before any row is written and already knows the total.
        QCOMPARE(events.front().second, QString::fromUtf8("正在导出，已写入 0 / 25 行..."));
        QCOMPARE(events.back().first, WaitFormEvent::Close);

        // A writer failing half-way closes it too.
        events.clear();
        // Excel allows 32,767 characters in a cell, so the name of 40,000 is refused. It stands in
        // the last row, after three good ones have been handled.
        auto rs = voucherRecordset(3);
        rs->addRow({"x", QString(40000, QLatin1Char('z')), std::int32_t(1), Decimal(1, 2), "D", Decimal(1, 6),
                    DateTime(QDate(2024, 1, 1)), "001", "s"});
        dataSet->setRecordset(rs);
        QVERIFY(!run(dir.filePath(QStringLiteral("fails.xlsx")), &error));
        QVERIFY(!events.empty());
        // Looking at the last event, not just for a Close somewhere, shows that nothing was opened
        // again after the failure.
        QCOMPARE(events.back().first, WaitFormEvent::Close);
        QVERIFY(!WaitFormShown());
    }

    void xlsCellsReadByXlrdFreeXlAndOurReader()
    {
        buildAdoView(25);
        const QString file = dir.filePath(QStringLiteral("vouchers.xls"));
        QString error;
        QVERIFY(run(file, &error));
        QVERIFY(error.isEmpty());
        const std::vector<VariantArray> rows = recordsetRows(*dataSet->recordset());

        // The same helper reads both formats; for an .xls the reader behind it is xlrd.
        const auto xlrd = readWithPython(file);
        QCOMPARE(xlrd.size(), 1u);
        QCOMPARE(xlrd[0].name, QString::fromUtf8("凭证数据导出"));
        compareHeaders(xlrd[0], 1);
        compareSheet(xlrd[0], 2, rows, "xlrd");
        QCOMPARE(xlrd[0].at(2, 3)->format, QStringLiteral("0.00"));
        QCOMPARE(xlrd[0].at(2, 5)->format, QStringLiteral("0.000000"));
        QCOMPARE(xlrd[0].merged.size(), 1u);

        // Only the number of sheets and the values are compared here; formats and merged cells
        // were checked with xlrd.
        const auto freexl = readWithFreeXl(file);
        QCOMPARE(freexl.size(), 1u);
        compareSheet(freexl[0], 2, rows, "FreeXL");

        const auto ours = spreadsheet::openXlsWorkbook(file);
        // Our reader counts cells from 1, so cell(3, 1) is the one the other readers have at(2,
        // 0).
        QCOMPARE(ours->sheet(0).cell(3, 1), Variant("001002"));
        QCOMPARE(ours->sheet(0).rowCount(), 2 + 25);
    }

    void seventyThousandRowsToXlsFillTwoWorksheets()
    {
        const int total = 70000;
        buildAdoView(total);
        const QString file = dir.filePath(QStringLiteral("big.xls"));
        QString error;
        QVERIFY(run(file, &error));
        // What was written, told to the action.
        QCOMPARE(action->property("ExportedRows").toLongLong(), qlonglong(total));
        QCOMPARE(action->property("ExportedSheets").toInt(), 2);
        const auto ours = spreadsheet::openXlsWorkbook(file);
        QCOMPARE(ours->sheetCount(), 2);
        QCOMPARE(ours->sheet(1).name(), QString::fromUtf8("凭证数据导出 (2)"));
        // Title and header are repeated on each worksheet, which leaves 65,534 rows for data.
        const int perSheet = 65536 - 2;
        QCOMPARE(ours->sheet(0).rowCount(), 65536);
        // Two rows on top and the 4,466 that did not fit on the first worksheet make 4,468.
        QCOMPARE(ours->sheet(1).rowCount(), 2 + total - perSheet);
        const std::vector<VariantArray> rows = recordsetRows(*dataSet->recordset());
        // Runs on across both worksheets, so a row lost or doubled where the sheet changes would
        // shift every comparison after it.
        int seen = 0;
        for (int s = 0; s < 2; ++s) {
            const auto& sheet = ours->sheet(s);
            QCOMPARE(sheet.cell(2, 1), Variant(QString::fromUtf8("会计科目代码")));
            // Data starts at row 3 because cells count from 1 and title and header come first.
            for (int r = 3; r <= sheet.rowCount(); ++r, ++seen)
                for (int c = 0; c < 9; ++c) {
                    const QString why = differs(ReadCell {sheet.cell(r, c + 1), {}, false}, rows[seen][c]);
                    QVERIFY2(why.isEmpty(), qPrintable(why));
                }
        }
        QCOMPARE(seen, total);
        const auto xlrd = readWithPython(file);
        QCOMPARE(xlrd.size(), 2u);
        // The first row of the second worksheet is rows[65534], the first one that had no room on
        // the sheet before.
        compareSheet(xlrd[1], 2, std::vector<VariantArray>(rows.begin() + perSheet, rows.end()), "xlrd");
    }

    void sortedAndFilteredDataSetExportsInItsCurrentOrder()
    {
        buildAdoView(40);
        // Leaves the debit rows, 26 of 40.
        dataSet->setFilter(QStringLiteral("jdfx = 'D'"));
        dataSet->setSort(QStringLiteral("bwb DESC"));
        dataSet->setRecNo(5);
        // Read back instead of assumed, so the later check concerns the export alone and not what
        // setRecNo made of 5.
        const int recNo = dataSet->recNo();
        const QString file = dir.filePath(QStringLiteral("sorted.xlsx"));
        QString error;
        QVERIFY(run(file, &error));
        QCOMPARE(dataSet->recNo(), recNo);
        const std::vector<VariantArray> rows = recordsetRows(*dataSet->recordset());
        // Makes sure that the filter took effect; otherwise the comparison below would say nothing
        // about filtered rows.
        QVERIFY(rows.size() < 40u && rows.size() > 10u);
        // Strictly falling is right here, because no two amounts of voucherRecordset are equal.
        for (std::size_t i = 1; i < rows.size(); ++i)
            QVERIFY(rows[i - 1][3].toDouble() > rows[i][3].toDouble());
        const auto sheets = readWithPython(file);
        // Must match exactly: compareSheet would let rows that the filter hid pass at the end of
        // the sheet.
        QCOMPARE(sheets[0].rows.size(), rows.size() + 2);
        compareSheet(sheets[0], 2, rows, "openpyxl");
    }

    void otherDataSetsAreWalkedAndTheCurrentRecordRestored()
    {
        // Three fields for a grid of ten columns; the other visible columns must get headers and
        // empty cells.
        std::vector<TFieldDef> defs = {{"kjkm", TFieldType::ftWideString}, {"bwb", TFieldType::ftFMTBcd, 0, 18, 2}, {"d_make", TFieldType::ftDate}};
        std::vector<VariantArray> values;
        for (int i = 0; i < 12; ++i)
            values.push_back({QStringLiteral("00%1").arg(i), Decimal(i * 125, 2), DateTime(QDate(2024, 2, 1 + i))});
        // Belongs to nobody until setParent below gives it to the view, which exists only after
        // buildView.
        auto* memory = new MemoryDataSet(defs, values);
        buildView(memory);
        memory->setParent(view.get());
        memory->open();
        // Moves to a record in the middle before the signal is connected, so this move is not
        // counted and a return to the first or last record would be noticed.
        memory->setRecNo(7);
        int changes = 0;
        connect(memory, &TDataSet::dataChanged, [&] { ++changes; });
        // Has to come after buildView, which sets the title to be shown.
        action->setProperty("ShowTitle", false);
        const QString file = dir.filePath(QStringLiteral("memory.xls"));
        QString error;
        QVERIFY2(run(file, &error), qPrintable(error));
        QCOMPARE(action->property("ExportedRows").toLongLong(), 12);
        QCOMPARE(memory->recNo(), 7);
        // An export may disable the controls while it walks the records, but must leave them
        // enabled.
        QVERIFY(!memory->controlsDisabled());
        QVERIFY(changes <= 1); // one notification when the controls come back, none per record
        const auto xlrd = readWithPython(file);
        QVERIFY(xlrd[0].merged.empty());
        compareHeaders(xlrd[0], 0); // no title row
        std::vector<VariantArray> rows;
        // The three fields land at 0, 3 and 6, the places of kjkm, bwb and d_make among the
        // exported columns.
        for (const VariantArray& v : values)
            rows.push_back({v[0], Variant(), Variant(), v[1], Variant(), Variant(), v[2], Variant(), Variant()});
        // Without a title the header moves up to row 0 and the data starts at row 1.
        compareSheet(xlrd[0], 1, rows, "xlrd");
        QCOMPARE(xlrd[0].at(1, 3)->format, QStringLiteral("0.00"));
    }

    void theFirstGridDepthFirstIsExported()
    {
        buildAdoView(3);
        // A second grid after the first one's frame must not be chosen.
        auto* other = new TDBGridEh(view.get());
        // This grid is a direct child of the view, while the expected one lies deeper, inside the
        // frame. A search level by level would find this one first, so the header tells the two
        // orders apart.
        TColumnEh* c = other->columns()->add();
        c->setFieldName("kjkm");
        c->title().setCaption("other grid");
        const QString file = dir.filePath(QStringLiteral("first.xlsx"));
        QString error;
        QVERIFY(run(file, &error));
        QCOMPARE(readWithPython(file)[0].at(1, 0)->value.toString(), QString::fromUtf8("会计科目代码"));
        // The grid itself as the view.
        const QByteArray name = dir.filePath("grid-as-view.xlsx").toUtf8();
        // The search must include the widget it is given, not only its children.
        QVERIFY(report(action, grid, name.constData(), &error));
    }

    void failuresReturnFalseWithTheirText()
    {
        buildAdoView(3);
        QString error;
        QLabel noGrid("nothing here");
        const QByteArray name = dir.filePath("none.xlsx").toUtf8();
        QVERIFY(!report(action, &noGrid, name.constData(), &error));
        QCOMPARE(error, QString::fromUtf8("未找到可导出的表格"));
        // A null view is answered with the same text as a view that has no grid.
        QVERIFY(!report(action, nullptr, name.constData(), &error));
        QCOMPARE(error, QString::fromUtf8("未找到可导出的表格"));
        // Both refusals above used this name, and neither may have created the file.
        QVERIFY(!QFile::exists(dir.filePath("none.xlsx")));

        QVERIFY(!run(dir.filePath("report.csv"), &error));
        QVERIFY2(error.startsWith(QString::fromUtf8("不支持的文件类型")), qPrintable(error));

        // The folders in the path do not exist, and the export reports that instead of creating
        // them.
        QVERIFY(!run(dir.filePath("missing/folder/report.xlsx"), &error));
        QVERIFY2(error.startsWith(QString::fromUtf8("无法写入文件")), qPrintable(error));

        QVERIFY(!report(action, view.get(), nullptr, &error));
        QVERIFY(!error.isEmpty());
        // A null error text is allowed.
        QVERIFY(!report(action, &noGrid, name.constData(), nullptr));
    }

    void aFailedExportLeavesTheExistingFileUntouched()
    {
        buildAdoView(3);
        // A text longer than a cell holds makes the writer fail half-way.
        auto rs = voucherRecordset(3);
        // Three good rows come before the one that fails, so writing is under way when it stops.
        rs->addRow({"x", QString(40000, QLatin1Char('z')), std::int32_t(1), Decimal(1, 2), "D", Decimal(1, 6),
                    DateTime(QDate(2024, 1, 1)), "001", "s"});
        dataSet->setRecordset(rs);
        // Both writers are tried, since each has to keep its unfinished output away from the
        // target.
        for (const char* name : {"existing.xlsx", "existing.xls"}) {
            const QString file = dir.filePath(QString::fromUtf8(name));
            QVERIFY(writeFile(file, "the user's old export"));
            QString error;
            QVERIFY(!run(file, &error));
            QVERIFY2(error.startsWith(QString::fromUtf8("无法写入文件")), qPrintable(error));
            QCOMPARE(readFile(file), QByteArray("the user's old export"));
        }
        // The folder also holds the files of earlier tests, so the check looks for names with a
        // leading dot and not for an exact list. entryList leaves such names out unless
        // QDir::Hidden is given.
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        for (const QString& f : left)
            QVERIFY2(!f.startsWith('.'), qPrintable(f)); // no temporary files left behind
    }

    void anUnwritableFolderFailsAndLeavesTheTarget()
    {
        // Root may write to a folder whatever its mode says, so the export would not fail there.
        KX_QTEST_REQUIRE_UNPRIVILEGED();
        buildAdoView(3);
        const QString folder = dir.filePath("readonly");
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + "/export.xlsx";
        // The file itself stays writable. What fails is creating a new entry in its folder, once
        // that has mode 0555.
        QVERIFY(writeFile(file, "old"));
        ::chmod(QFile::encodeName(folder).constData(), 0555);
        QString error;
        // The result is kept and checked after the mode is restored. A failed QVERIFY returns at
        // once and would leave a folder that the temporary directory cannot empty.
        const bool ok = run(file, &error);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        QVERIFY(!ok);
        QVERIFY(error.startsWith(QString::fromUtf8("无法写入文件")));
        QCOMPARE(readFile(file), QByteArray("old"));
    }
};

// Supplies main with the application object that widgets need; the moc file follows because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(ReportToExcelTest)
#include "tst_ReportToExcel.moc"
