// The node actions, a double click and the copy keys, driven as the user drives them: menu
// items, short-cut keys and mouse events on a shown frame.
#include "FrameOnForm.h"

#include "packages/kxLib/TVariantList.h"
#include "platform/components/TAction.h"
#include "platform/components/TMenuItem.h"
#include "platform/core/base/Exception.h"
#include "platform/data/TField.h"
#include "platform/widgets/Clipboard.h"
#include "platform/widgets/Screen.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace kx;

namespace {
// The numeric values from Edit 0 to UnVerify 4 go into the test row names, as in "0 True, current
// record". Reordering the enumerators therefore renames rows and changes which action a number
// stands for.
enum class Node { Edit,
                  Del,
                  Undo,
                  Verify,
                  UnVerify };

// The menu item of a node action, with its event assigned to handler; the review actions are
// enabled as their owner would.
TMenuItem* assignNodeEvent(TBaseListFrame& frame, Node node, TEditNodeEvent handler)
{
    // Each case returns, so the handler is moved from at most once. An empty handler takes the
    // same path and unassigns the event. Edit and Del are not enabled here: their state must come
    // from the update rule that selectUpdateRule() checks.
    switch (node) {
    case Node::Edit: frame.setOnEditNode(std::move(handler)); return frame.NacEdit;
    case Node::Del: frame.setOnDelNode(std::move(handler)); return frame.NacDel;
    case Node::Undo:
        frame.setOnUndoNode(std::move(handler));
        frame.acUndo->setEnabled(true);
        return frame.NacUndo;
    case Node::Verify:
        frame.setOnVerifyNode(std::move(handler));
        frame.acVerify->setEnabled(true);
        return frame.NacVerify;
    case Node::UnVerify:
        frame.setOnUnVerifyNode(std::move(handler));
        frame.acUnVerify->setEnabled(true);
        return frame.NacUnVerify;
    }
    // Reached only for a value outside the enumeration. Callers use the returned item without a
    // check, so a new enumerator needs a case of its own above.
    return nullptr;
}

// A double click at a point of the grid, the mouse cursor standing there as a user's would.
void doubleClickAt(TDBGridEh* grid, QPoint gridPos)
{
    // QTest delivers the click as events and leaves the real cursor where it was. Code that asks
    // for the cursor position would otherwise see a different point than the event carries.
    QCursor::setPos(grid->mapToGlobal(gridPos));
    // The event has to go to the widget a user would hit, such as the viewport or the header,
    // because a click sent to the grid itself is not passed down to its children. With no child at
    // the point the grid is the target, and mapFrom() then leaves the point unchanged.
    QWidget* target = grid->childAt(gridPos);
    if (!target)
        target = grid;
    QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(grid, gridPos));
}
} // namespace

// Needed before addColumn<Node>() and QFETCH can carry a Node. It specialises a Qt template, so it
// has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Node)

class TestListFrameActions : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a function with its table by name: targetNodeID_data() fills the rows, then
    // targetNodeID() runs once for each. Rename both together, or the test loses its rows.
    void targetNodeID_data();
    void targetNodeID();
    void noEventOrNullTargetDoesNothing_data();
    void noEventOrNullTargetDoesNothing();
    void answerDecidesRefresh_data();
    void answerDecidesRefresh();
    void openNeverRefreshes();
    void addMakesNewNodeCurrent_data();
    void addMakesNewNodeCurrent();
    void deleteKeyLeavesNextRecord_data();
    void deleteKeyLeavesNextRecord();
    void selectUpdateRule_data();
    void selectUpdateRule();
    void handlerExceptionReachesCaller();
    void refreshKeyAndClose();

    void doubleClick_data();
    void doubleClick();
    void doubleClickRunsDefaultItemAsMenuClick();

    void copyKeys_data();
    void copyKeys();
    void copyWithoutSelectedField();
    void copyReachesSystemClipboard();
};

// ---- node actions ---------------------------------------------------------------------------

