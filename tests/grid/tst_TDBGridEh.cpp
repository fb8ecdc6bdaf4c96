/*
 * Tests the grid from the outside: columns and their texts, hit testing, mouse and keyboard,
 * painting, frozen columns, line and column sizes, and how the current row follows the dataset in
 * both directions. Most tests use a fixture that binds a grid to a dataset which counts the
 * records it is read for, so that painting can be held to the visible rows. Three numberings meet
 * here: record numbers start at 1, column and model row indexes at 0, and the hit test counts the
 * indicator column and the title row when they are shown. Positions also come in two systems, the
 * viewport's for cell rectangles and the grid's for hit tests, and tests convert between them.
 * Tests that depend on focus or a changed layout let the event loop run before they check.
 */
#include "CountingDataSet.h"

#include "platform/components/TImageList.h"
#include "platform/components/TMenuItem.h"
#include "platform/components/TPopupMenu.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/data/TADODataSet.h"
#include "platform/grid/TDBGridEh.h"
#include "platform/grid/TGridCanvas.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QMenu>
#include <QScrollBar>
#include <QtTest>

using namespace kx;

// Lets a grid coordinate be stored as a test data column and fetched again. The macro has to stand
// outside any namespace and ahead of its first use.
Q_DECLARE_METATYPE(kx::TGridCoord)

// The grid on a counting dataset of n records with columns ID, NAME, FLAG.
struct GridFixture {
    // The dataset is opened and the columns are named before the source is attached, so the grid
    // finds everything in place when it binds.
    explicit GridFixture(int records, QSize size = {400, 300})
        : dataSet(records), grid()
    {
        source.setDataSet(&dataSet);
        dataSet.open();
        for (const char* name : {"ID", "NAME", "FLAG"})
            grid.columns()->add()->setFieldName(QString::fromLatin1(name));
        grid.setDataSource(&source);
        grid.resize(size);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
    }
    TColumnEh* column(int i) const { return grid.columns()->items(i); }
    // The result is in viewport coordinates: fit for clicks on the viewport, but it must go
    // through toGrid before a hit test.
    QPoint cellCenter(int recNo, int col) const
    {
        return grid.cellRect(recNo, col).center();
    }
    // Grid coordinates of a viewport point.
    QPoint toGrid(QPoint viewportPoint) const { return viewportPoint + grid.viewport()->pos(); }

    // The grid is declared last and so destroyed first, while the source and the dataset it is
    // bound to still exist.
    CountingDataSet dataSet;
    TDataSource source;
    TDBGridEh grid;
};

class TestTDBGridEh : public QObject {
    Q_OBJECT
private slots:
    void columnsCollection();
    void displayTextAppliesKeyAndPickLists();
    void checkboxStateFromValuesAndKeyList();
    void columnWithoutFieldStaysEmpty();
    void mouseCoordCountsIndicatorAndTitles_data();
    void mouseCoordCountsIndicatorAndTitles();
    void mouseCoordWithoutFixedCells();
    void mouseCoordSkipsHiddenColumns();
    void currentRowFollowsDataSet();
    void clickingRowMovesDataSet();
    void keyboardMovesDataSet();
    void rightClickKeepsCurrentRowAndOpensPopup();
    void mouseDownReportsGridCoordinates();
    void keyDownHandlerCanSwallowKey();
    void titleClicksAndTitleButtons();
    void titleClickKeepsCurrentRecord_data();
    void titleClickKeepsCurrentRecord();
    void doubleClickAnywhereRaisesOnDblClick_data();
    void doubleClickAnywhereRaisesOnDblClick();
    void paintingReadsOnlyVisibleRows();
    void paintingMakesRowTheActiveRecord();
    void drawColumnCellGetsCanvasWithCellParams();
    void rowsFollowRecordCountAndClose();
    void uniformRowHeight_data();
    void uniformRowHeight();
    void selectedIndexAndField();
    void columnWidthAndVisibility();
    void frozenColumnsStayWhenScrolling();
    void suspendedControlsFollowAtResume();
    void tabNeverTrapsTheFocus_data();
    void tabNeverTrapsTheFocus();
    void figureColumnsWidenToTheirWidestValue();
};

// Follows the order of three columns through every way of changing it. The model's column count
// must keep up, even with no data source attached.
void TestTDBGridEh::columnsCollection()
{
    TDBGridEh grid;
    TDBGridColumnsEh* cols = grid.columns();
    TColumnEh* a = cols->add();
    TColumnEh* b = cols->add();
    // Inserting at the front gives the order c, a, b and shifts the indexes of the two older
    // columns.
    TColumnEh* c = cols->insert(0);
    QCOMPARE(cols->count(), 3);
    QCOMPARE(cols->items(0), c);
    QCOMPARE(a->index(), 1);
    QCOMPARE(b->index(), 2);
    QCOMPARE(grid.model()->columnCount(), 3);

    // The last column goes to the front, which gives b, c, a; setIndex(2) then takes b to the end
    // again, for c, a, b.
    cols->move(2, 0);
    QCOMPARE(cols->items(0), b);
    QCOMPARE(cols->items(1), c);
    b->setIndex(2);
    QCOMPARE(cols->items(2), b);
    cols->move(0, 7); // out of range: ignored
    QCOMPARE(cols->items(0), c);

    delete c; // destroying a column removes it
    QCOMPARE(cols->count(), 2);
    QCOMPARE(cols->indexOf(a), 0);
    QCOMPARE(grid.model()->columnCount(), 2);
    // After c is gone the order is a, b, so this removes a and leaves b alone.
    cols->remove(0);
    QCOMPARE(cols->count(), 1);
    QCOMPARE(cols->items(0), b);
    cols->clear();
    QCOMPARE(cols->count(), 0);
    QCOMPARE(grid.model()->columnCount(), 0);
}

void TestTDBGridEh::displayTextAppliesKeyAndPickLists()
{
    GridFixture f(10);
    TColumnEh* id = f.column(0);
    // Without lists the text is the field's own value, and ID holds the record number.
    QCOMPARE(id->displayText(3), QStringLiteral("3"));
    id->keyList()->setCommaText(QStringLiteral("1,2,3"));
    id->pickList()->setCommaText(QStringLiteral("新增,修改,删除"));
    QCOMPARE(id->displayText(2), QStringLiteral("修改"));
    QCOMPARE(id->displayText(3), QStringLiteral("删除"));
    QCOMPARE(id->displayText(4), QString()); // not in the key list
    // The column type follows from the lists being set; nothing in the test sets it directly.
    QCOMPARE(id->getColumnType(), TColumnEhType::ctKeyPickList);
    // The active record: the current one unless a row is being painted.
    f.dataSet.setRecNo(1);
    QCOMPARE(id->displayText(), QStringLiteral("新增"));
    {
        // For the length of this block record 2 is the active one, as while its row is painted.
        // The cursor stays on record 1, and the active record goes back to it when the scope ends.
        TDataSet::ActiveRecordScope scope(&f.dataSet, 2);
        QCOMPARE(id->displayText(), QStringLiteral("修改"));
    }
    QCOMPARE(f.dataSet.recNo(), 1);
    // Out of range records give empty text.
    QCOMPARE(id->displayText(0), QString());
    // With 10 records, 0 and 11 are the nearest numbers outside the range on either side.
    QCOMPARE(id->displayText(11), QString());
}

