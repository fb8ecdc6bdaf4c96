/*
 * Checks the item model behind the grid through its public roles and signals, and the painting and
 * tool tips that rest on it. Data runs from a recordset through a dataset and a data source into
 * the grid, and most tests build that chain with a shared fixture whose model is watched by Qt's
 * model tester. Tests change the dataset, the columns or the handlers and then read cells, count
 * signals or compare pixels. Model rows count from 0 while record numbers count from 1, so row 2
 * is record 3. Handlers learn which row is asked for from the dataset's active record, which must
 * return to the cursor after each read.
 */
#include "platform/core/DateTime.h"
#include "platform/core/Recordset.h"
#include "platform/data/TADODataSet.h"
#include "platform/data/TDataSource.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/TDBGridEh.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBrush>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>

using namespace kx;
using grid_detail::GridCell;
using grid_detail::GridModel;

namespace {

// code "C<n>", name "name <n>", amount n * 1.5, done for even n; n from 1 to rows.
RecordsetPtr makeRows(int rows)
{
    // The code and name fields keep the default type of FieldInfo; only amount and done set one.
    std::vector<FieldInfo> f(4);
    f[0].name = QStringLiteral("code");
    f[1].name = QStringLiteral("name");
    f[2].name = QStringLiteral("amount");
    f[2].type = FieldType::Double;
    f[3].name = QStringLiteral("done");
    f[3].type = FieldType::Boolean;
    auto rs = std::make_shared<Recordset>(f);
    // For n = 3 the row is C003, "name 3", 4.5 and false. The number is padded to three digits so
    // that sorting by code as text gives the same order as sorting by n, which holds up to 999
    // rows.
    for (int n = 1; n <= rows; ++n)
        rs->addRow({Variant(QStringLiteral("C%1").arg(n, 3, 10, QLatin1Char('0'))),
                    Variant(QStringLiteral("name %1").arg(n)), Variant(n * 1.5),
                    Variant(n % 2 == 0)});
    return rs;
}

// Differs from the white default background, so a cell marked by a handler can be told from an
// untouched one by colour alone.
const QColor kMarked(0xDF, 0xE8, 0xF6);

// The grid over a recordset dataset, a model tester watching its model from the start.
struct ModelFixture {
    // The columns and the tester are in place before the data source is attached, so the first
    // binding already runs under the tester. The window must be exposed before the tests grab
    // images or ask for cell positions.
    explicit ModelFixture(int rows)
    {
        ds.setRecordset(makeRows(rows));
        source.setDataSet(&ds);
        for (const char* name : {"code", "name", "amount", "done"})
            grid.columns()->add()->setFieldName(QString::fromLatin1(name));
        grid.columns()->items(3)->setCheckboxes(true);
        // In this mode a breach of the item model contract is reported as a failure of the running
        // test, even when none of the test's own checks would notice it.
        tester = std::make_unique<QAbstractItemModelTester>(
            grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        grid.setDataSource(&source);
        grid.resize(400, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
    }
    QVariant data(int row, int column, int role) const
    {
        return grid.model()->data(grid.model()->index(row, column), role);
    }
    QString text(int row, int column) const { return data(row, column, Qt::DisplayRole).toString(); }

    // Members are destroyed in reverse order: the tester goes before the grid whose model it
    // watches, and the grid before the source and the dataset it is bound to. Reordering them
    // would break that.
    TADODataSet ds;
    TDataSource source;
    TDBGridEh grid;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

class TestGridModel : public QObject {
    Q_OBJECT
private slots:
    void testerStaysCleanThroughResets();
    void rolesComeFromColumnsAndHandlers();
    void checkStateOnlyForCheckboxColumns();
    void drawStateShowsTheCurrentCell();
    void sortAndRefreshAnnounceChangedCells();
    void delegatePaintsTheRoles();
    void failingHandlerLeavesCellBlank();
    void figuresThatDoNotFitShowHashes();
    void columnHandlerGivesACellItsToolTip();
};

// Takes one model through rebinding, reopening, sorting, filtering and column changes. The row and
// column counts are checked after the steps, while the tester checks the signals sent along the
// way.
void TestGridModel::testerStaysCleanThroughResets()
{
    ModelFixture f(40);
    QAbstractItemModel* model = f.grid.model();
    QCOMPARE(model->rowCount(), 40);
    QCOMPARE(model->columnCount(), 4);
    // The spy starts after the fixture has bound the grid, so resets from the first binding are
    // not counted.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);

    // Rebind: another data source, then back.
    TDataSource empty;
    f.grid.setDataSource(&empty);
    QCOMPARE(model->rowCount(), 0);
    f.grid.setDataSource(&f.source);
    QCOMPARE(model->rowCount(), 40);
    // Refresh: the dataset reopened on other rows.
    f.ds.setRecordset(makeRows(25));
    QCOMPARE(model->rowCount(), 25);
    // Row 24 is the last of the 25 records, so the text shows that the new rows are read and not
    // only counted.
    QCOMPARE(f.text(24, 0), QStringLiteral("C025"));
    // Sort and filter through the recordset's indexes.
    f.ds.setSort(QStringLiteral("code DESC"));
    QCOMPARE(f.text(0, 0), QStringLiteral("C025"));
    f.ds.setFilter(QStringLiteral("amount > 30"));
    // The amount is n * 1.5, so "amount > 30" keeps n from 21 to 25, five rows. The descending
    // sort still holds under the filter, which puts C021 last.
    QCOMPARE(model->rowCount(), 5);
    QCOMPARE(f.text(4, 0), QStringLiteral("C021"));
    f.ds.setFilter(QString());
    QCOMPARE(model->rowCount(), 25);
    // Columns added and removed; the dataset closed and opened.
    f.grid.columns()->add()->setFieldName(QStringLiteral("name"));
    QCOMPARE(model->columnCount(), 5);
    f.grid.columns()->remove(0);
    QCOMPARE(model->columnCount(), 4);
    f.ds.close();
    QCOMPARE(model->rowCount(), 0);
    f.ds.open();
    QCOMPARE(model->rowCount(), 25);
    // Nine of the steps above change the number of rows or columns; the sort does not. The check
    // is a lower bound, so additional resets do not fail it.
    QVERIFY(resets.count() >= 8);
    // Painting at the end makes the view read the model in its final state while the tester is
    // still attached.
    f.grid.viewport()->grab();
}

// The grid's handler sets colours and font by record, and the column's handler then rewrites the
// text. Each role is read separately and must show the result of both.
void TestGridModel::rolesComeFromColumnsAndHandlers()
{
    ModelFixture f(10);
    f.grid.OnGetCellParams = TGetCellEhParamsEvent::fromFunction(
        [&](QObject* sender, TColumnEh*, TFont& font, QColor& background, TGridDrawState) {
            // A failed check in here leaves only the lambda, but the test is still marked as
            // failed.
            QCOMPARE(sender, &f.grid);
            // The row asked for is the active record while the handler runs.
            if (f.ds.fieldByName(u"code")->asString() == QLatin1String("C003")) {
                background = kMarked;
                font.setColor(Qt::red);
                font.setBold(true);
            }
        });
    f.grid.columns()->items(1)->OnGetCellParams = TColCellParamsEventEh::fromFunction(
        [](QObject*, bool, TColCellParamsEh& p) { p.text = p.text.toUpper(); });
    // The cursor is put on a record that none of the reads below ask for, so a read that moved it
    // would show up in the two record number checks further down.
    f.ds.setRecNo(7);

    QCOMPARE(f.text(2, 0), QStringLiteral("C003"));
    QCOMPARE(f.text(4, 1), QStringLiteral("NAME 5")); // the column's handler has the last word
    QCOMPARE(f.data(2, 0, Qt::BackgroundRole).value<QBrush>().color(), kMarked);
    QCOMPARE(f.data(2, 1, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    QVERIFY(f.data(2, 1, Qt::FontRole).value<QFont>().bold());
    // Record 4 must come out plain although record 3 was marked just before: the font and colour
    // handed to the handler start afresh for each cell.
    QCOMPARE(f.data(3, 0, Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::white));
    QVERIFY(!f.data(3, 1, Qt::FontRole).value<QFont>().bold());
    // Numbers right-aligned, text left; a word-wrapped column starts at the top.
    QCOMPARE(f.data(0, 2, Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(f.data(0, 0, Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::AlignLeft | Qt::AlignVCenter);
    f.grid.columns()->items(1)->setWordWrap(true);
    QCOMPARE(f.data(0, 1, Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::AlignLeft | Qt::AlignTop);
    // Reading a cell never moves the cursor.
    QCOMPARE(f.ds.recNo(), 7);
    QCOMPARE(f.ds.activeRecNo(), 7);
    // The whole cell in one role, as the delegate reads it.
    const GridCell cell = f.data(2, 1, GridModel::CellRole).value<GridCell>();
    // A cell in the second column of record 3 passes through both handlers: its text is
    // upper-cased by the column's, and its background is marked by the grid's.
    QVERIFY(cell.record);
    QCOMPARE(cell.text, QStringLiteral("NAME 3"));
    QCOMPARE(cell.background, kMarked);
}

void TestGridModel::checkStateOnlyForCheckboxColumns()
{
    ModelFixture f(6);
    // Row 1 holds n = 2, which is even and so done; row 2 holds n = 3, which is not.
    QCOMPARE(f.data(1, 3, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    QCOMPARE(f.data(2, 3, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    // An invalid variant tells the view to draw no check box, which is different from an unchecked
    // one.
    QVERIFY(!f.data(1, 0, Qt::CheckStateRole).isValid());
    // A key list with a value in neither place shows grey.
    TColumnEh* code = f.grid.columns()->items(0);
    // The first key stands for checked and the second for unchecked, so C001, C002 and C003 give
    // the three possible states.
    code->keyList()->setCommaText(QStringLiteral("C001,C002"));
    code->setCheckboxes(true);
    QCOMPARE(f.data(0, 0, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    QCOMPARE(f.data(1, 0, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    QCOMPARE(f.data(2, 0, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::PartiallyChecked);
    // The column's cell-parameter handler decides the box, as for the selection column.
    f.grid.columns()->items(3)->OnGetCellParams = TColCellParamsEventEh::fromFunction(
        [](QObject*, bool, TColCellParamsEh& p) { p.checkboxState = TCheckBoxState::cbChecked; });
    // Record 3 has done = false and was unchecked above; the handler's answer replaces the state
    // taken from the value.
    QCOMPARE(f.data(2, 3, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
}

void TestGridModel::drawStateShowsTheCurrentCell()
{
    ModelFixture f(10);
    f.grid.activateWindow();
    f.grid.setFocus();
    // Keyboard focus arrives through the event loop, and the focused flag depends on it, so the
    // test waits before it reads any state.
    QTRY_VERIFY(f.grid.hasFocus());
    f.ds.setRecNo(4);
    f.grid.setSelectedIndex(1);
    const auto state = [&](int row, int col) {
        return TGridDrawState::fromInt(f.data(row, col, GridModel::DrawStateRole).toInt());
    };
    // Record 4 is row 3. Without row highlighting only the current cell carries a state; its
    // neighbours in the row and the column have none.
    QCOMPARE(state(3, 1), TGridDrawState(gdSelected | gdFocused));
    QCOMPARE(state(3, 0), TGridDrawState());
    QCOMPARE(state(2, 1), TGridDrawState());
    // The focused cell's colours come with it.
    QCOMPARE(f.data(3, 1, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::white));
    f.grid.setOptionsEh(f.grid.optionsEh() | dghRowHighlight);
    // With row highlighting on, the rest of the current row is selected, but the focused flag
    // stays with the current cell.
    QCOMPARE(state(3, 0), TGridDrawState(gdSelected));
    // The handler sees the same state the role reports.
    TGridDrawState seen;
    f.grid.OnGetCellParams = TGetCellEhParamsEvent::fromFunction(
        [&](QObject*, TColumnEh*, TFont&, QColor&, TGridDrawState s) { seen = s; });
    // Read only for its side effect: asking for the text runs the handler, which stores the state
    // it was given.
    f.data(3, 1, Qt::DisplayRole);
    QCOMPARE(seen, TGridDrawState(gdSelected | gdFocused));
}

// Covers changes that keep the shape of the model. They must be announced as changed cells over
// the right range, because a view would otherwise go on showing old content.
void TestGridModel::sortAndRefreshAnnounceChangedCells()
{
    ModelFixture f(30);
    QAbstractItemModel* model = f.grid.model();
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    f.ds.setSort(QStringLiteral("amount DESC"));
    // Same number of rows: no reset, but every cell announced.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model->index(0, 0));
    // With 30 rows and 4 columns the bottom right cell is (29, 3), so the one signal spans the
    // whole model.
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model->index(29, 3));
    QCOMPARE(f.text(0, 0), QStringLiteral("C030"));
    changed.clear();
    f.ds.setRecNo(12);
    QVERIFY(changed.count() >= 1); // the current record's highlight moves
    changed.clear();
    f.grid.columns()->items(2)->setAlignment(TAlignment::taCenter);
    // Alignment concerns a single column, so the range runs down column 2 over all 30 rows and
    // leaves the other columns out.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model->index(0, 2));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model->index(29, 2));
    QCOMPARE(f.data(0, 2, Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::AlignHCenter | Qt::AlignVCenter);
}

void TestGridModel::delegatePaintsTheRoles()
{
    ModelFixture f(10);
    f.grid.OnGetCellParams = TGetCellEhParamsEvent::fromFunction(
        [&](QObject*, TColumnEh*, TFont&, QColor& background, TGridDrawState) {
            if (f.ds.activeRecNo() % 2 == 0)
                background = kMarked;
        });
    const QImage image = f.grid.viewport()->grab().toImage();
    // Records 1 and 5 stay white, and 2 and 6 are marked. The second column is sampled because the
    // current cell, drawn in selection colours, is in the first.
    for (int recNo : {1, 2, 5, 6}) {
        const QRect cell = f.grid.cellRect(recNo, 1);
        const QColor want =
            f.data(recNo - 1, 1, Qt::BackgroundRole).value<QBrush>().color();
        QCOMPARE(want, recNo % 2 == 0 ? kMarked : QColor(Qt::white));
        // The sample point is near the top right corner of the cell, beyond the end of the short
        // left-aligned text, so it shows pure background.
        QCOMPARE(image.pixelColor(cell.right() - 1, cell.top() + 1), want);
    }
}

// An exception from a handler must stay within the one cell being read: that cell turns blank, and
// the other cells are read and painted as usual.
void TestGridModel::failingHandlerLeavesCellBlank()
{
    ModelFixture f(8);
    f.grid.OnGetCellParams = TGetCellEhParamsEvent::fromFunction(
        [&](QObject*, TColumnEh*, TFont&, QColor& background, TGridDrawState) {
            // The throw comes before the background is assigned, so record 3 keeps the white
            // default that is checked in the image below.
            if (f.ds.activeRecNo() == 3)
                throw std::runtime_error("no such record");
            background = kMarked;
        });
    QCOMPARE(f.text(2, 1), QString());
    // A cell whose handler failed is marked as having no record, which tells it apart from a
    // record whose text happens to be empty.
    QVERIFY(!f.data(2, 1, GridModel::CellRole).value<GridCell>().record);
    QCOMPARE(f.text(3, 1), QStringLiteral("name 4"));
    const QImage image = f.grid.viewport()->grab().toImage();
    const QRect bad = f.grid.cellRect(3, 1), good = f.grid.cellRect(4, 1);
    QCOMPARE(image.pixelColor(bad.right() - 1, bad.top() + 1), QColor(Qt::white));
    QCOMPARE(image.pixelColor(good.right() - 1, good.top() + 1), kMarked);
    QCOMPARE(f.ds.activeRecNo(), f.ds.recNo()); // the scope ended despite the failure
}

void TestGridModel::figuresThatDoNotFitShowHashes()
{
    std::vector<FieldInfo> f(4);
    f[0].name = QStringLiteral("amount");
    f[0].type = FieldType::Double;
    f[1].name = QStringLiteral("hashes");
    f[2].name = QStringLiteral("label");
    f[3].name = QStringLiteral("day");
    f[3].type = FieldType::Date;
    auto rs = std::make_shared<Recordset>(f);
    // The hashes column holds a literal "###" as text. Its picture is the reference for what the
    // number and the date must look like when they are too wide.
    rs->addRow({Variant(1672151.61), Variant(QStringLiteral("###")), Variant(QStringLiteral("1672151.61")),
                Variant(DateTime::fromCivil(2024, 1, 31))});
    TADODataSet ds;
    ds.setRecordset(rs);
    TDataSource source;
    source.setDataSet(&ds);
    TDBGridEh grid;
    // The label comes first: the current cell (drawn selected) is none of the compared ones.
    for (const char* name : {"label", "amount", "hashes", "day"}) {
        TColumnEh* c = grid.columns()->add();
        c->setFieldName(QString::fromLatin1(name));
        c->setAlignment(TAlignment::taRightJustify);
        c->setWidth(30);
    }
    grid.setDataSource(&source);
    grid.resize(400, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    // Grabs just the cell of record 1. The images can be compared directly because the columns
    // share width, alignment and row.
    const auto cellImage = [&](int column) {
        return grid.viewport()->grab(grid.cellRect(1, column)).toImage();
    };
    // A number and a date too wide for their cells look exactly like "###".
    QCOMPARE(cellImage(1), cellImage(2));
    QCOMPARE(cellImage(3), cellImage(2));
    // The full figure is the cell's tool tip.
    const QRect narrow = grid.cellRect(1, 1);
    // The event is sent straight to the viewport, so the test need not hover and wait for the tool
    // tip delay.
    QHelpEvent tip(QEvent::ToolTip, narrow.center(), grid.viewport()->mapToGlobal(narrow.center()));
    QApplication::sendEvent(grid.viewport(), &tip);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("1672151.61"));
    // Wide enough, the figure shows itself.
    grid.columns()->items(1)->setWidth(200);
    // The reference column is widened too. Images of different sizes would be unequal anyway, and
    // the check below would prove nothing about the text.
    grid.columns()->items(2)->setWidth(200);
    QApplication::processEvents();
    QVERIFY(cellImage(1) != cellImage(2));
    QCOMPARE(grid.model()->data(grid.model()->index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("1672151.61"));
}

void TestGridModel::columnHandlerGivesACellItsToolTip()
{
    std::vector<FieldInfo> f(2);
    f[0].name = QStringLiteral("code");
    f[1].name = QStringLiteral("amount");
    f[1].type = FieldType::Double;
    auto rs = std::make_shared<Recordset>(f);
    rs->addRow({Variant(QStringLiteral("label")), Variant(1.5)});
    // This record serves both cases: it has no code, so it gets a hint, and its amount is too wide
    // for a 30 pixel column, so it also gets the full figure as a tip.
    rs->addRow({Variant(), Variant(1672151.61)});
    rs->addRow({Variant(QStringLiteral("other")), Variant(2.5)});
    TADODataSet ds;
    ds.setRecordset(rs);
    TDataSource source;
    source.setDataSet(&ds);
    TDBGridEh grid;
    for (const char* name : {"code", "amount"}) {
        TColumnEh* c = grid.columns()->add();
        c->setFieldName(QString::fromLatin1(name));
        // The code column is 80 pixels wide and the amount column 30, so only the amount can run
        // out of room.
        c->setWidth(name[0] == 'c' ? 80 : 30);
        // Rows without a code get a tip, in both columns.
        c->OnGetCellParams = TColCellParamsEventEh::fromFunction([](QObject*, bool, TColCellParamsEh& p) {
            // The record number given to the handler counts from 1, so this is row 1 of the model.
            if (p.recNo == 2)
                p.hint = QStringLiteral("没有代码");
        });
    }
    grid.setDataSource(&source);
    grid.resize(400, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QAbstractItemModel* model = grid.model();
    QCOMPARE(model->data(model->index(1, 0), Qt::ToolTipRole).toString(), QStringLiteral("没有代码"));
    QVERIFY(!model->data(model->index(0, 0), Qt::ToolTipRole).isValid());
    // The amount 2.5 belongs to a record with a code, so the handler leaves its hint empty and the
    // role returns nothing.
    QVERIFY(!model->data(model->index(2, 1), Qt::ToolTipRole).isValid());

    const auto tipOver = [&](int recNo, int column) {
        const QRect cell = grid.cellRect(recNo, column);
        QHelpEvent tip(QEvent::ToolTip, cell.center(), grid.viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(grid.viewport(), &tip);
    };
    tipOver(2, 0);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("没有代码"));
    // Over a figure drawn "###", the whole figure first, then the cell's tip.
    tipOver(2, 1);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("1672151.61\n没有代码"));
    // A cell without a tip shows none.
    tipOver(3, 0);
    // The tip of the previous cell is still up at this point, and Qt takes a tool tip down with a
    // short delay, hence the wait.
    QTRY_VERIFY(!QToolTip::isVisible());
}

QTEST_MAIN(TestGridModel)
#include "tst_GridModel.moc"