void TestListFrameActions::targetNodeID_data()
{
    QTest::addColumn<Node>("node");
    QTest::addColumn<bool>("multiSelect");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("expected"); // 0: the event is not called
    QTest::addColumn<bool>("answer"); // True: the refresh makes the target current
    // Five nodes, two answers and two kinds of target give 20 rows; the two disabled cases below
    // make 22.
    for (Node n : {Node::Edit, Node::Del, Node::Undo, Node::Verify, Node::UnVerify}) {
        for (bool answer : {false, true}) {
            const QByteArray tag = QByteArray::number(static_cast<int>(n)) + (answer ? " True" : " False");
            // 40 is the ID of record 4, which targetNodeID() makes current.
            QTest::newRow(tag + ", current record") << n << false << QList<int> {} << 40 << answer;
            // The expected 70 is the first ID added. It is neither the lowest selected one (20)
            // nor the current record (40), so a wrong choice of target shows up.
            QTest::newRow(tag + ", first selected") << n << true << QList<int> {70, 20, 90} << 70 << answer;
        }
    }
    // Disabled by the enabling rule.
    QTest::newRow("edit, nothing selected") << Node::Edit << true << QList<int> {} << 0 << true;
    // The review actions have no such row, since assignNodeEvent() sets their enabled state
    // directly.
    QTest::newRow("delete, nothing selected") << Node::Del << true << QList<int> {} << 0 << true;
}

void TestListFrameActions::targetNodeID()
{
    QFETCH(Node, node);
    QFETCH(bool, multiSelect);
    QFETCH(QList<int>, selected);
    QFETCH(int, expected);
    QFETCH(bool, answer);
    FrameOnForm f;
    // Record 4 holds ID 40. That is the target without multi-selection, and the record that must
    // stay current when no refresh happens.
    f.dataSet.setRecNo(4);
    f.frame->setMultiSelect(multiSelect);
    if (multiSelect)
        f.frame->selectList()->Clear(); // the row current at switching on starts selected
    for (int id : selected)
        f.frame->selectList()->Add(Variant(id));
    QList<Variant> got;
    TMenuItem* item = assignNodeEvent(*f.frame, node, TEditNodeEvent::fromFunction([&](const Variant& id) {
        got.append(id);
        return answer;
    }));
    // The click is synchronous: the handler and a refresh that follows it have finished when it
    // returns.
    item->click();
    if (expected == 0) {
        QVERIFY(got.isEmpty());
        // A missing call alone could also mean that the event was never wired, so the disabled
        // state is checked as well.
        QVERIFY(!item->enabled());
        QCOMPARE(f.refreshes, 0);
        return;
    }
    QCOMPARE(got, QList<Variant> {Variant(expected)});
    QCOMPARE(f.refreshes, answer ? 1 : 0);
    // For the selection 70, 20, 90 and the answer True the current record moves from 40 to 70.
    // With False it stays at 40, although the handler was given 70.
    QCOMPARE(f.currentId(), answer ? expected : 40);
    // The selection has to outlive the action, and with the answer True the refresh too: three IDs
    // before, three after.
    if (multiSelect)
        QCOMPARE(f.frame->selectList()->Count(), static_cast<int>(selected.size()));
}

void TestListFrameActions::noEventOrNullTargetDoesNothing_data()
{
    QTest::addColumn<Node>("node");
    QTest::addColumn<QString>("lookField"); // CODE is Null on record 3
    QTest::addColumn<bool>("assign");
    for (Node n : {Node::Edit, Node::Del, Node::Undo, Node::Verify, Node::UnVerify}) {
        const QByteArray tag = QByteArray::number(static_cast<int>(n));
        // With ID as the key field, record 3 has the valid target 30, so only the empty event can
        // explain that nothing is called.
        QTest::newRow(tag + " unassigned") << n << "ID" << false;
        // Here the event is assigned and the key value is what is missing.
        QTest::newRow(tag + " Null NodeID") << n << "CODE" << true;
    }
}