// The state comes from the truth of the value when there is no key list, and from the position in
// the list when there is one.
void TestTDBGridEh::checkboxStateFromValuesAndKeyList()
{
    GridFixture f(4);
    TColumnEh* flag = f.column(2);
    flag->setCheckboxes(true);
    QCOMPARE(flag->getColumnType(), TColumnEhType::ctCheckboxes);
    f.dataSet.setRecNo(1);
    QCOMPARE(flag->checkboxState(), TCheckBoxState::cbChecked);
    f.dataSet.setRecNo(2);
    QCOMPARE(flag->checkboxState(), TCheckBoxState::cbUnchecked);

    TColumnEh* id = f.column(0);
    id->setCheckboxes(true);
    // Key 2 means checked and key 3 unchecked. Record 4 has ID 4, which matches neither, so its
    // box is grey.
    id->keyList()->setCommaText(QStringLiteral("2,3"));
    f.dataSet.setRecNo(2);
    QCOMPARE(id->checkboxState(), TCheckBoxState::cbChecked);
    f.dataSet.setRecNo(3);
    QCOMPARE(id->checkboxState(), TCheckBoxState::cbUnchecked);
    f.dataSet.setRecNo(4);
    QCOMPARE(id->checkboxState(), TCheckBoxState::cbGrayed);

    // The column's cell-parameter handler has the last word.
    id->OnGetCellParams = TColCellParamsEventEh::fromFunction(
        [](QObject*, bool editMode, TColCellParamsEh& p) {
            QVERIFY(!editMode);
            p.checkboxState = TCheckBoxState::cbChecked;
            p.text = QStringLiteral("x");
        });
    // The structure is filled for the active record, which is still 4 from above, and then passed
    // to the handler, whose changes end up in the caller's copy.
    TColCellParamsEh params;
    id->getColCellParams(false, params);
    QCOMPARE(params.checkboxState, TCheckBoxState::cbChecked);
    QCOMPARE(params.text, QStringLiteral("x"));
    QCOMPARE(params.recNo, 4);
}

void TestTDBGridEh::columnWithoutFieldStaysEmpty()
{
    GridFixture f(3);
    TColumnEh* missing = f.grid.columns()->add();
    missing->setFieldName(QStringLiteral("NOPE"));
    QCOMPARE(missing->field(), nullptr);
    QCOMPARE(missing->displayText(1), QString());
    // With no field to ask for a label, the caption falls back on the field name that was set.
    QCOMPARE(missing->title().caption(), QStringLiteral("NOPE"));
    // Field names match without regard to case; the caption defaults to the display label.
    TColumnEh* lower = f.grid.columns()->add();
    lower->setFieldName(QStringLiteral("name"));
    QVERIFY(lower->field() != nullptr);
    QCOMPARE(lower->displayText(2), QStringLiteral("row 2"));
    // The caption is spelled as in the dataset, NAME, not as the column's field name was typed.
    QCOMPARE(lower->title().caption(), QStringLiteral("NAME"));
    lower->title().setCaption(QStringLiteral("名称"));
    QCOMPARE(lower->title().caption(), QStringLiteral("名称"));
    // Painting a column without a field does not fail.
    const QImage image = f.grid.viewport()->grab().toImage();
    QVERIFY(!image.isNull());
}

// The expected x is the column index plus 1 for the indicator; the expected y is the record number
// itself, because the title row takes 0. Record 3 in column 1 is therefore (2, 3).
void TestTDBGridEh::mouseCoordCountsIndicatorAndTitles_data()
{
    QTest::addColumn<int>("recNo");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("expectX");
    QTest::addColumn<int>("expectY");
    QTest::newRow("first data cell") << 1 << 0 << 1 << 1;
    QTest::newRow("third row second column") << 3 << 1 << 2 << 3;
    QTest::newRow("last column") << 2 << 2 << 3 << 2;
}

void TestTDBGridEh::mouseCoordCountsIndicatorAndTitles()
{
    QFETCH(int, recNo);
    QFETCH(int, column);
    QFETCH(int, expectX);
    QFETCH(int, expectY);
    GridFixture f(5);
    const QPoint p = f.toGrid(f.cellCenter(recNo, column));
    QCOMPARE(f.grid.MouseCoord(p.x(), p.y()), (TGridCoord {expectX, expectY}));
    // Takes the indicator off again: grid column 2 is data column 1.
    QCOMPARE(f.grid.rawToDataColumn(expectX), column);
}

void TestTDBGridEh::mouseCoordWithoutFixedCells()
{
    GridFixture f(5);
    QHeaderView* titles = f.grid.horizontalHeader();
    QHeaderView* indicator = f.grid.verticalHeader();
    // Title row and indicator column.
    const QPoint title = titles->geometry().topLeft() + QPoint(5, titles->height() / 2);
    QCOMPARE(f.grid.MouseCoord(title.x(), title.y()), (TGridCoord {1, 0}));
    const QPoint ind = indicator->geometry().topLeft() + QPoint(indicator->width() / 2, 5);
    QCOMPARE(f.grid.MouseCoord(ind.x(), ind.y()), (TGridCoord {0, 1}));
    // The indicator belongs to no data column, which is reported as -1.
    QCOMPARE(f.grid.rawToDataColumn(0), -1);
    // Below the last row and right of the last column: beyond the cells.
    const QRect last = f.grid.cellRect(5, 2);
    const QPoint below = f.toGrid(QPoint(last.center().x(), last.bottom() + 10));
    // Only the coordinate that lies outside is checked here; for a point above and left of the
    // grid both are checked.
    QCOMPARE(f.grid.MouseCoord(below.x(), below.y()).y, -1);
    const QPoint right = f.toGrid(QPoint(last.right() + 10, last.center().y()));
    QCOMPARE(f.grid.MouseCoord(right.x(), right.y()).x, -1);
    QCOMPARE(f.grid.MouseCoord(-5, -5), (TGridCoord {-1, -1}));

    f.grid.setOptions(f.grid.options() & ~TDBGridOptions(dgIndicator | dgTitles));
    // Hiding the headers moves the viewport within the grid, so the layout has to settle before
    // positions are converted.
    QApplication::processEvents();
    const QPoint p = f.toGrid(f.cellCenter(1, 0));
    // With both headers gone nothing is counted ahead of the cells: the first record is row 0 and
    // the first column is column 0.
    QCOMPARE(f.grid.MouseCoord(p.x(), p.y()), (TGridCoord {0, 0}));
    QCOMPARE(f.grid.rawToDataColumn(0), 0);
}

