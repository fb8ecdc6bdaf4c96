// Title-click sorting, multi-selection and the review columns on a real frame, driven by
// mouse and key events.
#include "FrameOnForm.h"
#include "tests/data/DataFixtures.h"

#include "backoffice/contract/BackOffice.h"
#include "packages/kxLib/TVariantList.h"
#include "packages/kxmoLib/BackOfficeConnection.h"
#include "platform/components/TAction.h"
#include "platform/core/base/Exception.h"
#include "platform/widgets/Screen.h"

#include <QHeaderView>
#include <QtTest>
#include <algorithm>
#include <array>

using namespace kx;

// Plays mouse and key events on a live grid and compares the sort text, the title markers, the
// selected IDs and the anchor record afterwards. Clicks are written as short scripts that click()
// turns into events, so a table row such as "^L2 +L6" describes a whole gesture. The selection
// cases assume that record n carries ID n * 10 in the unsorted data and that switching
// multi-selection on selects the current row. The verify columns are checked for place, titles,
// value lists and their effect on the frozen column count, with a fake session supplying the user
// names.
class TestListFrameFacilities : public QObject {
    Q_OBJECT
private slots:
    void titleClickSortWalk();
    void sortKeepsCurrentAndSurvivesRefresh();
    void sortKeepsCurrentWithoutKeyFields();
    void sortNoOps();
    void multiSelectSwitching();
    void mouseRules_data();
    void mouseRules();
    void keyboardLeavesSelection();
    void anchorKeepsItsRowAcrossSortAndRefresh();
    void refusedRowPaintedGreyAndEmpty();
    void rangeAndAllOnOtherDataSets();
    void rangeAndAllKeepFilterAndSort();
    void reviewColumns();
    void reviewColumnsTakeUsersAndTheGridsOwnColumns();
    void reviewActionsVisibility_data();
    void reviewActionsVisibility();
};

namespace {

// Aims at the middle of the title, since a press near its edge would start resizing the column in
// a QHeaderView. The title must be scrolled into view for the click to reach it.
void clickTitle(FrameOnForm& f, int column, Qt::KeyboardModifiers mods = {})
{
    QHeaderView* titles = f.grid()->horizontalHeader();
    const int x = titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2;
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, mods, QPoint(x, titles->height() / 2));
}

QString sortText(FrameOnForm& f) { return f.dataSet.sort(); }

TSortMarkerEh markerOf(FrameOnForm& f, const char* field)
{
    return f.frame->FindGridColumn(QString::fromLatin1(field), false)->title().sortMarker();
}

// Looked up at each use because switching on multi-selection or the verify columns inserts columns
// in front and shifts the indices. The field must have a column, as the result is not checked for
// null.
int columnOf(FrameOnForm& f, const char* field)
{
    return f.frame->FindGridColumn(QString::fromLatin1(field), false)->index();
}

// One click of a script: modifiers ('^' Ctrl, '+' Shift, 'a' Alt), then where: 'L' left on the
// CODE cell, 'R' right on it, 'C' left on the check cell, 'X' right on it, 'I' left on the
// indicator, 'T' the check column's title; then the record number.
void click(FrameOnForm& f, const QString& token)
{
    Qt::KeyboardModifiers mods;
    // Reads modifiers until the first other character, so "^+L4" yields Ctrl and Shift, place 'L'
    // and record 4.
    int i = 0;
    for (; i < token.size(); ++i) {
        if (token[i] == u'^')
            mods |= Qt::ControlModifier;
        else if (token[i] == u'+')
            mods |= Qt::ShiftModifier;
        else if (token[i] == u'a')
            mods |= Qt::AltModifier;
        else
            break;
    }
    // A token must have a place letter after its modifiers; the index is not checked.
    const QChar where = token[i];
    const int recNo = token.mid(i + 1).toInt();
    // The number is ignored for a title click, but tokens carry a 0 all the same.
    if (where == u'T') {
        clickTitle(f, columnOf(f, "_Select"), mods);
        return;
    }
    // The indicator is the grid's vertical header. Its sections count from 0 and records from 1,
    // hence recNo - 1.
    if (where == u'I') {
        QHeaderView* rows = f.grid()->verticalHeader();
        const int y = rows->sectionViewportPosition(recNo - 1) + rows->sectionSize(recNo - 1) / 2;
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, mods, QPoint(rows->width() / 2, y));
        return;
    }
    const bool check = where == u'C' || where == u'X';
    const Qt::MouseButton button = (where == u'R' || where == u'X') ? Qt::RightButton : Qt::LeftButton;
    const int column = columnOf(f, check ? "_Select" : "CODE");
    QWidget* viewport = f.grid()->viewport();
    // cellCentre answers in grid coordinates, whereas the event goes to the viewport, so the point
    // is mapped first.
    QTest::mouseClick(viewport, button, mods, viewport->mapFrom(f.grid(), f.cellCentre(recNo, column)));
}