void TestListFrameActions::noEventOrNullTargetDoesNothing()
{
    QFETCH(Node, node);
    QFETCH(QString, lookField);
    QFETCH(bool, assign);
    FrameOnForm f;
    // A record whose key field is Null.
    const RecordsetPtr full = makeRecordset(f.store);
    std::vector<FieldInfo> fields;
    for (int i = 0; i < full->fieldCount(); ++i)
        fields.push_back(full->field(i));
    // The rows are copied into a new recordset with the same field definitions, so one value can
    // be replaced and the rest stay as they were.
    auto rs = std::make_shared<Recordset>(fields);
    for (int r = 1; r <= full->recordCount(); ++r) {
        // Positions count from 1 and fields from 0. value(i) reads from the record made current
        // here, so the move has to come before the inner loop.
        full->setAbsolutePosition(r);
        VariantArray row;
        // Only field 1 of record 3 is replaced by Null; the other values are passed on.
        for (int i = 0; i < full->fieldCount(); ++i)
            row.push_back(r == 3 && i == 1 ? Variant() : full->value(i));
        rs->addRow(row);
    }
    f.dataSet.setRecordset(rs);
    f.dataSet.setRecNo(3);
    f.frame->setLookField(lookField);
    int calls = 0;
    TMenuItem* item = assignNodeEvent(*f.frame, node, TEditNodeEvent::fromFunction([&](const Variant&) {
        ++calls;
        return true;
    }));
    // The counting handler is assigned first and then replaced by an empty event. If clearing left
    // the old handler in place, calls would reach 1.
    if (!assign)
        assignNodeEvent(*f.frame, node, TEditNodeEvent());
    item->click();
    QCOMPARE(calls, 0);
    QCOMPARE(f.refreshes, 0);
    QCOMPARE(f.dataSet.recNo(), 3);
}

void TestListFrameActions::answerDecidesRefresh_data()
{
    QTest::addColumn<Node>("node");
    QTest::addColumn<bool>("answer");
    for (Node n : {Node::Edit, Node::Del, Node::Undo, Node::Verify, Node::UnVerify}) {
        const QByteArray tag = QByteArray::number(static_cast<int>(n));
        QTest::newRow(tag + " True") << n << true;
        QTest::newRow(tag + " False") << n << false;
    }
}

void TestListFrameActions::answerDecidesRefresh()
{
    QFETCH(Node, node);
    QFETCH(bool, answer);
    FrameOnForm f;
    f.dataSet.setRecNo(6);
    // The handler changes the store, not the rows on show. They appear in the grid only if the
    // answer leads to a refresh.
    TMenuItem* item = assignNodeEvent(*f.frame, node, TEditNodeEvent::fromFunction([&](const Variant&) {
        // The list changed: two records now stand in front.
        f.store.insert(f.store.begin(), {TestRow {1, "A", "a", Decimal(0, 2)},
                                         TestRow {2, "B", "b", Decimal(0, 2)}});
        return answer;
    }));
    item->click();
    QCOMPARE(f.refreshes, answer ? 1 : 0);
    QCOMPARE(f.currentId(), 60);
    // With True the two records inserted in front move ID 60 from record 6 to 8, and the refresh
    // has to follow it there. With False the old rows are still shown and it stays at 6.
    QCOMPARE(f.dataSet.recNo(), answer ? 8 : 6);
}

void TestListFrameActions::openNeverRefreshes()
{
    FrameOnForm f;
    f.dataSet.setRecNo(2);
    QList<Variant> got;
    // The handler answers True, which makes the other node actions refresh. A count of 0 therefore
    // shows that the answer is ignored here.
    f.frame->setOnOpenNode(TEditNodeEvent::fromFunction([&](const Variant& id) {
        got.append(id);
        return true;
    }));
    // Enter is acOpen's short-cut; the menu item runs it too.
    QTest::keyClick(f.grid(), Qt::Key_Return);
    f.frame->NacOpen->click();
    QCOMPARE(got, (QList<Variant> {Variant(20), Variant(20)}));
    QCOMPARE(f.refreshes, 0);
}

void TestListFrameActions::addMakesNewNodeCurrent_data()
{
    QTest::addColumn<bool>("giveNodeID");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("expectedId");
    QTest::addColumn<int>("expectedRefreshes");
    QTest::newRow("handler's NodeID") << true << true << 55 << 1;
    QTest::newRow("NodeID left Null") << false << true << 30 << 1;
    // The handler does supply 55 in this row, but a False answer outweighs it: no refresh, and ID
    // 30 stays current.
    QTest::newRow("False") << true << false << 30 << 0;
}