// The hit test counts visible columns only. With the first one hidden, data column 1 sits directly
// after the indicator and is reported as 1.
void TestTDBGridEh::mouseCoordSkipsHiddenColumns()
{
    GridFixture f(5);
    f.column(0)->setVisible(false);
    QApplication::processEvents();
    const QPoint p = f.toGrid(f.cellCenter(1, 1));
    QCOMPARE(f.grid.MouseCoord(p.x(), p.y()), (TGridCoord {1, 1}));
    // The same grid column 1 would mean data column 0 if nothing were hidden, so callers have to
    // convert through this method and not subtract 1 themselves.
    QCOMPARE(f.grid.rawToDataColumn(1), 1);
    QVERIFY(f.grid.cellRect(1, 0).isEmpty());
}

void TestTDBGridEh::currentRowFollowsDataSet()
{
    GridFixture f(1000);
    f.dataSet.setRecNo(500);
    // Record 500 is row 499: records count from 1 and model rows from 0.
    QCOMPARE(f.grid.currentIndex().row(), 499);
    // Scrolled so that the current row is shown.
    const QRect r = f.grid.cellRect(500, 0);
    QVERIFY(f.grid.viewport()->rect().intersects(r));
    f.dataSet.setRecNo(1000);
    QCOMPARE(f.grid.currentIndex().row(), 999);
    QVERIFY(f.grid.viewport()->rect().contains(f.grid.cellRect(1000, 0).center()));
    // The current row is drawn selected, the current cell focused, once the grid has focus.
    f.grid.activateWindow();
    f.grid.setFocus();
    QTRY_VERIFY(f.grid.hasFocus());
    // The selected column is still the first, so only that cell of the current row is focused.
    QCOMPARE(f.grid.drawStateOf(1000, 0), TGridDrawState(gdSelected | gdFocused));
    QCOMPARE(f.grid.drawStateOf(1000, 1), TGridDrawState());
    QCOMPARE(f.grid.drawStateOf(999, 0), TGridDrawState());
    // Row highlighting extends the selected flag to the other cells of the row, without the
    // focused flag.
    f.grid.setOptionsEh(f.grid.optionsEh() | dghRowHighlight);
    QCOMPARE(f.grid.drawStateOf(1000, 1), TGridDrawState(gdSelected));
}

// A click on a cell sets both the record and the selected column.
void TestTDBGridEh::clickingRowMovesDataSet()
{
    GridFixture f(20);
    QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, f.cellCenter(4, 1));
    QCOMPARE(f.dataSet.recNo(), 4);
    QCOMPARE(f.grid.selectedIndex(), 1);
    // A click in the indicator column moves the current row as well.
    QHeaderView* indicator = f.grid.verticalHeader();
    // The vertical position is taken from a cell of the sixth record, since the indicator column
    // lines up with the rows beside it.
    const int y = f.grid.cellRect(6, 0).center().y();
    QTest::mouseClick(indicator->viewport(), Qt::LeftButton, {}, QPoint(indicator->width() / 2, y));
    QCOMPARE(f.dataSet.recNo(), 6);
}

void TestTDBGridEh::keyboardMovesDataSet()
{
    GridFixture f(20);
    f.grid.setFocus();
    f.dataSet.setRecNo(3);
    QTest::keyClick(&f.grid, Qt::Key_Down);
    QCOMPARE(f.dataSet.recNo(), 4);
    // Ctrl+End goes to the last of the 20 records in one step, and the dataset has to follow the
    // jump as well as single steps.
    QTest::keyClick(&f.grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(f.dataSet.recNo(), 20);
}

// The popup must open over record 7 while record 2 stays current.
void TestTDBGridEh::rightClickKeepsCurrentRowAndOpensPopup()
{
    GridFixture f(20);
    TPopupMenu menu;
    auto* item = new TMenuItem(&menu);
    item->setCaption(QStringLiteral("刷新"));
    menu.items()->add(item);
    int popups = 0;
    menu.OnPopup = TNotifyEvent::fromFunction([&](QObject*) { ++popups; });
    f.grid.setPopupMenu(&menu);
    f.dataSet.setRecNo(2);

    const QPoint at = f.cellCenter(7, 0);
    QTest::mousePress(f.grid.viewport(), Qt::RightButton, {}, at);
    // The context menu event is sent by hand between press and release. The count of 1 below shows
    // that the press and the release do not open another popup.
    QContextMenuEvent ev(QContextMenuEvent::Mouse, at, f.grid.viewport()->mapToGlobal(at));
    QApplication::sendEvent(f.grid.viewport(), &ev);
    QTest::mouseRelease(f.grid.viewport(), Qt::RightButton, {}, at);

    QCOMPARE(f.dataSet.recNo(), 2);
    QCOMPARE(popups, 1);
    QCOMPARE(menu.popupComponent(), &f.grid);
    QVERIFY(menu.builtMenu() != nullptr);
    // Closes the menu that was really opened, so that it does not stay up when the grid and the
    // menu are destroyed.
    menu.builtMenu()->close();
}

void TestTDBGridEh::mouseDownReportsGridCoordinates()
{
    GridFixture f(20);
    // The record number is noted inside the handler, which is what shows whether the cursor moved
    // before or after the handler was called.
    struct Press {
        TMouseButton button;
        TShiftState shift;
        int x, y;
        int recNoSeen;
    };
    QList<Press> presses;
    f.grid.OnMouseDown = TGridMouseEvent::fromFunction(
        [&](QObject* sender, TMouseButton b, TShiftState s, int x, int y) {
            QCOMPARE(sender, &f.grid);
            presses.append({b, s, x, y, f.dataSet.recNo()});
        });
    QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, Qt::ControlModifier, f.cellCenter(5, 2));
    QTest::mouseClick(f.grid.viewport(), Qt::RightButton, {}, f.cellCenter(8, 0));
    QCOMPARE(presses.size(), 2);
    // A left click has moved the current row before the handler runs.
    QCOMPARE(presses[0].recNoSeen, 5);
    QCOMPARE(presses[0].button, TMouseButton::mbLeft);
    QVERIFY(presses[0].shift.testFlag(ssCtrl));
    // The shift state includes the button being pressed as well as the modifier keys.
    QVERIFY(presses[0].shift.testFlag(ssLeft));
    // The handler's x and y can go to the hit test unchanged, so they are already in grid
    // coordinates. Record 5 in column 2 comes back as (3, 5).
    QCOMPARE(f.grid.MouseCoord(presses[0].x, presses[0].y), (TGridCoord {3, 5}));
    // A right click leaves it.
    QCOMPARE(presses[1].button, TMouseButton::mbRight);
    // The pointer is over record 8, but the cursor is still on record 5 from the left click.
    QCOMPARE(presses[1].recNoSeen, 5);
    QCOMPARE(f.grid.MouseCoord(presses[1].x, presses[1].y), (TGridCoord {1, 8}));
}