// Sorted so that comparisons do not depend on the order of selecting; tests that care about the
// order read the items directly. Multi-selection must be on, since the list is null otherwise.
QList<int> selectedIds(FrameOnForm& f)
{
    QList<int> ids;
    for (const Variant& v : f.frame->selectList()->items())
        ids << static_cast<int>(v.toInt());
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Wraps the brace list in a function call, so its commas do not split the arguments of the
// QCOMPARE macro, and names the type the test table expects.
QList<int> ids(std::initializer_list<int> list) { return QList<int>(list); }

// A back-office session that knows its users: the dictionary library beside the program
// serves "用户列表" from it.
class UsersSession : public backoffice::Session {
public:
    QString userCode() const override { return QStringLiteral("u01"); }
    QString userName() const override { return QStringLiteral("张三"); }
    // Business calls fail with a message, as the tests need nothing but the dictionary from this
    // session.
    int call(const QString&, const QString&, QByteArray&, QString& error) override
    {
        error = QStringLiteral("未知的业务方法");
        return -1;
    }
    std::vector<backoffice::DictionaryEntry> dictionary(const QString& name) override
    {
        // Any other dictionary name gives an empty list, so the names can reach the grid just
        // through "用户列表".
        if (name != QStringLiteral("用户列表"))
            return {};
        return {{QStringLiteral("u01"), QStringLiteral("张三")}, {QStringLiteral("u02"), QStringLiteral("李四")}};
    }
};

// The session is global to the program, so the destructor takes it away even when a failed check
// leaves the test early.
struct SessionScope {
    SessionScope() { SetBackOfficeSession(std::make_unique<UsersSession>()); }
    ~SessionScope() { ClearBackOfficeSession(); }
};

} // namespace

// ---- sorting --------------------------------------------------------------------------------

void TestListFrameFacilities::titleClickSortWalk()
{
    FrameOnForm f(10);
    f.frame->setSortEnabled(true);
    // Titles become buttons through the grid's column defaults, not column by column, so columns
    // added later can be clicked as well.
    QVERIFY(f.grid()->columnDefValues().title.titleButton);
    const int code = columnOf(f, "CODE");
    const int name = columnOf(f, "NAME");
    clickTitle(f, code);
    QCOMPARE(sortText(f), QStringLiteral("CODE ASC"));
    QCOMPARE(markerOf(f, "CODE"), TSortMarkerEh::smUpEh);
    QCOMPARE(markerOf(f, "NAME"), TSortMarkerEh::smNoneEh);
    clickTitle(f, code);
    QCOMPARE(sortText(f), QStringLiteral("CODE DESC"));
    QCOMPARE(markerOf(f, "CODE"), TSortMarkerEh::smDownEh);
    clickTitle(f, code);
    QCOMPARE(sortText(f), QStringLiteral("CODE ASC"));
    QCOMPARE(markerOf(f, "CODE"), TSortMarkerEh::smUpEh);
    // Brings CODE back to DESC; after an ascending sort the next step could not tell an inherited
    // direction from the usual start.
    clickTitle(f, code);
    // Another column takes the direction the sorted one showed.
    clickTitle(f, name);
    QCOMPARE(sortText(f), QStringLiteral("NAME DESC"));
    QCOMPARE(markerOf(f, "NAME"), TSortMarkerEh::smDownEh);
    QCOMPARE(markerOf(f, "CODE"), TSortMarkerEh::smNoneEh);
    // The rows are in that order.
    QStringList names;
    // Reads the displayed text record by record, so the real row order is checked and not just the
    // sort text.
    for (int r = 1; r <= 10; ++r)
        names << f.frame->FindGridColumn(QStringLiteral("NAME"), false)->displayText(r);
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(), std::greater<QString>());
    QCOMPARE(names, sorted);

    // Two columns on one field both show the marker; the field name goes in as written.
    TColumnEh* twin = f.grid()->columns()->add();
    twin->setFieldName(QStringLiteral("code"));
    // NAME was sorted descending, so the new column starts with DESC. The spelling "code" goes
    // into the sort text, yet markers are matched to columns without regard to case.
    clickTitle(f, twin->index());
    QCOMPARE(sortText(f), QStringLiteral("code DESC"));
    QCOMPARE(markerOf(f, "CODE"), TSortMarkerEh::smDownEh);
    QCOMPARE(twin->title().sortMarker(), TSortMarkerEh::smDownEh);
    QCOMPARE(markerOf(f, "NAME"), TSortMarkerEh::smNoneEh);

    // Switched off: titles are no buttons, the sort stays.
    f.frame->setSortEnabled(false);
    clickTitle(f, name);
    QCOMPARE(sortText(f), QStringLiteral("code DESC"));
    QVERIFY(!f.grid()->OnTitleBtnClick.assigned());
    QVERIFY(!QWidget::mouseGrabber());
}