void TestListFrameActions::addMakesNewNodeCurrent()
{
    QFETCH(bool, giveNodeID);
    QFETCH(bool, answer);
    QFETCH(int, expectedId);
    QFETCH(int, expectedRefreshes);
    FrameOnForm f;
    f.dataSet.setRecNo(3);
    QList<Variant> arrived;
    // The NodeID is passed by reference and carries the result back. It is recorded before it is
    // overwritten, so the later check sees the value that came in, which must be Null.
    f.frame->setOnAddNode(TAddNodeEvent::fromFunction([&](Variant& id) {
        arrived.append(id);
        // The order of the two inserts matters. At offset 5 the new row lands between 50 and 60;
        // the insert in front then moves it to record 7. The other way round, offset 5 would fall
        // between 40 and 50.
        f.store.insert(f.store.begin() + 5, TestRow {55, "N", "new", Decimal(0, 2)});
        f.store.insert(f.store.begin(), TestRow {1, "F", "first", Decimal(0, 2)});
        if (giveNodeID)
            id = Variant(55);
        return answer;
    }));
    QTest::keyClick(f.grid(), Qt::Key_Insert);
    QCOMPARE(arrived.size(), 1);
    QVERIFY(arrived.at(0).isNull());
    QCOMPARE(f.refreshes, expectedRefreshes);
    // IDs are compared because record numbers shift: after the refresh ID 30 stands at record 4
    // instead of 3.
    QCOMPARE(f.currentId(), expectedId);
}

void TestListFrameActions::deleteKeyLeavesNextRecord_data()
{
    QTest::addColumn<int>("recNo");
    QTest::addColumn<int>("expectedRecNo");
    QTest::addColumn<int>("expectedId");
    QTest::newRow("5 of 10") << 5 << 5 << 60;
    // The last record has no successor, so the one before it becomes current: record 9 with ID 90.
    // In the other rows the number stays and the next ID moves up into it, as 60 does into record
    // 5.
    QTest::newRow("10 of 10") << 10 << 9 << 90;
    QTest::newRow("1 of 10") << 1 << 1 << 20;
}

void TestListFrameActions::deleteKeyLeavesNextRecord()
{
    QFETCH(int, recNo);
    QFETCH(int, expectedRecNo);
    QFETCH(int, expectedId);
    FrameOnForm f;
    f.dataSet.setRecNo(recNo);
    f.frame->setOnDelNode(TEditNodeEvent::fromFunction([&](const Variant& id) {
        // The row is gone from the store before the handler answers, so the refresh cannot find
        // the deleted ID again and the place has to come from the record number.
        f.eraseId(id.toInt());
        return true;
    }));
    QTest::keyClick(f.grid(), Qt::Key_Delete);
    QCOMPARE(f.refreshes, 1);
    QCOMPARE(f.dataSet.recordCount(), 9);
    QCOMPARE(f.dataSet.recNo(), expectedRecNo);
    QCOMPARE(f.currentId(), expectedId);
}

void TestListFrameActions::selectUpdateRule_data()
{
    QTest::addColumn<QString>("data"); // none, closed, empty, open
    QTest::addColumn<bool>("handler");
    QTest::addColumn<int>("multi"); // 0 off, 1 on and empty, 2 on with one NodeID
    QTest::addColumn<bool>("enabled");
    QTest::newRow("open") << "open" << true << 0 << true;
    QTest::newRow("no dataset") << "none" << true << 0 << false;
    QTest::newRow("closed") << "closed" << true << 0 << false;
    QTest::newRow("empty") << "empty" << true << 0 << false;
    QTest::newRow("no execute handler") << "open" << false << 0 << false;
    // Multi-selection with an empty list disables the actions even though a record is current; one
    // NodeID in the list is enough to enable them.
    QTest::newRow("multi, nothing selected") << "open" << true << 1 << false;
    QTest::newRow("multi, one selected") << "open" << true << 2 << true;
}

void TestListFrameActions::selectUpdateRule()
{
    QFETCH(QString, data);
    QFETCH(bool, handler);
    QFETCH(int, multi);
    QFETCH(bool, enabled);
    FrameOnForm f;
    f.setDataState(data, makeRecordset({}));
    f.frame->setMultiSelect(multi > 0);
    if (multi > 0)
        f.frame->selectList()->Clear(); // the row current at switching on starts selected
    if (multi == 2)
        f.frame->selectList()->Add(Variant(30));
    // Open, Edit and Del have to obey the same rule, so each goes through the same steps.
    for (TAction* a : {f.frame->acOpen, f.frame->acEdit, f.frame->acDel}) {
        if (!handler)
            a->OnExecute.clear();
        // The state is first set to the opposite of the expected one. Otherwise an update that
        // does nothing could pass by luck.
        a->setEnabled(!enabled);
        QVERIFY(a->update());
        QCOMPARE(a->enabled(), enabled);
    }
    // The menu items are not updated themselves; they have to take the state over from their
    // linked actions.
    QCOMPARE(f.frame->NacEdit->enabled(), enabled);
    QCOMPARE(f.frame->NacDel->enabled(), enabled);
}