void TestTDBGridEh::keyDownHandlerCanSwallowKey()
{
    GridFixture f(20);
    f.grid.setFocus();
    int seenKey = 0;
    TShiftState seenShift;
    bool swallow = false;
    // The key is passed by reference, and setting it to 0 tells the grid to do nothing more with
    // the press.
    f.grid.OnKeyDown = TGridKeyEvent::fromFunction([&](QObject*, int& key, TShiftState shift) {
        seenKey = key;
        seenShift = shift;
        if (swallow)
            key = 0;
    });
    QTest::keyClick(&f.grid, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(seenKey, int('C'));
    QCOMPARE(seenShift, TShiftState(ssCtrl | ssShift));
    QTest::keyClick(&f.grid, Qt::Key_Down);
    // The cursor starts on record 1, so one Down gives 2 when the handler leaves the key alone.
    QCOMPARE(f.dataSet.recNo(), 2);
    swallow = true;
    QTest::keyClick(&f.grid, Qt::Key_Down);
    // The handler did see the second Down; only the grid's own reaction was stopped, and the
    // cursor stays on 2.
    QCOMPARE(seenKey, int(Qt::Key_Down));
    QCOMPARE(f.dataSet.recNo(), 2);
}

void TestTDBGridEh::titleClicksAndTitleButtons()
{
    GridFixture f(5);
    QList<TColumnEh*> clicks;
    QList<int> buttonCols;
    f.grid.OnTitleClick = TDBGridEhClickEvent::fromFunction([&](TColumnEh* c) { clicks << c; });
    f.grid.OnTitleBtnClick = TTitleEhClickEvent::fromFunction(
        [&](QObject*, int col, TColumnEh* c) {
            // The number handed over is an index into the column collection, not a grid column
            // that counts the indicator.
            QCOMPARE(f.grid.columns()->items(col), c);
            buttonCols << col;
        });
    QHeaderView* titles = f.grid.horizontalHeader();
    auto clickTitle = [&](int col) {
        // Aims at the middle of the section, because a press near its edge would start resizing
        // the column.
        const int x = titles->sectionViewportPosition(col) + titles->sectionSize(col) / 2;
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, QPoint(x, titles->height() / 2));
    };
    clickTitle(1);
    QCOMPARE(clicks, QList<TColumnEh*> {f.column(1)});
    QVERIFY(buttonCols.isEmpty());

    // The grid's column default makes titles buttons; a column's own setting wins.
    f.grid.columnDefValues().title.titleButton = true;
    f.column(2)->title().setTitleButton(false);
    clickTitle(1);
    clickTitle(2);
    // Only column 1 reacts as a button: it follows the grid's default, while column 2 has its own
    // setting of false.
    QCOMPARE(buttonCols, QList<int> {1});
    // The plain title click is raised each time, for buttons too: once before the default was
    // changed and twice after.
    QCOMPARE(clicks.size(), 3);
    // Dropping its own setting makes the column follow the grid's default again, which is now
    // true.
    f.column(2)->title().restoreDefaultTitleButton();
    QVERIFY(f.column(2)->title().titleButton());
}

void TestTDBGridEh::titleClickKeepsCurrentRecord_data()
{
    QTest::addColumn<bool>("frozen");
    QTest::addColumn<bool>("titleButtons");
    QTest::newRow("title, no title buttons") << false << false;
    QTest::newRow("frozen title, no title buttons") << true << false;
    QTest::newRow("title button") << false << true;
}

// A press on a header must not be taken for a press on a cell. The cursor is placed far from the
// first record and the selected column differs from the clicked one, so any move would be seen.
void TestTDBGridEh::titleClickKeepsCurrentRecord()
{
    QFETCH(bool, frozen);
    QFETCH(bool, titleButtons);
    GridFixture f(300);
    f.grid.setFrozenCols(frozen ? 1 : 0);
    f.grid.columnDefValues().title.titleButton = titleButtons;
    f.dataSet.setRecNo(150);
    f.grid.setSelectedIndex(2);
    QApplication::processEvents();
    int clicks = 0, buttonClicks = 0;
    f.grid.OnTitleClick = TDBGridEhClickEvent::fromFunction([&](TColumnEh*) { ++clicks; });
    f.grid.OnTitleBtnClick =
        TTitleEhClickEvent::fromFunction([&](QObject*, int, TColumnEh*) { ++buttonClicks; });

    // The title of the first column: under the frozen overlay when there is one.
    const QHeaderView* titles = f.grid.horizontalHeader();
    // The x of a cell in the first column is combined with the y of the title row, which gives a
    // point on that column's title in grid coordinates.
    const QPoint at(f.toGrid(f.cellCenter(150, 0)).x(), titles->geometry().center().y());
    // The widget lying on top at that point gets the click, as with a real mouse. With a frozen
    // column that is the overlay and not the grid's own header.
    QWidget* target = f.grid.childAt(at);
    QVERIFY(target);
    QCOMPARE(target == titles->viewport(), !frozen);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&f.grid, at));

    QCOMPARE(clicks, 1);
    // The button event depends on the setting, but the plain title click came once in each case.
    QCOMPARE(buttonClicks, titleButtons ? 1 : 0);
    QCOMPARE(f.dataSet.recNo(), 150);
    QCOMPARE(f.grid.currentIndex().row(), 149);
    QCOMPARE(f.grid.selectedIndex(), 2);
}

namespace {
// Names the widget a test point should fall on, so that a row also fails when the point lands
// somewhere other than intended.
enum class Area { Cells,
                  Frozen,
                  Indicator,
                  Titles };
}