void TestListFrameFacilities::sortKeepsCurrentAndSurvivesRefresh()
{
    FrameOnForm f(10);
    f.frame->setSortEnabled(true);
    f.dataSet.setRecNo(3);
    const int amt = columnOf(f, "AMT");
    clickTitle(f, amt);
    // The first click sorts ascending and the second descending. Of ten rows, the third from the
    // start is then the eighth, 10 - 3 + 1, which is the record number expected below.
    clickTitle(f, amt);
    QCOMPARE(sortText(f), QStringLiteral("AMT DESC"));
    QCOMPARE(f.currentId(), 30);
    QCOMPARE(f.dataSet.recNo(), 8);
    f.frame->RefreshData(Variant());
    QCOMPARE(f.refreshes, 1);
    QCOMPARE(sortText(f), QStringLiteral("AMT DESC"));
    QCOMPARE(markerOf(f, "AMT"), TSortMarkerEh::smDownEh);
    QCOMPARE(f.currentId(), 30);
    // Going to record 1 and finding ID 100 shows that the refreshed rows really are in descending
    // order, not merely that the sort text was kept.
    f.dataSet.setRecNo(1);
    QCOMPARE(f.currentId(), 100);
}

void TestListFrameFacilities::sortKeepsCurrentWithoutKeyFields()
{
    // No key fields: the rows have no NodeID, and the row that was current is the same row
    // after each click, at its new place.
    FrameOnForm f(10);
    f.frame->setLookField(QString());
    // Makes sure the premise holds: with a NodeID the frame could find the row by its key, and the
    // test would not reach the other way.
    QVERIFY(f.frame->GetNodeID().isNull());
    f.frame->setSortEnabled(true);
    f.dataSet.setRecNo(3);
    const int amt = columnOf(f, "AMT");
    clickTitle(f, amt);
    QCOMPARE(sortText(f), QStringLiteral("AMT ASC"));
    QCOMPARE(f.currentId(), 30);
    clickTitle(f, amt);
    QCOMPARE(sortText(f), QStringLiteral("AMT DESC"));
    QCOMPARE(f.currentId(), 30);
    QCOMPARE(f.dataSet.recNo(), 8);
    // The grid counts rows from 0, so row 7 is record 8; the grid's cursor and the dataset must
    // agree after the sort.
    QCOMPARE(f.grid()->currentIndex().row(), 7);
    clickTitle(f, columnOf(f, "NAME"));
    QCOMPARE(f.currentId(), 30);
}

void TestListFrameFacilities::sortNoOps()
{
    FrameOnForm f(5);
    f.frame->setSortEnabled(true);
    f.frame->setMultiSelect(true);
    // The check column has a field name but is no data column, so a click on its title serves the
    // selection and must not reach the sort.
    clickTitle(f, columnOf(f, "_Select"));
    QCOMPARE(sortText(f), QString());
    QCOMPARE(markerOf(f, "_Select"), TSortMarkerEh::smNoneEh);
    // A field the dataset cannot sort by: the error reaches the caller, the markers stay.
    SortGridByField(f.grid(), QStringLiteral("CODE"));
    QCOMPARE(markerOf(f, "CODE"), TSortMarkerEh::smUpEh);
    // The dataset's error must come before any marker is changed; otherwise the grid would show a
    // sort that never took place.
    QVERIFY_THROWS_EXCEPTION(Exception, SortGridByField(f.grid(), QStringLiteral("NOPE")));
    QCOMPARE(markerOf(f, "CODE"), TSortMarkerEh::smUpEh);
    // Empty name, closed or non-ADO dataset, no grid: nothing.
    SortGridByField(f.grid(), QString());
    SortGridByField(nullptr, QStringLiteral("CODE"));
    f.dataSet.close();
    // The closed dataset would turn the sort around to DESC if the call went through, so the
    // unchanged up marker shows that nothing happened.
    SortGridByField(f.grid(), QStringLiteral("CODE"));
    QCOMPARE(markerOf(f, "CODE"), TSortMarkerEh::smUpEh);
}

// ---- multi-selection ------------------------------------------------------------------------

