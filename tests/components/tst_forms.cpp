// Forms, frames and the application object: short-cut dispatch through the ordered action
// lists, frames joining their form, modal results, geometry and ownership.
#include "platform/components/Component.h"
#include "platform/components/TAction.h"
#include "platform/components/TActionList.h"
#include "platform/components/TApplication.h"
#include "platform/components/TForm.h"
#include "platform/components/TFrame.h"

#include <QAction>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

using namespace kx;

namespace {

// A frame with one action list holding an action for a key, like a list frame.
class KeyFrame : public TFrame {
    Q_OBJECT
public:
    // Everything is created with the frame as its owner and goes with it; when owner belongs to a
    // form, the list joins that form without a further call. The log is only borrowed and must
    // outlive the frame, so the tests declare it before the form.
    KeyFrame(QWidget* owner, const QString& name, QKeySequence key, QStringList* log)
        : TFrame(owner), log_(log)
    {
        setObjectName(name);
        list = new TActionList(this);
        action = new TAction(this);
        action->setShortCut(key);
        action->setActionList(list);
        action->OnExecute = TNotifyEvent::bind(this, &KeyFrame::run);
        view = new QTableView(this);
        auto* model = new QStandardItemModel(3, 2, view);
        view->setModel(model);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(view);
    }
    void run(QObject*) { *log_ << objectName(); }