void TestTDBGridEh::doubleClickAnywhereRaisesOnDblClick_data()
{
    QTest::addColumn<int>("area");
    QTest::addColumn<int>("recNo"); // 0: the title row; -1: below the last row
    QTest::addColumn<int>("column");
    QTest::addColumn<TGridCoord>("expected");
    QTest::newRow("data cell") << int(Area::Cells) << 4 << 2 << TGridCoord {3, 4};
    QTest::newRow("frozen cell") << int(Area::Frozen) << 5 << 0 << TGridCoord {1, 5};
    // A column of -1 stands for the indicator, which has no data column.
    QTest::newRow("indicator") << int(Area::Indicator) << 6 << -1 << TGridCoord {0, 6};
    QTest::newRow("title") << int(Area::Titles) << 0 << 2 << TGridCoord {3, 0};
    QTest::newRow("frozen title") << int(Area::Frozen) << 0 << 0 << TGridCoord {1, 0};
    // Below the last row both coordinates are expected as -1, although the point is in line with a
    // column.
    QTest::newRow("below the cells") << int(Area::Cells) << -1 << 2 << TGridCoord {-1, -1};
}

// The double click goes to whichever child widget is under the point, and the grid must raise its
// one event for each of them with itself as sender.
void TestTDBGridEh::doubleClickAnywhereRaisesOnDblClick()
{
    QFETCH(int, area);
    QFETCH(int, recNo);
    QFETCH(int, column);
    QFETCH(TGridCoord, expected);
    GridFixture f(8);
    for (int i = 0; i < 3; ++i)
        f.column(i)->setWidth(100);
    f.grid.setFrozenCols(1);
    QApplication::processEvents();
    const QHeaderView* titles = f.grid.horizontalHeader();
    const QHeaderView* indicator = f.grid.verticalHeader();

    // Record 1 is used here only to find the column's horizontal position; the vertical one is
    // worked out separately.
    const int x = column < 0 ? indicator->geometry().center().x()
                             : f.toGrid(f.cellCenter(1, column)).x();
    // Starts on the title row, which is right for recNo 0. A positive number moves it to that
    // record, and a negative one to 20 pixels below the last of the 8 records.
    int y = titles->geometry().center().y();
    if (recNo > 0)
        y = f.toGrid(f.cellCenter(recNo, 0)).y();
    else if (recNo < 0)
        y = f.toGrid(f.grid.cellRect(8, 0).bottomLeft()).y() + 20;
    const QPoint at(x, y);
    QWidget* target = f.grid.childAt(at);
    QVERIFY(target);
    // The frozen area has no expected widget of its own and gives null; it is recognised below by
    // being neither the viewport nor the header's viewport.
    const QWidget* expectedTarget = area == int(Area::Cells)       ? f.grid.viewport()
                                    : area == int(Area::Indicator) ? indicator->viewport()
                                    : area == int(Area::Titles)    ? titles->viewport()
                                                                   : nullptr;
    if (expectedTarget)
        QCOMPARE(target, expectedTarget);
    else
        QVERIFY(target != f.grid.viewport() && target != titles->viewport());

    // The handler finds the cell as the list frame does: from the cursor's screen position.
    int calls = 0;
    TGridCoord seen;
    f.grid.OnDblClick = TNotifyEvent::fromFunction([&](QObject* sender) {
        QCOMPARE(sender, &f.grid);
        ++calls;
        const QPoint p = f.grid.mapFromGlobal(QCursor::pos());
        seen = f.grid.MouseCoord(p.x(), p.y());
    });
    // The handler asks for the real cursor position, which the simulated click does not set, so
    // the cursor has to be moved first.
    QCursor::setPos(f.grid.mapToGlobal(at));
    QTest::mouseDClick(target, Qt::LeftButton, {}, target->mapFrom(&f.grid, at));
    // Exactly one call: the event must not be raised by both the child widget and the grid.
    QCOMPARE(calls, 1);
    QCOMPARE(seen, expected);
}

// Guards the cost of painting: with 100000 records, a repaint may read only those on screen.
void TestTDBGridEh::paintingReadsOnlyVisibleRows()
{
    GridFixture f(100000);
    f.dataSet.setRecNo(50000);
    QApplication::processEvents();
    // The counts are cleared after scrolling has settled, so they cover the grab below and nothing
    // earlier.
    f.dataSet.resetCounts();
    f.grid.viewport()->grab();
    const std::set<int>& touched = f.dataSet.touched();
    QVERIFY(!touched.empty());
    // rowAt counts from 0, so 1 is added to get a record number. The set of touched records is
    // ordered, so its first and last members can be compared with the visible range.
    const int first = f.grid.rowAt(0) + 1;
    const int last = f.grid.rowAt(f.grid.viewport()->height() - 1) + 1;
    // Makes sure the grid really is scrolled; at the top, the check on the first record would
    // prove little.
    QVERIFY(first > 1);
    QCOMPARE(*touched.begin(), first);
    // When no row reaches the bottom edge rowAt gives -1, so last becomes 0 and the limit falls
    // back on the number of records.
    QVERIFY(*touched.rbegin() <= (last > 0 ? last : 100000));
    // The 2 allows for rows cut off at the top and at the bottom. A viewport 260 pixels high with
    // rows of 20 may touch 15 records.
    QVERIFY(static_cast<int>(touched.size()) <= f.grid.viewport()->height() / f.grid.dataRowHeight() + 2);
}

void TestTDBGridEh::paintingMakesRowTheActiveRecord()
{
    GridFixture f(30);
    f.dataSet.setRecNo(1);
    QMap<QString, QString> seen; // "recNo:column" -> text the column showed
    int mismatches = 0;
    f.grid.OnGetCellParams = TGetCellEhParamsEvent::fromFunction(
        [&](QObject*, TColumnEh* column, TFont&, QColor&, TGridDrawState) {
            const int active = f.dataSet.activeRecNo();
            if (column->fieldName() == QLatin1String("NAME")) {
                // Called without a record number, the column reads the active record, so the text
                // matches only if the grid made the painted row active first.
                seen.insert(QString::number(active), column->displayText());
                if (column->displayText() != QStringLiteral("row %1").arg(active))
                    ++mismatches;
            }
        });
    f.grid.viewport()->grab();
    // Without this, a grid that painted nothing would pass with no mismatches.
    QVERIFY(seen.size() > 5);
    QCOMPARE(mismatches, 0);
    QCOMPARE(f.dataSet.recNo(), 1); // painting never moves the cursor
    QCOMPARE(f.dataSet.activeRecNo(), 1);
}