void TestListFrameFacilities::multiSelectSwitching()
{
    FrameOnForm f(10);
    f.grid()->setFrozenCols(2);
    // The current record is chosen before switching on, because its ID becomes the first selected
    // one: record 3 gives 30.
    f.dataSet.setRecNo(3);
    f.frame->setMultiSelect(true);
    TColumnEh* check = f.frame->FindGridColumn(QStringLiteral("_Select"), false);
    QVERIFY(check);
    QCOMPARE(check->index(), 0);
    QCOMPARE(check->title().caption(), QStringLiteral("选择"));
    QCOMPARE(check->width(), 30 * Screen::pixelsPerInch() / 96);
    QVERIFY(check->checkboxes());
    // The check column is inserted in front of the frozen ones, so the count grows from 2 to 3;
    // without that the second of the owner's columns would start to scroll. Switching off takes
    // the one back.
    QCOMPARE(f.grid()->frozenCols(), 3);
    QCOMPARE(selectedIds(f), ids({30}));
    // The check boxes show the selection.
    for (int r = 1; r <= 4; ++r) {
        // getColCellParams has no argument for the record, so the scope makes record r the active
        // one while the state of its check box is asked for.
        TDataSet::ActiveRecordScope row(&f.dataSet, r);
        TColCellParamsEh params;
        check->getColCellParams(false, params);
        QCOMPARE(params.checkboxState, r == 3 ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked);
    }
    f.frame->setMultiSelect(false);
    QVERIFY(!f.frame->FindGridColumn(QStringLiteral("_Select"), false));
    // The list itself goes when the mode is off, so callers have to test it for null.
    QVERIFY(!f.frame->selectList());
    QCOMPARE(f.grid()->frozenCols(), 2);
    QVERIFY(!f.grid()->OnMouseDown.assigned());
    QVERIFY(!f.grid()->OnTitleClick.assigned());

    // Handlers the owner installed after switching on are left in place.
    f.frame->setMultiSelect(true);
    int owners = 0;
    f.grid()->OnMouseDown = TGridMouseEvent::fromFunction([&](QObject*, TMouseButton, TShiftState, int, int) { ++owners; });
    f.frame->setMultiSelect(false);
    // Switching off clears a grid event just when it still holds the frame's own handler; the
    // column and the frozen count are put back regardless.
    QVERIFY(f.grid()->OnMouseDown.assigned());
    QCOMPARE(f.grid()->frozenCols(), 2);
}

// Each script starts with ID 10 selected and no anchor, which reads as -1. The anchor is the
// record a Shift range starts from, and the expected IDs are listed in ascending order.
void TestListFrameFacilities::mouseRules_data()
{
    QTest::addColumn<bool>("ex");
    QTest::addColumn<int>("refused"); // id refused by OnCanSelect, 0 for none
    QTest::addColumn<QString>("script");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("anchor");
    QTest::newRow("plain click selects only") << false << 0 << "L5" << ids({50}) << 5;
    // A click on the check cell toggles its row and leaves the anchor at 5, where the plain click
    // put it.
    QTest::newRow("check cell adds") << false << 0 << "L5 C7" << ids({50, 70}) << 5;
    QTest::newRow("check cell again removes") << false << 0 << "L5 C7 C7" << ids({50}) << 5;
    // From {10}, L2 adds 20, L4 adds 40 and the second L2 removes 20. Plain clicks move the anchor
    // in this mode too, so it ends at 2.
    QTest::newRow("ex: plain clicks toggle") << true << 0 << "L2 L4 L2" << ids({10, 40}) << 2;
    // Ctrl gives {10, 20} with the anchor at 2; the range 2 to 6 then replaces the selection, so
    // 10 is gone.
    QTest::newRow("ctrl then shift range") << false << 0 << "^L2 +L6" << ids({20, 30, 40, 50, 60}) << 2;
    // The anchor stays at 2 during Shift-clicks, so the second range runs from 2 to 4 and drops 50
    // and 60.
    QTest::newRow("range shrinks") << false << 0 << "^L2 +L6 +L4" << ids({20, 30, 40}) << 2;
    QTest::newRow("range upwards") << false << 0 << "L6 +L3" << ids({30, 40, 50, 60}) << 6;
    QTest::newRow("ex: range replaces") << true << 0 << "L9 ^L2 +L4" << ids({20, 30, 40}) << 2;
    // Without an anchor there is nothing to span a range from, so the click just sets it and the
    // selection stays as it was.
    QTest::newRow("first shift sets anchor") << false << 0 << "+L6" << ids({10}) << 6;
    QTest::newRow("shift on check cell toggles") << false << 0 << "^L2 +C5" << ids({10, 20, 50}) << 2;
    // Toggling record 6 on its check cell does not move the anchor, so the range still starts at
    // 2.
    QTest::newRow("ctrl on check cell toggles") << false << 0 << "^L2 ^C6 +L4" << ids({20, 30, 40}) << 2;
    QTest::newRow("ctrl toggles off") << false << 0 << "^L1" << ids({}) << 1;
    QTest::newRow("ctrl+shift is a range") << false << 0 << "^L2 ^+L4" << ids({20, 30, 40}) << 2;
    QTest::newRow("alt is a plain click") << false << 0 << "^L2 aL5" << ids({50}) << 5;
    QTest::newRow("ctrl+alt is a plain click") << false << 0 << "^L2 ^aL5" << ids({50}) << 5;
    // Forgets the anchor but keeps the selection; the next row shows that a Shift-click then has
    // to start afresh.
    QTest::newRow("right on data clears anchor") << false << 0 << "^L2 R5" << ids({10, 20}) << -1;
    QTest::newRow("after right, shift anchors") << false << 0 << "^L2 R5 +L6" << ids({10, 20}) << 6;
    // The right click does not move the current record, so it is record 3 that is toggled off and
    // not record 6 under the mouse.
    QTest::newRow("right on check toggles current") << false << 0 << "L3 X6" << ids({}) << 3;
    QTest::newRow("ctrl on indicator toggles") << false << 0 << "^I3" << ids({10, 30}) << 3;
    // The title works as a switch: with something selected it clears, with nothing selected, as in
    // the next row, it selects the rows. The anchor is dropped both ways.
    QTest::newRow("title clears") << false << 0 << "L3 ^L4 T0" << ids({}) << -1;
    QTest::newRow("title selects all") << false << 0 << "^L1 T0" << ids({10, 20, 30, 40, 50, 60, 70, 80, 90, 100}) << -1;
    // A refused row leaves the old selection alone, yet the click still moves the anchor to 4. On
    // the check cell, as in the next row, neither changes.
    QTest::newRow("refused: plain click") << false << 40 << "L4" << ids({10}) << 4;
    QTest::newRow("refused: check cell") << false << 40 << "C4" << ids({10}) << -1;
    QTest::newRow("refused: ctrl") << false << 40 << "^L4" << ids({10}) << 4;
    QTest::newRow("refused: range skips") << false << 40 << "^L2 +L6" << ids({20, 30, 50, 60}) << 2;
    // The first title click clears the initial 10, and the second selects the ten rows except the
    // refused 40.
    QTest::newRow("refused: all skips") << false << 40 << "T0 T0" << ids({10, 20, 30, 50, 60, 70, 80, 90, 100}) << -1;
}