void TestListFrameActions::handlerExceptionReachesCaller()
{
    FrameOnForm f;
    f.dataSet.setRecNo(4);
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit an event that answers bool.
    f.frame->setOnEditNode(TEditNodeEvent::fromFunction([](const Variant&) -> bool {
        throw Exception(QStringLiteral("edit failed"));
    }));
    QVERIFY_THROWS_EXCEPTION(Exception, f.frame->NacEdit->click());
    QCOMPARE(f.refreshes, 0);
    QCOMPARE(f.dataSet.recNo(), 4);

    // A refresh that raises still releases the controls and the cursor.
    f.frame->setOnDelNode(TEditNodeEvent::fromFunction([](const Variant&) { return true; }));
    // The delete handler above answers True, so the click gets as far as this refresh. The check
    // inside proves that the controls really were disabled, which gives the check after the click
    // its meaning. If it fails, the macro returns from the lambda alone, nothing is thrown, and
    // the expected exception is then reported missing too.
    f.frame->setOnRefresh(TRefreshEvent::fromFunction([&](TDataSet*&) {
        QVERIFY(f.dataSet.controlsDisabled());
        throw Exception(QStringLiteral("reload failed"));
    }));
    // Read before the click, since this is the shape that has to be restored.
    const Qt::CursorShape before = Screen::cursor();
    QVERIFY_THROWS_EXCEPTION(Exception, f.frame->NacDel->click());
    QVERIFY(!f.dataSet.controlsDisabled());
    QCOMPARE(Screen::cursor(), before);
}

void TestListFrameActions::refreshKeyAndClose()
{
    FrameOnForm f;
    // ID 70 starts at record 7 and stands at record 6 after the reload, so it has to be found by
    // its ID and not by its old number.
    f.dataSet.setRecNo(7);
    f.store.erase(f.store.begin()); // the reload has one record less in front
    QTest::keyClick(f.grid(), Qt::Key_F5);
    QCOMPARE(f.refreshes, 1);
    QCOMPARE(f.currentId(), 70);

    // Checked first so that the hidden state below can only come from the close action.
    QVERIFY(f.form.isVisible());
    f.frame->acClose->execute();
    QVERIFY(!f.form.isVisible());

    TBaseListFrame alone; // without a form: nothing to close
    // No result is compared; the test is that the call returns without a form to act on.
    alone.acClose->execute();
}

// ---- double click ---------------------------------------------------------------------------

void TestListFrameActions::doubleClick_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("openAssigned");
    QTest::addColumn<QString>("expected"); // handler that ran, empty for none
    QTest::newRow("data cell, edit default") << "cell" << false << "edit";
    // The edit handler is assigned in this row as well, so it also shows that open takes
    // precedence over edit.
    QTest::newRow("data cell, open default") << "cell" << true << "open";
    QTest::newRow("title row") << "title" << false << "";
    QTest::newRow("title row, open default") << "title" << true << "";
    QTest::newRow("below the last row") << "below" << false << "";
    QTest::newRow("beside the last column") << "beside" << true << "";
}