// What the parameter handler sets for a cell must already be on the canvas when the drawing
// handler runs for that cell.
void TestTDBGridEh::drawColumnCellGetsCanvasWithCellParams()
{
    GridFixture f(10);
    f.grid.OnGetCellParams = TGetCellEhParamsEvent::fromFunction(
        [&](QObject*, TColumnEh*, TFont& font, QColor& background, TGridDrawState) {
            background = f.dataSet.activeRecNo() == 2 ? QColor(0xDF, 0xE8, 0xF6) : QColor(Qt::white);
            font.setColor(Qt::red);
        });
    int calls = 0;
    bool canvasOk = true;
    QRect rectOfRow2Col1;
    f.grid.OnDrawColumnCell = TDrawColumnEhCellEvent::fromFunction(
        [&](QObject* sender, const QRect& rect, int dataCol, TColumnEh* column, TGridDrawState) {
            auto* grid = qobject_cast<TDBGridEh*>(sender);
            ++calls;
            // Problems are gathered in a flag and checked once after painting, since a failed
            // check inside the lambda would leave only the lambda.
            if (!grid || !grid->canvas() || grid->columns()->items(dataCol) != column
                || grid->canvas()->font().color() != QColor(Qt::red))
                canvasOk = false;
            if (f.dataSet.activeRecNo() == 2 && dataCol == 1) {
                rectOfRow2Col1 = rect;
                if (grid->canvas()->brushColor() != QColor(0xDF, 0xE8, 0xF6))
                    canvasOk = false;
            }
        });
    f.grid.viewport()->grab();
    // Ten records in three columns make 30 cells; more calls are accepted in case a cell is
    // painted again.
    QVERIFY(calls >= 30);
    QVERIFY(canvasOk);
    // The rectangle given to the handler is in viewport coordinates, the same as those of
    // cellRect.
    QCOMPARE(rectOfRow2Col1, f.grid.cellRect(2, 1));
    // The canvas exists only while a drawing handler runs; outside one there is none to hold on
    // to.
    QCOMPARE(f.grid.canvas(), nullptr);
}

void TestTDBGridEh::rowsFollowRecordCountAndClose()
{
    GridFixture f(10);
    QCOMPARE(f.grid.model()->rowCount(), 10);
    f.dataSet.resize(4);
    QCOMPARE(f.grid.model()->rowCount(), 4);
    f.dataSet.close();
    QCOMPARE(f.grid.model()->rowCount(), 0);
    f.dataSet.open();
    // Reopening keeps the reduced count of 4, so the grid has to read it from the dataset and not
    // from what it showed before.
    QCOMPARE(f.grid.model()->rowCount(), 4);
    TDataSource other;
    f.grid.setDataSource(&other);
    // A source without a dataset leaves the grid with no rows, though the old dataset is still
    // open.
    QCOMPARE(f.grid.model()->rowCount(), 0);
}

void TestTDBGridEh::uniformRowHeight_data()
{
    QTest::addColumn<int>("lines");
    QTest::newRow("column and row lines") << int(dgColLines | dgRowLines);
    QTest::newRow("column lines only") << int(dgColLines);
    QTest::newRow("row lines only") << int(dgRowLines);
    QTest::newRow("no lines") << 0;
}

// Separates the size of a cell from the line drawn after it. The header's sections hold both,
// while cell rectangles and column widths leave the line out.
void TestTDBGridEh::uniformRowHeight()
{
    QFETCH(int, lines);
    GridFixture f(10);
    // Only the two line flags are replaced; the indicator and the titles stay as they were.
    f.grid.setOptions((f.grid.options() & ~TDBGridOptions(dgColLines | dgRowLines))
                      | TDBGridOptions::fromInt(lines));
    const int colLine = (lines & dgColLines) ? 1 : 0, rowLine = (lines & dgRowLines) ? 1 : 0;
    QCOMPARE(f.grid.colLineWidth(), colLine);
    QCOMPARE(f.grid.rowLineWidth(), rowLine);
    QHeaderView* rows = f.grid.verticalHeader();
    QCOMPARE(rows->sectionResizeMode(0), QHeaderView::Fixed);
    f.grid.setDataRowHeight(27);
    f.column(0)->setWidth(50);
    QCOMPARE(f.grid.dataRowHeight(), 27);
    // The cell keeps its own size; a line, when on, comes on top of it.
    QCOMPARE(rows->sectionSize(0), 27 + rowLine);
    QCOMPARE(rows->sectionSize(9), 27 + rowLine);
    QCOMPARE(f.grid.horizontalHeader()->sectionSize(0), 50 + colLine);
    const QRect cell = f.grid.cellRect(2, 0);
    QCOMPARE(cell.height(), 27);
    QCOMPARE(cell.width(), 50);
    // The distance from one row to the next includes the line, although the cell rectangle does
    // not.
    QCOMPARE(f.grid.cellRect(3, 0).top() - cell.top(), 27 + rowLine);

    // Each kind of line is drawn exactly when it is on.
    const QImage image = f.grid.viewport()->grab().toImage();
    // Gives the plain background to compare with. Record 2 is used because the cursor is on record
    // 1, so no selection colour is involved.
    const QColor inside = image.pixelColor(cell.left() + 1, cell.bottom() - 1);
    // QRect's right edge is the last pixel inside the cell, so one further is exactly where the
    // line would be.
    const bool columnLineDrawn = image.pixelColor(cell.right() + 1, cell.center().y()) != inside;
    const bool rowLineDrawn = image.pixelColor(cell.left() + 1, cell.bottom() + 1) != inside;
    QCOMPARE(columnLineDrawn, colLine == 1);
    QCOMPARE(rowLineDrawn, rowLine == 1);
}

void TestTDBGridEh::selectedIndexAndField()
{
    GridFixture f(10);
    QCOMPARE(f.grid.selectedIndex(), 0);
    f.grid.setSelectedIndex(1);
    QCOMPARE(f.grid.selectedIndex(), 1);
    QCOMPARE(f.grid.selectedField()->fieldName(), QStringLiteral("NAME"));
    // There are three columns, so 9 changes nothing and does not fall back on the last one.
    f.grid.setSelectedIndex(9); // out of range: ignored
    QCOMPARE(f.grid.selectedIndex(), 1);
    TDBGridEh empty;
    // With no columns there is nothing to select: the index is -1 and the field null.
    QCOMPARE(empty.selectedIndex(), -1);
    QCOMPARE(empty.selectedField(), nullptr);
}