void TestListFrameFacilities::mouseRules()
{
    QFETCH(bool, ex);
    QFETCH(int, refused);
    QFETCH(QString, script);
    FrameOnForm f(10);
    f.frame->setMultiSelect(true); // on row 1: ID 10 starts selected
    f.frame->setMultiSelectEx(ex);
    if (refused) {
        // The flag arrives as true and the handler can veto; the answer depends on the ID, so it
        // holds wherever sorting puts the row.
        f.frame->setOnCanSelect(TCanSelectEvent::fromFunction([refused](const Variant& id, bool& can) {
            QVERIFY(can);
            can = id != Variant(refused);
        }));
    }
    for (const QString& token : script.split(u' '))
        click(f, token);
    QTEST(selectedIds(f), "selected");
    // The anchor is compared as a record number, which equals the one in the script as long as
    // nothing is sorted or refreshed.
    QTEST(f.frame->anchorRecNo(), "anchor");
}

void TestListFrameFacilities::keyboardLeavesSelection()
{
    FrameOnForm f(10);
    f.frame->setMultiSelect(true);
    click(f, QStringLiteral("L2"));
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Up, Qt::Key_Space})
        QTest::keyClick(f.grid(), key);
    QTest::keyClick(f.grid(), Qt::Key_Down, Qt::ShiftModifier);
    // Confirms that the keys did move the current row; without this the unchanged selection would
    // prove nothing.
    QVERIFY(f.currentId() != 20);
    QCOMPARE(selectedIds(f), ids({20}));
}

void TestListFrameFacilities::anchorKeepsItsRowAcrossSortAndRefresh()
{
    FrameOnForm f(10);
    f.frame->setMultiSelect(true);
    f.frame->setSortEnabled(true);
    click(f, QStringLiteral("^L2")); // anchor: ID 20
    clickTitle(f, columnOf(f, "ID"));
    clickTitle(f, columnOf(f, "ID")); // ID DESC: ID 20 now on record 9
    QCOMPARE(sortText(f), QStringLiteral("ID DESC"));
    // The anchor belongs to a row and not to a position: of ten descending rows, ID 20 is the
    // ninth, 10 - 2 + 1.
    QCOMPARE(f.frame->anchorRecNo(), 9);
    click(f, QStringLiteral("+L6")); // ID 50
    // Records 6 to 9 now hold 50, 40, 30 and 20, so the range follows the order on screen.
    QCOMPARE(selectedIds(f), ids({20, 30, 40, 50}));

    // The anchor's row gone: the next Shift-click only anchors.
    f.eraseId(20);
    f.frame->RefreshData(Variant());
    // The refreshed data has no row with ID 20, so the anchor resolves to -1 instead of pointing
    // at whichever row took its place.
    QCOMPARE(f.frame->anchorRecNo(), -1);
    const QList<int> before = selectedIds(f);
    click(f, QStringLiteral("+L3"));
    QCOMPARE(selectedIds(f), before);
    QCOMPARE(f.frame->anchorRecNo(), 3);
}