    TActionList* list;
    TAction* action;
    QTableView* view;

private:
    QStringList* log_;
};

// Records the key presses that reach it, as a control that takes the focus.
class KeySink : public QWidget {
public:
    explicit KeySink(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    QList<int> keys;

protected:
    // Neither calls the base class nor ignores the event, so a press ends here and does not travel
    // on to the form.
    void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
};

// Keys reach a window's short-cuts only while it is the active window, as for a user.
bool showActive(QWidget& window)
{
    window.show();
    // activateWindow only asks the window system; the wait gets the answer, which is false if the
    // window did not become active in time, so callers check it with QVERIFY.
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

} // namespace

// Qt Test runs the private slots in the order declared here; a slot whose name ends in _data fills
// the table for the slot it is named after. Each test builds its own forms, so none depends on
// another. Some call dispatchShortCut directly, which works even on a form not yet shown; those
// that send key events make the window active first, so that the key takes the whole way a user's
// key takes.
class TestForms : public QObject {
    Q_OBJECT
private slots:
    void framesRegisterTheirActionListsInOrder();
    void firstActionListWinsAndOrderCanChange();
    void disabledActionDoesNotConsumeTheKey();
    void unconsumedKeyIsOfferedOnce();
    void focusedEditorKeepsItsKeys();
    void actionStateAtKeyTimeDecides_data();
    void actionStateAtKeyTimeDecides();
    void handlerOfADestroyedFrameIsNotCalled();
    void formAnswersTheQActionsOfItsLists();
    void keysOfOtherWindowsAreLeftAlone();
    void formOwnActionListJoinsDispatch();
    void frameMovingToAnotherFormMovesItsLists();
    void setZOrderRaisesAndLowers();
    void showModalReturnsTheModalResult();
    void buttonModalResultClosesModalForm();
    void closingModalFormGivesCancel();
    void formDeletingItselfOnCloseGivesItsResult();
    void modalResultOnModelessFormDoesNotClose();
    void geometryIsTheDesignsOuterGeometry();
    void applicationFreesItsForms();
    void parentFormFindsTheForm();
    void frameHintsFollowShowHint();
};

void TestForms::framesRegisterTheirActionListsInOrder()
{
    QStringList log;
    TForm form;
    auto* one = new KeyFrame(&form, "one", QKeySequence(Qt::Key_F5), &log);
    auto* two = new KeyFrame(&form, "two", QKeySequence(Qt::Key_F5), &log);
    QCOMPARE(form.actionLists().size(), 2);
    QCOMPARE(form.actionLists().at(0).data(), one->list);
    QCOMPARE(form.actionLists().at(1).data(), two->list);
    // Dispatch must pass over the deleted frame's list and reach the second. The size is read only
    // after the dispatch, so the test does not settle when the entry goes.
    delete one;
    QCOMPARE(form.dispatchShortCut(QKeyCombination(Qt::Key_F5)), true);
    QCOMPARE(log, QStringList {"two"});
    QCOMPARE(form.actionLists().size(), 1);
}

void TestForms::firstActionListWinsAndOrderCanChange()
{
    QStringList log;
    TForm form;
    auto* layout = new QVBoxLayout(&form);
    auto* one = new KeyFrame(&form, "one", QKeySequence(Qt::Key_F5), &log);
    auto* two = new KeyFrame(&form, "two", QKeySequence(Qt::Key_F5), &log);
    layout->addWidget(one);
    layout->addWidget(two);
    QVERIFY(showActive(form));
    two->view->setFocus();

    QTest::keyClick(two->view, Qt::Key_F5);
    QCOMPARE(log, QStringList {"one"}); // first in the list, wherever the focus is

    // Bring the second frame's list to the front, as a frame brought to the front does.
    auto& lists = form.actionLists();
    // actionLists() gives the form's own list by reference, so moving an entry is enough to change
    // the order of dispatch. The loop starts at 1, since an entry at 0 is already in front.
    for (int i = 1; i < lists.size(); ++i) {
        if (lists.at(i).data() == two->list)
            lists.move(i, 0);
    }
    QTest::keyClick(one->view, Qt::Key_F5);
    QCOMPARE(log, (QStringList {"one", "two"}));
    QTest::keyClick(one->view, Qt::Key_F6); // nobody's key
    QCOMPARE(log.size(), 2);
}

void TestForms::disabledActionDoesNotConsumeTheKey()
{
    QStringList log;
    TForm form;
    auto* one = new KeyFrame(&form, "one", QKeySequence(Qt::Key_Delete), &log);
    auto* two = new KeyFrame(&form, "two", QKeySequence(Qt::Key_Delete), &log);
    Q_UNUSED(two);
    // The update handler has its say before the key is decided, so the first action is found
    // disabled and the search goes on to the next list instead of stopping at the first match.
    one->action->OnUpdate = TNotifyEvent::fromFunction(
        [](QObject* a) { static_cast<TAction*>(a)->setEnabled(false); });
    QVERIFY(showActive(form));
    QTest::keyClick(one->view, Qt::Key_Delete);
    QCOMPARE(log, QStringList {"two"});
}

void TestForms::unconsumedKeyIsOfferedOnce()
{
    QStringList log;
    TForm form;
    auto* layout = new QVBoxLayout(&form);
    auto* panel = new QWidget(&form);
    auto* inner = new QVBoxLayout(panel);
    auto* frame = new KeyFrame(panel, "frame", QKeySequence(Qt::Key_F9), &log);
    inner->addWidget(frame);
    layout->addWidget(panel);
    int updates = 0;
    // Counts how often the key is offered, as each offer updates the action once. The action
    // disables itself, so the press stays unused and passes view, frame, panel and form on its way
    // up; none of these steps may offer it again.
    frame->action->OnUpdate = TNotifyEvent::fromFunction([&](QObject* a) {
        ++updates;
        static_cast<TAction*>(a)->setEnabled(false);
    });
    QVERIFY(showActive(form));
    QCOMPARE(updates, 1); // showing the form updates its actions
    updates = 0;
    // F9 is not taken by the table view either, so the press travels up to the form.
    QTest::keyClick(frame->view, Qt::Key_F9);
    QCOMPARE(updates, 1);
    QTest::keyClick(frame->view, Qt::Key_F9);
    QCOMPARE(updates, 2);
    QVERIFY(log.isEmpty());
}

void TestForms::focusedEditorKeepsItsKeys()
{
    QStringList log;
    TForm form;
    auto* layout = new QVBoxLayout(&form);
    auto* frame = new KeyFrame(&form, "frame", QKeySequence(Qt::Key_Delete), &log);
    // Insert and Return join Delete as short-cuts of the frame that the line edit needs too. While
    // the edit has the focus it keeps all three, even Insert, which changes nothing in its text.
    auto* insert = new TAction(frame);
    insert->setShortCut(QKeySequence(Qt::Key_Insert));
    insert->setActionList(frame->list);
    insert->OnExecute = TNotifyEvent::fromFunction([&](QObject*) { log << "insert"; });
    auto* enter = new TAction(frame);
    enter->setShortCut(QKeySequence(Qt::Key_Return));
    enter->setActionList(frame->list);
    enter->OnExecute = TNotifyEvent::fromFunction([&](QObject*) { log << "enter"; });
    auto* edit = new QLineEdit("abc", &form);
    int returns = 0;
    connect(edit, &QLineEdit::returnPressed, this, [&] { ++returns; });
    layout->addWidget(frame);
    layout->addWidget(edit);
    QVERIFY(showActive(form));

    edit->setFocus();
    // From position 0 Delete takes the a and leaves bc, so End then stops at 2.
    edit->setCursorPosition(0);
    QTest::keyClick(edit, Qt::Key_Delete);
    QCOMPARE(edit->text(), QString("bc")); // the edit deletes, the action does not run
    QTest::keyClick(edit, Qt::Key_End);
    QCOMPARE(edit->cursorPosition(), 2);
    QTest::keyClick(edit, Qt::Key_Insert);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(returns, 2);
    QVERIFY(log.isEmpty());

    // Where the focused control does not claim them, the frame's short-cuts take the keys.
    frame->view->setFocus();
    QTest::keyClick(frame->view, Qt::Key_Delete);
    QTest::keyClick(frame->view, Qt::Key_Insert);
    // The keypad's Enter runs the action whose short-cut is Qt::Key_Return: dispatch treats the
    // two as one key, though Qt gives them different codes.
    QTest::keyClick(frame->view, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(log, (QStringList {"frame", "insert", "enter"}));
    // An editor keeps only its own keys: Ctrl+F5 still goes to the frame.
    frame->action->setShortCut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F5, Qt::ControlModifier);
    QCOMPARE(log.size(), 4);
    QCOMPARE(edit->text(), QString("bc"));
}

// An action takes the key only if it is visible, has an execute handler and is enabled after its
// update handler has run. The second row shows that the update is called on a disabled action too;
// if disabled actions were skipped first, a key could not bring one back.
void TestForms::actionStateAtKeyTimeDecides_data()
{
    QTest::addColumn<bool>("enabledBefore");
    QTest::addColumn<int>("update"); // 0 none, 1 enables, 2 disables
    QTest::addColumn<bool>("withHandler");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("runs");
    QTest::newRow("enabled") << true << 0 << true << true << true;
    QTest::newRow("update enables a disabled action") << false << 1 << true << true << true;
    QTest::newRow("update disables") << true << 2 << true << true << false;
    QTest::newRow("disabled, no update") << false << 0 << true << true << false;
    QTest::newRow("no execute handler") << true << 0 << false << true << false;
    QTest::newRow("hidden") << true << 0 << true << false << false;
}

void TestForms::actionStateAtKeyTimeDecides()
{
    QFETCH(bool, enabledBefore);
    QFETCH(int, update);
    QFETCH(bool, withHandler);
    QFETCH(bool, visible);
    QFETCH(bool, runs);
    QStringList log;
    TForm form;
    auto* layout = new QVBoxLayout(&form);
    auto* frame = new KeyFrame(&form, "frame", QKeySequence(Qt::Key_F5), &log);
    auto* sink = new KeySink(&form);
    layout->addWidget(frame);
    layout->addWidget(sink);
    // Shown before the state is set, because showing updates the actions; the update handler
    // assigned below is then called first by the key itself.
    QVERIFY(showActive(form));
    // The state the action has between key presses; the update handler runs at the key.
    frame->action->setEnabled(enabledBefore);
    frame->action->setVisible(visible);
    if (!withHandler)
        frame->action->OnExecute.clear();
    if (update != 0) {
        frame->action->OnUpdate = TNotifyEvent::fromFunction(
            [update](QObject* a) { static_cast<TAction*>(a)->setEnabled(update == 1); });
    }
    sink->setFocus();
    QTest::keyClick(sink, Qt::Key_F5);
    QCOMPARE(log, runs ? QStringList {"frame"} : QStringList {});
    // A key no action takes goes on to the focused control.
    QCOMPARE(sink->keys, runs ? QList<int> {} : QList<int> {Qt::Key_F5});
}

void TestForms::handlerOfADestroyedFrameIsNotCalled()
{
    QStringList log;
    TForm form;
    auto* layout = new QVBoxLayout(&form);
    auto* sink = new KeySink(&form);
    layout->addWidget(sink);
    // The form's own action runs a frame's handler; the frame goes, the action stays.
    auto* list = new TActionList(&form);
    auto* action = new TAction(&form);
    action->setActionList(list);
    action->setShortCut(QKeySequence(Qt::Key_F5));
    // F6 keeps the frame's own action out of the way, so an entry in the log can come only from
    // the form's action on F5.
    auto* frame = new KeyFrame(&form, "frame", QKeySequence(Qt::Key_F6), &log);
    action->OnExecute = TNotifyEvent::bind(frame, &KeyFrame::run);
    QVERIFY(showActive(form));
    sink->setFocus();
    QTest::keyClick(sink, Qt::Key_F5);
    QCOMPARE(log, QStringList {"frame"});

    // The handler is bound to the frame and becomes unassigned when the frame is destroyed.
    // execute() then answers false instead of calling into a deleted object, and the action no
    // longer takes the key.
    delete frame;
    QVERIFY(!action->OnExecute.assigned());
    QVERIFY(!action->execute());
    QTest::keyClick(sink, Qt::Key_F5);
    QCOMPARE(log.size(), 1);
    QCOMPARE(sink->keys, QList<int> {Qt::Key_F5}); // nothing took it, so the control got it
}

// The form carries the QAction of each action in its lists, with window context, so that the
// short-cut holds wherever the focus is in the window. The steps follow the ways in and out: an
// action joining or leaving a list, a list removed or added, and a list destroyed, with its frame
// or alone.
void TestForms::formAnswersTheQActionsOfItsLists()
{
    QStringList log;
    TForm form;
    auto* frame = new KeyFrame(&form, "frame", QKeySequence(Qt::Key_F5), &log);
    QAction* qaction = frame->action->qAction();
    QVERIFY(form.actions().contains(qaction));
    QCOMPARE(qaction->shortcutContext(), Qt::WindowShortcut);
    QCOMPARE(form.shortCutActions(), QList<QAction*> {qaction});
    auto* later = new TAction(frame);
    later->setActionList(frame->list);
    QVERIFY(form.actions().contains(later->qAction()));
    later->setActionList(nullptr);
    QVERIFY(!form.actions().contains(later->qAction()));
    form.removeActionList(frame->list);
    QVERIFY(form.actions().isEmpty());
    // Added again so that deleting the frame has something to take out; straight after the removal
    // above, the next checks would hold in any case.
    form.addActionList(frame->list);
    delete frame;
    QVERIFY(form.actions().isEmpty());
    QVERIFY(form.shortCutActions().isEmpty());
    // A list freed before its actions takes their keys with it.
    auto* list = new TActionList(&form);
    auto* action = new TAction(&form);
    action->setActionList(list);
    QVERIFY(form.actions().contains(action->qAction()));
    delete list;
    QVERIFY(!form.actions().contains(action->qAction()));
}

void TestForms::keysOfOtherWindowsAreLeftAlone()
{
    QStringList log;
    TForm form;
    new KeyFrame(&form, "frame", QKeySequence(Qt::Key_F5), &log);
    QVERIFY(showActive(form));
    QWidget other;
    auto* edit = new QLineEdit(&other);
    QVERIFY(showActive(other));
    QTest::keyClick(edit, Qt::Key_F5);
    QVERIFY(log.isEmpty());
    // The same key works once the form is active again, so the empty log above came from the other
    // window being active and not from a dead short-cut.
    QVERIFY(showActive(form));
    QTest::keyClick(&form, Qt::Key_F5);
    QCOMPARE(log, QStringList {"frame"});
}

void TestForms::formOwnActionListJoinsDispatch()
{
    QStringList log;
    TForm form;
    auto* list = new TActionList(&form);
    auto* action = new TAction(&form);
    action->setActionList(list);
    action->setShortCut(QKeySequence(Qt::CTRL | Qt::Key_F));
    action->OnExecute = TNotifyEvent::fromFunction([&](QObject*) { log << "find"; });
    QCOMPARE(form.actionLists().size(), 1);
    auto* edit = new QLineEdit(&form);
    QVERIFY(showActive(form));
    edit->setFocus();
    // Ctrl+F means nothing to the line edit, so the form gets it in spite of the focus; plain F is
    // text and stays with the edit.
    QTest::keyClick(edit, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(log, QStringList {"find"});
    QTest::keyClick(edit, Qt::Key_F); // without Ctrl it is text
    QCOMPARE(edit->text(), QString("f"));
    form.removeActionList(list);
    QTest::keyClick(edit, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(log.size(), 1);
}

void TestForms::frameMovingToAnotherFormMovesItsLists()
{
    QStringList log;
    TForm first;
    TForm second;
    auto* frame = new KeyFrame(&first, "frame", QKeySequence(Qt::Key_F5), &log);
    QCOMPARE(first.actionLists().size(), 1);
    // Changing the parent is enough: the list leaves the first form and joins the second at once,
    // though neither form is shown.
    frame->setParent(&second);
    QCOMPARE(first.actionLists().size(), 0);
    QCOMPARE(second.actionLists().size(), 1);
    QVERIFY(second.dispatchShortCut(QKeyCombination(Qt::Key_F5)));
    QVERIFY(!first.dispatchShortCut(QKeyCombination(Qt::Key_F5)));
    // A frame placed on a panel that is put on a form later joins when it shows.
    TForm third;
    QWidget panel;
    auto* nested = new KeyFrame(&panel, "nested", QKeySequence(Qt::Key_F7), &log);
    Q_UNUSED(nested);
    panel.setParent(&third);
    third.show();
    QVERIFY(third.dispatchShortCut(QKeyCombination(Qt::Key_F7)));
    QCOMPARE(log, (QStringList {"frame", "nested"}));
    // A form deletes the children it still has when it goes, and a panel that lives on the stack
    // must not be among them.
    panel.setParent(nullptr);
}

void TestForms::setZOrderRaisesAndLowers()
{
    TForm form;
    auto* a = new TFrame(&form);
    auto* b = new TFrame(&form);
    // Qt keeps sibling widgets in children() in stacking order, the last on top, so a greater
    // index means further in front. Only the two frames are compared, since the form may have
    // other children.
    auto stackIndex = [&](QWidget* w) { return form.children().indexOf(w); };
    QVERIFY(stackIndex(a) < stackIndex(b));
    a->setZOrder(true);
    QVERIFY(stackIndex(a) > stackIndex(b));
    a->setZOrder(false);
    QVERIFY(stackIndex(a) < stackIndex(b));
}

void TestForms::showModalReturnsTheModalResult()
{
    TForm form;
    // showModal blocks in an event loop, so whatever ends it has to be queued beforehand; a zero
    // timer fires as soon as that loop runs.
    QTimer::singleShot(0, &form, [&] {
        QVERIFY(form.isModal());
        QVERIFY(form.isVisible());
        form.setModalResult(mrOk);
    });
    QCOMPARE(form.showModal(), mrOk);
    QVERIFY(!form.isVisible());
    QVERIFY(!form.isModal());
    QCOMPARE(form.modalResult(), mrOk);
}

void TestForms::buttonModalResultClosesModalForm()
{
    TForm form;
    auto* cancel = new QPushButton("Cancel", &form);
    setButtonModalResult(cancel, mrCancel);
    QCOMPARE(buttonModalResult(cancel), mrCancel);
    bool clicked = false;
    connect(cancel, &QPushButton::clicked, this, [&] { clicked = true; });
    QTimer::singleShot(0, &form, [&] { QTest::mouseClick(cancel, Qt::LeftButton); });
    QCOMPARE(form.showModal(), mrCancel);
    QVERIFY(clicked);
    setButtonModalResult(cancel, mrNone); // a plain button again
    // The form is used a second time. With mrNone the click leaves it open, so the test closes it
    // itself, and the new result replaces the mrCancel of the first round.
    QTimer::singleShot(0, &form, [&] {
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(form.isVisible());
        form.setModalResult(mrYes);
    });
    QCOMPARE(form.showModal(), mrYes);
}

void TestForms::closingModalFormGivesCancel()
{
    TForm form;
    // No modal result is set: closing the window alone has to count as cancel, in the return value
    // and in the stored result.
    QTimer::singleShot(0, &form, [&] { form.close(); });
    QCOMPARE(form.showModal(), mrCancel);
    QCOMPARE(form.modalResult(), mrCancel);
}

void TestForms::formDeletingItselfOnCloseGivesItsResult()
{
    // On the heap, since WA_DeleteOnClose has Qt delete the form. The QPointer turns null when
    // that happens, and nothing here deletes it again.
    QPointer<TForm> form = new TForm;
    form->setAttribute(Qt::WA_DeleteOnClose);
    QTimer::singleShot(0, form, [&] { form->setModalResult(mrOk); });
    QCOMPARE(form->showModal(), mrOk); // the result is taken before the form goes
    QVERIFY(form.isNull());
}

void TestForms::modalResultOnModelessFormDoesNotClose()
{
    TForm form;
    form.show();
    form.setModalResult(mrOk);
    QVERIFY(form.isVisible());
    QCOMPARE(form.modalResult(), mrOk);
}

void TestForms::geometryIsTheDesignsOuterGeometry()
{
    TForm form;
    form.setCaption(QStringLiteral("凭证导出-Sun"));
    // Before the form is shown the bounds are handed back as set, though 364 + 979 = 1343 goes
    // beyond a screen 800 pixels wide.
    form.setBounds(364, 186, 979, 563);
    QCOMPARE(form.windowTitle(), QStringLiteral("凭证导出-Sun"));
    QCOMPARE(form.left(), 364);
    QCOMPARE(form.top(), 186);
    QCOMPARE(form.outerWidth(), 979);
    QCOMPARE(form.outerHeight(), 563);
    // Shown, a design that fits the screen (offscreen: 800 x 600) is kept; a window larger
    // than its screen is not (tst_form_screens).
    form.setBounds(100, 50, 640, 480);
    // 100 + 640 = 740 and 50 + 480 = 530 lie inside 800 x 600, so showing the form neither moves
    // nor shrinks it.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.outerWidth(), 640);
    QCOMPARE(form.outerHeight(), 480);
    QCOMPARE(form.left(), 100);
    QVERIFY(form.clientWidth() <= 640);
    form.setOuterWidth(500);
    QCOMPARE(form.outerWidth(), 500);
    QCOMPARE(form.left(), 100);
}

void TestForms::applicationFreesItsForms()
{
    auto* app = new TApplication;
    QCOMPARE(TApplication::instance(), app);
    QPointer<TForm> a = new TForm(app);
    QPointer<TForm> b = new TForm(app);
    // Made without an owner: it is not among the application's forms, survives it and has to be
    // deleted by hand at the end.
    QPointer<TForm> loose = new TForm;
    QCOMPARE(app->forms(), (QList<TForm*> {a, b}));
    QCOMPARE(componentOwner(a), app);
    QCOMPARE(a->application(), app);
    // A form deleted from outside leaves the application's list, so it is not counted, nor deleted
    // a second time with the application.
    delete b.data(); // freed by the host first
    QCOMPARE(app->formCount(), 1);
    // Owned by a form but still a window of its own, not a control inside it. It goes with a, and
    // a goes with the application.
    auto* dialog = new TForm(a.data()); // owned by its window
    QPointer<TForm> guardedDialog = dialog;
    QVERIFY(dialog->isWindow());
    QCOMPARE(componentOwner(dialog), a.data());
    delete app;
    QVERIFY(a.isNull());
    QVERIFY(guardedDialog.isNull());
    QVERIFY(!loose.isNull());
    QCOMPARE(TApplication::instance(), nullptr);
    delete loose.data();
}

void TestForms::parentFormFindsTheForm()
{
    TForm form;
    auto* panel = new QWidget(&form);
    auto* edit = new QLineEdit(panel);
    // The search goes up through the panel, counts the form itself as its own answer, and gives
    // null for a widget outside a form as well as for a null widget.
    QCOMPARE(parentForm(edit), &form);
    QCOMPARE(parentForm(&form), &form);
    QWidget loose;
    QCOMPARE(parentForm(&loose), nullptr);
    QCOMPARE(parentForm(nullptr), nullptr);
}

void TestForms::frameHintsFollowShowHint()
{
    TForm form;
    auto* frame = new TFrame(&form);
    auto* layout = new QVBoxLayout(frame);
    auto* button = new QPushButton("x", frame);
    layout->addWidget(button);
    button->setToolTip("tip");
    form.resize(200, 200);
    frame->resize(200, 200);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Sends the tooltip event straight to the button, without waiting for the mouse to rest. The
    // old tip is hidden first, or one left from an earlier call would count as shown.
    auto showTip = [&] {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(button, &help);
        return QToolTip::isVisible() && QToolTip::text() == "tip";
    };
    QVERIFY(!frame->showHint());
    QVERIFY(!showTip());
    // The tip is the button's but the switch is the frame's: a frame without hints holds back
    // those of its children, and a new frame starts that way.
    frame->setShowHint(true);
    QVERIFY(showTip());
    QToolTip::hideText();
}

// Makes a main function with a QApplication, which widgets need. The moc include after it is
// required because classes with Q_OBJECT are declared in this .cpp file.
QTEST_MAIN(TestForms)
#include "tst_forms.moc"