void TestTDBGridEh::columnWidthAndVisibility()
{
    GridFixture f(10);
    // The width is the cell's; the column line comes on top.
    f.column(1)->setWidth(123);
    QCOMPARE(f.grid.cellRect(1, 1).width(), 123);
    // 123 for the cell and 1 for the column line.
    QCOMPARE(f.grid.horizontalHeader()->sectionSize(1), 124);
    f.column(1)->setVisible(false);
    QVERIFY(f.grid.isColumnHidden(1));
    // A hidden column has no width on screen, so its own has to be remembered for when it is shown
    // again.
    QCOMPARE(f.column(1)->width(), 123);
    f.column(1)->setVisible(true);
    QCOMPARE(f.grid.cellRect(1, 1).width(), 123);
    // The user resizing a title changes the column's width.
    f.grid.horizontalHeader()->resizeSection(0, 81);
    // The reverse of the rule above: a section of 81 minus the 1 pixel line leaves a column width
    // of 80.
    QCOMPARE(f.column(0)->width(), 80);
    // Widths survive a reload of the dataset.
    f.dataSet.resize(3);
    QCOMPARE(f.grid.cellRect(1, 1).width(), 123);
    QCOMPARE(f.grid.cellRect(1, 0).width(), 80);
}

void TestTDBGridEh::frozenColumnsStayWhenScrolling()
{
    GridFixture f(50, QSize(400, 300));
    // Brings the grid to 7 columns of 100 pixels in a window 400 wide, so the last one can be
    // reached only by scrolling.
    for (int i = 0; i < 4; ++i)
        f.grid.columns()->add()->setFieldName(QStringLiteral("NAME"));
    for (int i = 0; i < f.grid.columns()->count(); ++i)
        f.column(i)->setWidth(100);
    f.grid.setFrozenCols(1);
    QApplication::processEvents();
    const QRect frozenBefore = f.grid.cellRect(3, 0);
    QCOMPARE(frozenBefore.width(), 100);

    // Moving to the last column scrolls the others; the frozen one stays where it was.
    f.grid.setSelectedIndex(6);
    f.dataSet.setRecNo(3);
    QApplication::processEvents();
    QVERIFY(f.grid.horizontalScrollBar()->value() > 0);
    QCOMPARE(f.grid.cellRect(3, 0), frozenBefore);
    const QRect last = f.grid.cellRect(3, 6);
    // The last column must come to rest beside the frozen one, not partly beneath it.
    QVERIFY(last.left() >= frozenBefore.right());
    QVERIFY(f.grid.viewport()->rect().contains(last.center()));

    // The hit test and a click see the frozen column, not the one scrolled beneath it.
    const QPoint p = f.toGrid(frozenBefore.center());
    QCOMPARE(f.grid.MouseCoord(p.x(), p.y()), (TGridCoord {1, 3}));
    const QPoint q = f.toGrid(f.grid.cellRect(7, 0).center());
    // The overlay on top receives the click, so the point is converted to that widget's own
    // coordinates.
    const QPoint local = f.grid.childAt(q)->mapFrom(&f.grid, q);
    QTest::mouseClick(f.grid.childAt(q), Qt::LeftButton, {}, local);
    QCOMPARE(f.dataSet.recNo(), 7);
    // The column scrolled beneath the overlay would give another index; 0 shows that the frozen
    // column took the click.
    QCOMPARE(f.grid.selectedIndex(), 0);

    f.grid.setFrozenCols(0);
    QApplication::processEvents();
    f.grid.setSelectedIndex(6);
    // With nothing frozen the first column scrolls away like the others, so its cell is off to the
    // left or its centre is out of view.
    QVERIFY(f.grid.cellRect(3, 0).right() < 0 || !f.grid.viewport()->rect().contains(f.grid.cellRect(3, 0).center()));
}

// While controls are disabled the grid keeps its old shape, although the dataset has already
// changed. It catches up in one go when they are enabled again.
void TestTDBGridEh::suspendedControlsFollowAtResume()
{
    GridFixture f(40);
    f.dataSet.disableControls();
    f.dataSet.resize(3);
    f.dataSet.setRecNo(2);
    QCOMPARE(f.grid.model()->rowCount(), 40); // held back
    // A repaint meanwhile reads only records that exist.
    f.dataSet.resetCounts();
    // The model still claims 40 rows while 3 records exist, so the painting has to check against
    // the dataset. At least one record is read and none beyond the third.
    f.grid.viewport()->grab();
    QVERIFY(!f.dataSet.touched().empty());
    QVERIFY(*f.dataSet.touched().rbegin() <= 3);
    f.dataSet.enableControls();
    QCOMPARE(f.grid.model()->rowCount(), 3);
    // The cursor was moved while updates were held back; record 2 becomes row 1 only at this
    // point.
    QCOMPARE(f.grid.currentIndex().row(), 1);
}

// Rows and columns count from 0 here, so (2, 2) is the last cell of the 3 by 3 grid. Shift with
// Tab is given as Backtab, which is how Qt delivers it.
void TestTDBGridEh::tabNeverTrapsTheFocus_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("focusAfter"); // "grid", "before" or "after"
    QTest::addColumn<int>("rowAfter");
    QTest::addColumn<int>("columnAfter");
    const int none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    QTest::newRow("tab to the next cell") << 0 << 0 << int(Qt::Key_Tab) << none << "grid" << 0 << 1;
    // From the last column Tab wraps to the first cell of the next row; only past the very last
    // cell does it leave the grid.
    QTest::newRow("tab to the next row") << 1 << 2 << int(Qt::Key_Tab) << none << "grid" << 2 << 0;
    QTest::newRow("tab past the last cell leaves") << 2 << 2 << int(Qt::Key_Tab) << none << "after" << 2 << 2;
    QTest::newRow("shift+tab before the first cell leaves") << 0 << 0 << int(Qt::Key_Backtab) << shift << "before" << 0 << 0;
    QTest::newRow("shift+tab to the previous cell") << 1 << 0 << int(Qt::Key_Backtab) << shift << "grid" << 0 << 2;
    // With Ctrl the focus leaves from any cell, and the current cell stays as it was.
    QTest::newRow("ctrl+tab leaves") << 1 << 1 << int(Qt::Key_Tab) << ctrl << "after" << 1 << 1;
    QTest::newRow("ctrl+shift+tab leaves") << 1 << 1 << int(Qt::Key_Backtab) << (ctrl | shift) << "before" << 1 << 1;
}