void TestListFrameFacilities::refusedRowPaintedGreyAndEmpty()
{
    FrameOnForm f(6);
    f.frame->setMultiSelect(true);
    // The first title click clears the initially selected row, so it takes a second one to select
    // the rest.
    click(f, QStringLiteral("T0"));
    click(f, QStringLiteral("T0")); // all selected
    QCOMPARE(selectedIds(f).size(), 6);
    const int check = columnOf(f, "_Select");
    // Taken before the handler is installed, so the same two boxes can be compared with and
    // without a refusal.
    const QImage selectedBoxes = f.grid()->viewport()->grab().toImage();
    // ID 40 remains in the selection list; the refusal alone must change how its box is painted.
    f.frame->setOnCanSelect(TCanSelectEvent::fromFunction([](const Variant& id, bool& can) { can = id != Variant(40); }));
    f.grid()->invalidate();
    const QImage image = f.grid()->viewport()->grab().toImage();
    const QRect refused = TBaseListFrame::checkBoxRect(f.grid()->cellRect(4, check));
    // Record 5 serves as a control: as its box stays identical, the difference at record 4 cannot
    // come from a general change in painting.
    const QRect accepted = TBaseListFrame::checkBoxRect(f.grid()->cellRect(5, check));
    // The accepted row's box looks as before; the refused row's does not (no tick, greyed).
    QCOMPARE(image.copy(accepted), selectedBoxes.copy(accepted));
    QVERIFY(image.copy(refused) != selectedBoxes.copy(refused));
    QVERIFY(image.copy(refused) != image.copy(accepted));
}

void TestListFrameFacilities::rangeAndAllOnOtherDataSets()
{
    // Not an ADO dataset: the walks move the dataset itself and put it back.
    std::vector<VariantArray> rows;
    for (int i = 1; i <= 8; ++i)
        rows.push_back({Variant(QString::number(i * 10)), Variant(QStringLiteral("C%1").arg(i))});
    // The IDs are strings here, so the handler and the expected list further down compare text and
    // not numbers.
    test::VectorDataSet data({QStringLiteral("ID"), QStringLiteral("CODE")}, rows);
    data.open();
    // Declared after data and therefore destroyed first, together with the frame it parents, so
    // the frame never outlives its dataset.
    TForm form;
    auto* frame = new TBaseListFrame(&form);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(frame);
    for (const char* name : {"ID", "CODE"})
        frame->DBGridEh1->columns()->add()->setFieldName(QString::fromLatin1(name));
    frame->dsData->setDataSet(&data);
    frame->setLookField(QStringLiteral("ID"));
    form.resize(500, 400);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    frame->setMultiSelect(true);
    frame->setOnCanSelect(TCanSelectEvent::fromFunction([](const Variant& id, bool& can) { can = id.toString() != u"50"; }));
    QWidget* viewport = frame->DBGridEh1->viewport();
    // Column 2 is CODE, because the check column inserted at index 0 has pushed ID to 1.
    auto at = [&](int recNo) { return frame->DBGridEh1->cellRect(recNo, 2).center(); };
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, at(3));
    // Spans records 3 to 7; 50 is refused, which leaves 30, 40, 60 and 70 in the order of the
    // walk.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, at(7));
    QCOMPARE(data.recNo(), 7);
    QCOMPARE(frame->anchorRecNo(), 3);
    QCOMPARE(data.recNo(), 7); // resolving the anchor leaves the dataset where it was
    QStringList got;
    for (const Variant& v : frame->selectList()->items())
        got << v.toString();
    QCOMPARE(got, (QStringList {"30", "40", "60", "70"}));
    // Calls the title handler directly. The four selected rows are cleared first, and the next
    // call selects 8 rows less the refused one, giving 7.
    frame->GridTitleClick(frame->FindGridColumn(QStringLiteral("_Select"), false));
    QVERIFY(frame->selectList()->Count() == 0);
    frame->GridTitleClick(frame->FindGridColumn(QStringLiteral("_Select"), false));
    QCOMPARE(frame->selectList()->Count(), 7);
    QCOMPARE(data.recNo(), 7);
    // A walk that left the controls disabled would freeze the grid, so the end state is checked as
    // well.
    QVERIFY(!data.controlsDisabled());
}

// The walks run on a clone of the recordset: a range by the rows as the grid shows them
// (filtered and sorted), select-all over the filtered rows. The dataset's own row stays.
void TestListFrameFacilities::rangeAndAllKeepFilterAndSort()
{
    FrameOnForm f(10);
    // Leaves seven of the ten rows: 10 to 40 and 80 to 100. The gap falls inside the range
    // selected below.
    f.dataSet.setFilter(QStringLiteral("ID < 50 OR ID > 70"));
    f.dataSet.setSort(QStringLiteral("AMT DESC")); // 100, 90, 80, 40, 30, 20, 10
    f.frame->setMultiSelect(true);
    click(f, QStringLiteral("^L2")); // ID 90
    // Shown records 2 to 5 are 90, 80, 40 and 30. A range that ignored the filter would pick up
    // 70, 60 and 50 on the way.
    click(f, QStringLiteral("+L5")); // ID 30
    QCOMPARE(f.currentId(), 30);
    QList<int> got;
    for (const Variant& v : f.frame->selectList()->items())
        got << static_cast<int>(v.toInt());
    QCOMPARE(got, ids({90, 80, 40, 30})); // in the order shown
    QCOMPARE(f.frame->anchorRecNo(), 2);

    click(f, QStringLiteral("T0")); // clears
    QVERIFY(selectedIds(f).isEmpty());
    click(f, QStringLiteral("T0")); // selects every row the filter lets through
    QCOMPARE(selectedIds(f), ids({10, 20, 30, 40, 80, 90, 100}));
    QCOMPARE(f.currentId(), 30);
    // ID 30 is the fifth of the seven rows shown, so selecting by the title has moved neither the
    // row nor the record number.
    QCOMPARE(f.dataSet.recNo(), 5);
}