void TestListFrameActions::doubleClick()
{
    QFETCH(QString, where);
    QFETCH(bool, openAssigned);
    QFETCH(QString, expected);
    // With five records row 5 is the last one, which leaves room beneath it for the "below" case.
    FrameOnForm f(5);
    QStringList ran;
    // The handlers answer False, so no refresh interferes. Each run leaves an entry with its ID,
    // and a second handler running by mistake would add a second entry.
    f.frame->setOnEditNode(TEditNodeEvent::fromFunction([&](const Variant& id) {
        ran << QStringLiteral("edit %1").arg(id.toInt());
        return false;
    }));
    if (openAssigned) {
        f.frame->setOnOpenNode(TEditNodeEvent::fromFunction([&](const Variant& id) {
            ran << QStringLiteral("open %1").arg(id.toInt());
            return false;
        }));
    }
    TDBGridEh* grid = f.grid();
    QPoint at;
    if (where == u"cell") {
        // Record 3 holds ID 30, the number appended to the expected handler name at the end.
        at = f.cellCentre(3, 2);
    } else if (where == u"title") {
        QHeaderView* header = grid->horizontalHeader();
        // A point in the title of column 1, 5 pixels in from its left edge and halfway down the
        // header.
        at = header->mapTo(grid, QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    } else if (where == u"below") {
        // 20 pixels under the lower edge of the last record, still within the width of column 1.
        // Cell rectangles are in viewport coordinates, hence the mapping to the grid.
        const QRect last = grid->cellRect(5, 1);
        at = grid->viewport()->mapTo(grid, QPoint(last.center().x(), last.bottom() + 20));
    } else {
        // Column 3 is the last one; 30 pixels past its right edge, level with record 2, there is a
        // row but no cell.
        const QRect last = grid->cellRect(2, 3);
        at = grid->viewport()->mapTo(grid, QPoint(last.right() + 30, last.center().y()));
    }
    doubleClickAt(grid, at);
    if (expected.isEmpty())
        QCOMPARE(ran, QStringList());
    else
        QCOMPARE(ran, QStringList {expected + QStringLiteral(" 30")});
}

void TestListFrameActions::doubleClickRunsDefaultItemAsMenuClick()
{
    FrameOnForm f(5);
    int edits = 0;
    f.frame->setOnEditNode(TEditNodeEvent::fromFunction([&](const Variant&) {
        ++edits;
        return false;
    }));
    const QPoint cell = f.cellCentre(2, 1);

    // The linked action is updated first: disabled while nothing is selected.
    // The clicks would select the row; a veto on every row keeps the selection empty.
    f.frame->setMultiSelect(true);
    f.frame->selectList()->Clear(); // the row current at switching on starts selected
    f.frame->setOnCanSelect(TCanSelectEvent::fromFunction([](const Variant&, bool& can) { can = false; }));
    doubleClickAt(f.grid(), cell);
    QCOMPARE(edits, 0);
    // Both settings are undone so that a disabled action cannot be the reason for what the next
    // two clicks do.
    f.frame->setMultiSelect(false);
    f.frame->setOnCanSelect(TCanSelectEvent());

    // Unlinked with a click handler of its own: the handler runs with the item as sender.
    f.frame->NacEdit->setAction(nullptr);
    QObject* clickedBy = nullptr;
    f.frame->NacEdit->OnClick = TNotifyEvent::fromFunction([&](QObject* sender) { clickedBy = sender; });
    doubleClickAt(f.grid(), cell);
    QCOMPARE(clickedBy, f.frame->NacEdit);
    // Still 0: the item's own handler replaces the edit action and does not run in addition to it.
    QCOMPARE(edits, 0);

    // Neither: acEdit runs.
    f.frame->NacEdit->OnClick.clear();
    doubleClickAt(f.grid(), cell);
    // The count covers all three double clicks, so 1 means that only this last one reached the
    // edit event.
    QCOMPARE(edits, 1);
}

// ---- copy keys ------------------------------------------------------------------------------

void TestListFrameActions::copyKeys_data()
{
    QTest::addColumn<int>("column"); // 0 ID with key list, 3 AMT (2.000002) shown with two decimals
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("copied");
    // Held as int because the table columns are int, and a row value must have exactly the type of
    // its column. copyKeys() casts them back.
    const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier;
    // Ctrl+Shift copies the text as shown, while Ctrl with or without Alt copies the stored key.
    // For AMT both give the formatted "2.00", not 2.000002.
    QTest::newRow("Ctrl+Shift+C, key list") << 0 << (ctrl | shift) << int(Qt::Key_C) << QStringList {"二十"};
    QTest::newRow("Ctrl+C, key list") << 0 << ctrl << int(Qt::Key_C) << QStringList {"20"};
    QTest::newRow("Ctrl+Alt+C, key list") << 0 << (ctrl | alt) << int(Qt::Key_C) << QStringList {"20"};
    QTest::newRow("Ctrl+Shift+C, format") << 3 << (ctrl | shift) << int(Qt::Key_C) << QStringList {"2.00"};
    QTest::newRow("Ctrl+C, format") << 3 << ctrl << int(Qt::Key_C) << QStringList {"2.00"};
    // From here on an empty list means that nothing was written at all, which differs from a list
    // holding one empty text.
    QTest::newRow("Shift+C") << 0 << shift << int(Qt::Key_C) << QStringList {};
    QTest::newRow("C") << 0 << 0 << int(Qt::Key_C) << QStringList {};
    QTest::newRow("Alt+C") << 0 << alt << int(Qt::Key_C) << QStringList {};
    QTest::newRow("Ctrl+X") << 0 << ctrl << int(Qt::Key_X) << QStringList {};
    QTest::newRow("Ctrl+Shift+V") << 0 << (ctrl | shift) << int(Qt::Key_V) << QStringList {};
}

void TestListFrameActions::copyKeys()
{
    QFETCH(int, column);
    QFETCH(int, modifiers);
    QFETCH(int, key);
    QFETCH(QStringList, copied);
    FrameOnForm f(3);
    TColumnEh* id = f.grid()->columns()->items(0);
    // The two lists belong together by position: key 20 is second, so it is shown as the second
    // pick item, "二十".
    id->keyList()->setCommaText(QStringLiteral("10,20,30"));
    id->pickList()->setCommaText(QStringLiteral("十,二十,三十"));
    f.dataSet.fieldByName(u"AMT")->setDisplayFormat(QStringLiteral("#,##0.00"));
    f.dataSet.setRecNo(2);
    f.grid()->setSelectedIndex(column);
    QStringList got;
    // Has to exist before the key is sent, so that the copied text arrives in got. Declared after
    // got, it is also destroyed before the list it writes to.
    ScopedClipboardWriter writer([&](const QString& text) { got << text; });
    QTest::keyClick(f.grid(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(got, copied);
    // The keys must not move the current record either; an item view would normally take a typed
    // letter as a search.
    QCOMPARE(f.dataSet.recNo(), 2);
}

void TestListFrameActions::copyWithoutSelectedField()
{
    FrameOnForm f(3);
    f.grid()->columns()->add(); // bound to no field
    // The columns 0 to 3 were there before, so the added one has index 4.
    f.grid()->setSelectedIndex(4);
    QVERIFY(f.grid()->selectedField() == nullptr);
    QStringList got;
    ScopedClipboardWriter writer([&](const QString& text) { got << text; });
    QTest::keyClick(f.grid(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(got, QStringList());
    // An empty list: the field is there, no record to read.
    TADODataSet empty;
    empty.setRecordset(makeRecordset({}));
    f.frame->dsData->setDataSet(&empty);
    // Column 1 is bound to a field again, so the missing record is now the only thing that can
    // prevent the copy.
    f.grid()->setSelectedIndex(1);
    QTest::keyClick(f.grid(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(got, QStringList());
}

// No ScopedClipboardWriter is set up here, unlike in copyKeys(), because the text has to reach the
// real clipboard.
void TestListFrameActions::copyReachesSystemClipboard()
{
    FrameOnForm f(3);
    TColumnEh* id = f.grid()->columns()->items(0);
    id->keyList()->setCommaText(QStringLiteral("10,20,30"));
    id->pickList()->setCommaText(QStringLiteral("十,二十,三十"));
    f.dataSet.setRecNo(3);
    f.grid()->setSelectedIndex(0);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A known text to start from, so that a copy which writes nothing is noticed.
    clipboard->setText(QStringLiteral("before"));
    // The item view's own copy (which would copy the shown "三十") must not win.
    QTest::keyClick(f.grid(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("30"));
    QTest::keyClick(f.grid(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("三十"));
    QCOMPARE(Clipboard::text(), QStringLiteral("三十"));
    QTest::keyClick(f.grid(), Qt::Key_Insert, Qt::ControlModifier); // another copy key of the view
    QCOMPARE(clipboard->text(), QStringLiteral("三十"));
}

// The test class is defined in this source file, so its moc output has to be included here, after
// the class.
QTEST_MAIN(TestListFrameActions)
#include "tst_ListFrameActions.moc"