void TestTDBGridEh::tabNeverTrapsTheFocus()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, focusAfter);
    QFETCH(int, rowAfter);
    QFETCH(int, columnAfter);

    CountingDataSet dataSet(3);
    TDataSource source;
    source.setDataSet(&dataSet);
    dataSet.open();
    QWidget window;
    // The three widgets are created in the order before, grid, after, which is also the order in
    // which Tab visits them.
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* grid = new TDBGridEh(&window);
    auto* after = new QLineEdit(&window);
    layout->addWidget(before);
    layout->addWidget(grid);
    layout->addWidget(after);
    for (const char* name : {"ID", "NAME", "FLAG"})
        grid->columns()->add()->setFieldName(QString::fromLatin1(name));
    grid->setDataSource(&source);
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    // A widget gets the keyboard focus only in an active window, so the test cannot go on before
    // that.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(row, column));
    QCOMPARE(grid->currentIndex().row(), row);

    QTest::keyClick(grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // The casts bring the three pointers to a common type, which the conditional operator needs.
    QWidget* want = focusAfter == QLatin1String("grid")     ? static_cast<QWidget*>(grid)
                    : focusAfter == QLatin1String("before") ? static_cast<QWidget*>(before)
                                                            : static_cast<QWidget*>(after);
    QTRY_COMPARE(QApplication::focusWidget(), want);
    QCOMPARE(grid->currentIndex().row(), rowAfter);
    QCOMPARE(grid->currentIndex().column(), columnAfter);
}




namespace {
// Whether every figure of the column shows whole in its cells (as the delegate draws it).
bool figuresShowWhole(const TDBGridEh& grid, const TColumnEh* column, int records)
{
    for (int r = 1; r <= records; ++r) {
        const QString text = column->displayText(r);
        // A figure that fits comes back unchanged, so any difference means it would be drawn as
        // hashes. The 4 pixels are the part of the column width not available to the text, the
        // same 4 added to the expected width in the test below.
        if (figureThatFits(text, grid.cellFont(), column->width() - 4) != text)
            return false;
    }
    return true;
}
} // namespace

// Widening applies to amounts, plain numbers and dates, and happens when data is bound. It only
// ever enlarges a column, and a width set by the user lasts until the next binding.
void TestTDBGridEh::figureColumnsWidenToTheirWidestValue()
{
    // Builds a new recordset with the same rows on each call, so that it can be bound again and
    // again as fresh data.
    auto records = [] {
        auto rs = std::make_shared<Recordset>(std::vector<FieldInfo> {
            {QStringLiteral("CODE"), FieldType::String, 40},
            {QStringLiteral("AMT"), FieldType::Numeric, 0, 18, 2},
            {QStringLiteral("RATE"), FieldType::Double},
            {QStringLiteral("DAY"), FieldType::Date},
            {QStringLiteral("KIND"), FieldType::Int32}});
        // The widest amount is the smallest one; the longest plain double is neither extreme.
        rs->addRow({Variant(QStringLiteral("一个很长很长很长的科目名称")), Variant(Decimal(300, 2)), Variant(0.1),
                    Variant(DateTime(QDate(2024, 1, 2))), Variant(1)});
        // As a double, 0.1 + 0.2 is slightly more than 0.3, so its text is long, though the value
        // lies between the other two rates.
        rs->addRow({Variant(QStringLiteral("b")), Variant(Decimal(-71234567, 2)), Variant(0.1 + 0.2),
                    Variant(DateTime(QDate(2024, 12, 31))), Variant(2)});
        rs->addRow({Variant(QStringLiteral("c")), Variant(Decimal(1215161, 2)), Variant(1000.0), Variant(), Variant(1)});
        return rs;
    };
    TADODataSet dataSet;
    TDataSource source;
    source.setDataSet(&dataSet);
    TDBGridEh grid;
    for (const char* name : {"CODE", "AMT", "RATE", "DAY", "KIND"}) {
        TColumnEh* c = grid.columns()->add();
        c->setFieldName(QString::fromLatin1(name));
        // Too narrow for the amounts, so that any widening has something to do.
        c->setWidth(12);
    }
    // A key and pick list makes KIND a text column.
    TColumnEh* kind = grid.columns()->items(4);
    kind->keyList()->assign({QStringLiteral("1"), QStringLiteral("2")});
    kind->pickList()->assign({QStringLiteral("借方发生额很长"), QStringLiteral("贷方")});
    grid.setDataSource(&source);
    grid.resize(600, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    // Off by default: the widths stay, and the figures show as "###".
    dataSet.setRecordset(records());
    for (int i = 0; i < 5; ++i)
        QCOMPARE(grid.columns()->items(i)->width(), 12);
    // Confirms the starting point: if the amounts already fitted, the checks after switching the
    // option on would prove nothing.
    QVERIFY(!figuresShowWhole(grid, grid.columns()->items(1), 3));

    grid.setWidensFigureColumns(true);
    // The amount, the rate and the date; the code and the pick-list column are left to the checks
    // that follow.
    const int widened[] = {1, 2, 3};
    for (int i : widened)
        QVERIFY2(figuresShowWhole(grid, grid.columns()->items(i), 3), qPrintable(grid.columns()->items(i)->fieldName()));
    // Text columns keep their widths, even the pick-list texts of a number.
    QCOMPARE(grid.columns()->items(0)->width(), 12);
    QCOMPARE(kind->width(), 12);
    // Not wider than the widest figure needs.
    TColumnEh* amount = grid.columns()->items(1);
    const QFontMetrics metrics(grid.cellFont());
    // Record 2 has the widest amount because of its minus sign and its digits, though it is the
    // smallest in value. An exact match rules out both a cut and spare room.
    QCOMPARE(amount->width(), metrics.horizontalAdvance(amount->displayText(2)) + 4);

    // The user narrows a column: it stays narrow, until data is bound again.
    QHeaderView* titles = grid.horizontalHeader();
    titles->resizeSection(1, 20);
    // The section was set to 20 including the column line, so the column keeps what remains after
    // the line is taken off.
    QCOMPARE(amount->width(), 20 - grid.colLineWidth());
    dataSet.setSort(QStringLiteral("AMT DESC"));
    // Sorting rearranges the same data and is not a new binding, so the user's width stays.
    QCOMPARE(amount->width(), 20 - grid.colLineWidth());
    dataSet.setRecordset(records());
    QVERIFY(figuresShowWhole(grid, amount, 3));

    // A column already wide enough keeps its width.
    amount->setWidth(300);
    dataSet.setRecordset(records());
    // Needing less room than 300 pixels does not shrink the column.
    QCOMPARE(amount->width(), 300);
    // Hidden columns are left alone.
    TColumnEh* rate = grid.columns()->items(2);
    rate->setWidth(12);
    rate->setVisible(false);
    dataSet.setRecordset(records());
    // Binding the data again would have widened this column to fit its figures had it been
    // visible.
    QCOMPARE(rate->width(), 12);
}

QTEST_MAIN(TestTDBGridEh)
#include "tst_TDBGridEh.moc"