// ---- review columns -------------------------------------------------------------------------

void TestListFrameFacilities::reviewColumns()
{
    FrameOnForm f(4);
    f.grid()->setFrozenCols(2);
    f.frame->SetVerifyEnabled(true);
    TColumnEh* state = f.frame->FindGridColumn(QStringLiteral("L_XGBZ"), false);
    QVERIFY(state);
    // The state column goes to the very front, into the frozen part, which is why the frozen count
    // checked below rises from 2 to 3.
    QCOMPARE(state->index(), 0);
    QCOMPARE(state->title().caption(), QStringLiteral("状态"));
    QCOMPARE(state->alignment(), TAlignment::taLeftJustify);
    // Keys and captions are paired by position, so the stored value 2 is displayed as "修改".
    QCOMPARE(state->keyList()->items(), (QStringList {"1", "2", "3"}));
    QCOMPARE(state->pickList()->items(), (QStringList {"新增", "修改", "删除"}));
    const int n = f.grid()->columns()->count();
    // The two user columns are appended at the end, maker first, so they do not disturb the frozen
    // columns.
    QCOMPARE(f.frame->FindGridColumn(QStringLiteral("VC_MAKER"), false)->index(), n - 2);
    QCOMPARE(f.frame->FindGridColumn(QStringLiteral("VC_MAKER"), false)->title().caption(), QStringLiteral("修改人"));
    QCOMPARE(f.frame->FindGridColumn(QStringLiteral("VC_FHR"), false)->index(), n - 1);
    QCOMPARE(f.frame->FindGridColumn(QStringLiteral("VC_FHR"), false)->title().caption(), QStringLiteral("复核人"));
    QCOMPARE(f.grid()->frozenCols(), 3);
    f.frame->SetVerifyEnabled(false);
    for (const char* field : {"L_XGBZ", "VC_MAKER", "VC_FHR"})
        QVERIFY(!f.frame->FindGridColumn(QString::fromLatin1(field), false));
    QCOMPARE(f.grid()->frozenCols(), 2);

    // Under multi-selection the state column stands right after the check column.
    f.frame->setMultiSelect(true);
    QCOMPARE(f.grid()->frozenCols(), 3);
    f.frame->SetVerifyEnabled(true);
    QCOMPARE(f.frame->FindGridColumn(QStringLiteral("_Select"), false)->index(), 0);
    QCOMPARE(f.frame->FindGridColumn(QStringLiteral("L_XGBZ"), false)->index(), 1);
    // Two frozen columns of the grid's own, one for the check column and one for the state column
    // make 4.
    QCOMPARE(f.grid()->frozenCols(), 4);

    // Empty modes switch the workflow off; enabling with empty modes changes nothing.
    f.frame->SetVerifyModes(TVerifyModes());
    QVERIFY(!f.frame->verifyEnabled());
    QVERIFY(!f.frame->FindGridColumn(QStringLiteral("L_XGBZ"), false));
    // Just the state column's share is given back; the check column still counts for one.
    QCOMPARE(f.grid()->frozenCols(), 3);
    const int columns = f.grid()->columns()->count();
    f.frame->SetVerifyEnabled(true);
    QVERIFY(!f.frame->verifyEnabled());
    QCOMPARE(f.grid()->columns()->count(), columns);
    QCOMPARE(f.grid()->frozenCols(), 3);

    // With no frozen columns both directions leave the count at 0.
    FrameOnForm g(2);
    // With nothing frozen the state column must not start a frozen area of its own, and switching
    // off must not drive the count below 0.
    g.frame->SetVerifyEnabled(true);
    QCOMPARE(g.grid()->frozenCols(), 0);
    g.frame->SetVerifyEnabled(false);
    QCOMPARE(g.grid()->frozenCols(), 0);
}

// The user columns show user names for user codes, from the dictionary "用户列表". Columns the
// grid already has are taken over, and the frozen columns grow by the state column all the same.
void TestListFrameFacilities::reviewColumnsTakeUsersAndTheGridsOwnColumns()
{
    // Set up before the columns are made, since their lists are filled from the dictionary, and
    // declared before the frame so that it outlasts it.
    SessionScope session;
    FrameOnForm f(2);
    std::vector<FieldInfo> fields(4);
    for (int i = 0; i < 4; ++i)
        fields[i].name = QString::fromLatin1(std::array {"ID", "L_XGBZ", "VC_MAKER", "VC_FHR"}[i]);
    fields[0].type = fields[1].type = FieldType::Int32;
    fields[2].type = fields[3].type = FieldType::String;
    auto rs = std::make_shared<Recordset>(fields);
    // State 2 with maker u02 and checker u01 gives each coded column a distinct text to show, so a
    // mix-up of the two user columns would be noticed.
    rs->addRow({std::int32_t(10), std::int32_t(2), QStringLiteral("u02"), QStringLiteral("u01")});
    // This row has no state and no checker.
    rs->addRow({std::int32_t(20), Variant(), QStringLiteral("u01"), Variant()});
    f.dataSet.setRecordset(rs);
    // The grid's own column set holds the state and maker columns already.
    for (const char* field : {"VC_MAKER", "L_XGBZ"})
        f.grid()->columns()->add()->setFieldName(QString::fromLatin1(field));
    f.grid()->setFrozenCols(2);
    // Counts the two columns just added, so the differences below can be traced from it.
    const int before = f.grid()->columns()->count();

    f.frame->SetVerifyEnabled(true);
    QCOMPARE(f.grid()->columns()->count(), before + 1); // only VC_FHR is added
    // The state column was in the grid already, but outside the frozen part; it moves to index 0,
    // so the count rises as if it were new.
    QCOMPARE(f.grid()->frozenCols(), 3);
    TColumnEh* state = f.frame->FindGridColumn(QStringLiteral("L_XGBZ"), false);
    QCOMPARE(state->index(), 0);
    for (const char* field : {"VC_MAKER", "VC_FHR"}) {
        TColumnEh* column = f.frame->FindGridColumn(QString::fromLatin1(field), false);
        QCOMPARE(column->keyList()->items(), (QStringList {"u01", "u02"}));
        QCOMPARE(column->pickList()->items(), (QStringList {"张三", "李四"}));
    }
    QCOMPARE(state->displayText(1), QStringLiteral("修改"));
    QCOMPARE(f.frame->FindGridColumn(QStringLiteral("VC_MAKER"), false)->displayText(1), QStringLiteral("李四"));
    QCOMPARE(f.frame->FindGridColumn(QStringLiteral("VC_FHR"), false)->displayText(1), QStringLiteral("张三"));
    QCOMPARE(f.frame->FindGridColumn(QStringLiteral("VC_MAKER"), false)->displayText(2), QStringLiteral("张三"));

    // Switched off, the grid's own columns go as well.
    f.frame->SetVerifyEnabled(false);
    // From before + 1 columns the three for state, maker and checker are removed, which leaves
    // before - 2: the two the grid had itself are not restored.
    QCOMPARE(f.grid()->columns()->count(), before - 2);
    QCOMPARE(f.grid()->frozenCols(), 2);
}

void TestListFrameFacilities::reviewActionsVisibility_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("modes"); // bit 0 vmUndo, bit 1 vmUnVerify
    QTest::addColumn<bool>("laterEnable");
    QTest::addColumn<QList<bool>>("visible"); // acVerify, acUndo, acUnVerify
    QTest::newRow("off") << false << 3 << false << QList<bool> {false, false, false};
    QTest::newRow("undo") << true << 1 << false << QList<bool> {true, true, false};
    QTest::newRow("unverify") << true << 2 << false << QList<bool> {true, false, true};
    QTest::newRow("both") << true << 3 << false << QList<bool> {true, true, true};
    // Modes set while the workflow is off are remembered and take effect when it is switched on
    // later.
    QTest::newRow("modes stored while off") << false << 2 << true << QList<bool> {true, false, true};
}

void TestListFrameFacilities::reviewActionsVisibility()
{
    QFETCH(bool, enabled);
    QFETCH(int, modes);
    QFETCH(bool, laterEnable);
    FrameOnForm f(2);
    // Switching on comes before the modes, so these rows check that a change of modes updates the
    // actions at once.
    if (enabled)
        f.frame->SetVerifyEnabled(true);
    TVerifyModes m;
    if (modes & 1)
        m = TVerifyModes {TVerifyMode::vmUndo};
    // With both bits set this replaces the single-mode set built just before by one holding both.
    if (modes & 2)
        m = (modes & 1) ? TVerifyModes {TVerifyMode::vmUndo, TVerifyMode::vmUnVerify} : TVerifyModes {TVerifyMode::vmUnVerify};
    f.frame->SetVerifyModes(m);
    if (laterEnable) {
        // Stored modes alone must not show anything yet; the action appears with the switch in the
        // next line.
        QVERIFY(!f.frame->acVerify->visible());
        f.frame->SetVerifyEnabled(true);
    }
    // Gathered in the order the table uses: acVerify, acUndo, acUnVerify.
    const QList<bool> got {f.frame->acVerify->visible(), f.frame->acUndo->visible(), f.frame->acUnVerify->visible()};
    QTEST(got, "visible");
    // Only the visibility changes: the actions stay disabled.
    for (TAction* a : {f.frame->acVerify, f.frame->acUndo, f.frame->acUnVerify})
        QVERIFY(!a->enabled());
}

// The data-driven tests and real widgets need the QApplication this main creates; the moc file
// follows because the test class lives in this source file.
QTEST_MAIN(TestListFrameFacilities)
#include "tst_ListFrameFacilities.moc"
