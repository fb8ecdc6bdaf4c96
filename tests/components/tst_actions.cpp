// Actions: update/execute rules, action lists, image lists and buttons mirroring their action.
#include "platform/components/Component.h"
#include "platform/components/TAction.h"
#include "platform/components/TActionList.h"
#include "platform/components/TImageList.h"

#include <QAction>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace kx;

namespace {

// The solid colour lets a test tell which image it was given by reading one pixel. A QPixmap needs
// the application object, which QTEST_MAIN creates before the tests run.
QPixmap filled(const QColor& color, QSize size = {16, 16})
{
    QPixmap p(size);
    // A new QPixmap of a given size has undefined contents until it is filled.
    p.fill(color);
    return p;
}

// Receives action events as bound member handlers and records what ran, in order.
class Recorder : public QObject {
    Q_OBJECT
public:
    // One log for both handlers, so it shows their order as well as which of them ran.
    QStringList log;
    // Turns onUpdate into a handler that disables the action it is called for.
    bool disableOnUpdate = false;
    void onUpdate(QObject* sender)
    {
        log << "update";
        // The cast is unchecked, so onUpdate may only be bound to events whose sender is a
        // TAction.
        if (disableOnUpdate)
            static_cast<TAction*>(sender)->setEnabled(false);
        lastSender = sender;
    }
    void onExecute(QObject* sender)
    {
        log << "execute";
        lastSender = sender;
    }
    // Compared by address, to prove that the event passes the TAction itself as sender.
    QObject* lastSender = nullptr;
};

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in turn. A slot ending in
// _data supplies the rows for the slot of the same name. The tests share no fields, so each builds
// its own actions, lists and widgets.
class TestActions : public QObject {
    Q_OBJECT
private slots:
    void executeRules_data();
    void executeRules();
    void updateRunsFirstAndCanDisable();
    void settersSignalOnlyRealChanges();
    void actionListOrderAndMembership();
    void imagesComeFromTheActionList();
    void imageListLoadsStripsAndFiles();
    void buttonMirrorsAndFollowsAction();
    void buttonClickExecutesAndUnlinkStops();
    void buttonSurvivesActionDestruction();
    void shortCutMatching();
    void qActionMirrorsTheAction();
    void qActionTriggerExecutes();
    void ownedComponentsInCreationOrder();
};

// Three inputs, then the value execute() must return and the exact events it must fire. The column
// names have to match the QFETCH names in executeRules().
void TestActions::executeRules_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("withExecute");
    QTest::addColumn<bool>("withUpdate");
    QTest::addColumn<bool>("ran");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("enabled with handler") << true << true << false << true << QStringList {"execute"};
    QTest::newRow("enabled, handler and update") << true << true << true << true
                                                 << QStringList {"update", "execute"};
    // The update event fires even for a disabled action, since its handler may change that state.
    // The handler here leaves it disabled, so execute() returns false and the log stops at
    // "update".
    QTest::newRow("disabled does nothing") << false << true << true << false << QStringList {"update"};
    // An enabled action still returns false here: the result says whether an execute handler ran.
    QTest::newRow("no execute handler does nothing") << true << false << true << false
                                                     << QStringList {"update"};
    QTest::newRow("nothing assigned") << true << false << false << false << QStringList {};
}

void TestActions::executeRules()
{
    QFETCH(bool, enabled);
    QFETCH(bool, withExecute);
    QFETCH(bool, withUpdate);
    QFETCH(bool, ran);
    QFETCH(QStringList, log);
    // Declared before the action, so it is destroyed after the action whose events are bound to
    // it.
    Recorder r;
    TAction action;
    action.setEnabled(enabled);
    if (withExecute)
        action.OnExecute = TNotifyEvent::bind(&r, &Recorder::onExecute);
    if (withUpdate)
        action.OnUpdate = TNotifyEvent::bind(&r, &Recorder::onUpdate);
    QCOMPARE(action.execute(), ran);
    QCOMPARE(r.log, log);
    // With an empty log no handler has set lastSender, so there is no sender to compare.
    if (!log.isEmpty())
        QCOMPARE(r.lastSender, &action);
}

// The enabled state must be read after the update handler, not before it. The action starts
// enabled, the handler logs "update" and disables it, and the same execute() call then returns
// false without logging "execute".
void TestActions::updateRunsFirstAndCanDisable()
{
    Recorder r;
    r.disableOnUpdate = true;
    TAction action;
    action.OnExecute = TNotifyEvent::bind(&r, &Recorder::onExecute);
    action.OnUpdate = TNotifyEvent::bind(&r, &Recorder::onUpdate);
    QVERIFY(action.enabled());
    QVERIFY(!action.execute());
    QCOMPARE(r.log, QStringList {"update"});
    QVERIFY(!action.enabled());
    // update() returns whether a handler was there to run, not whether the action is enabled: true
    // here on a disabled action, false once the event is cleared.
    QVERIFY(action.update());
    action.OnUpdate.clear();
    QVERIFY(!action.update());
}

// Setting a property to the value it already has must stay silent, or everything that mirrors the
// action would refresh for nothing.
void TestActions::settersSignalOnlyRealChanges()
{
    TAction action;
    int changes = 0;
    connect(&action, &TAction::changed, this, [&] { ++changes; });
    action.setCaption("&Refresh");
    action.setCaption("&Refresh");
    action.setHint("Reload");
    action.setShortCut(QKeySequence(Qt::Key_F5));
    action.setShortCut(QKeySequence(Qt::Key_F5));
    action.setVisible(true); // already
    action.setEnabled(false);
    action.setImageIndex(11);
    // Caption, hint, short-cut, enabled and image index give one signal each. The repeated
    // caption, the repeated short-cut and the visible flag that was already true give none.
    QCOMPARE(changes, 5);
    QCOMPARE(action.caption(), QString("&Refresh"));
    QCOMPARE(action.imageIndex(), 11);
}

void TestActions::actionListOrderAndMembership()
{
    QObject owner;
    // The owner is declared first, so the list is destroyed before it and leaves its children,
    // rather than being deleted as a child.
    TActionList list(&owner);
    auto* a = new TAction(&owner);
    auto* b = new TAction(&owner);
    auto* c = new TAction(&owner);
    // An action in no list has index -1.
    QCOMPARE(a->index(), -1);
    a->setActionList(&list);
    b->setActionList(&list);
    c->setActionList(&list);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    QCOMPARE(list.actions(), (QList<TAction*> {a, b, c}));
    QCOMPARE(c->index(), 2);
    // Moving c from 2 to 0 shifts a to 1 and b to 2.
    list.moveAction(c, 0);
    QCOMPARE(list.actions(), (QList<TAction*> {c, a, b}));
    // A null list only takes the action out. It lives on under its owner, and c and a remain in
    // the list.
    b->setActionList(nullptr);
    QCOMPARE(list.actionCount(), 2);
    // A deleted action leaves its list by itself, so the list keeps no dangling pointer.
    delete a;
    QCOMPARE(list.actions(), (QList<TAction*> {c}));
    {
        TActionList other;
        // Joining a second list leaves the first, as an action is in one list at a time.
        c->setActionList(&other);
        QCOMPARE(list.actionCount(), 0);
    }
    // The inner list was destroyed with c still in it, and c must then report no list.
    QCOMPARE(c->actionList(), nullptr);
}

// An action holds only an index. Its icon is looked up through its action list in that list's
// image list, so a change at either step has to reach the action as a changed signal.
void TestActions::imagesComeFromTheActionList()
{
    TImageList images;
    images.add(filled(Qt::red));
    images.add(filled(Qt::blue));
    TActionList list;
    TAction action;
    action.setImageIndex(1);
    // The index is kept although there is no list to resolve it yet.
    QVERIFY(action.icon().isNull());
    action.setActionList(&list);
    int changes = 0;
    // Connected after the action has joined the list, so joining is not part of the count.
    connect(&action, &TAction::changed, this, [&] { ++changes; });
    list.setImages(&images);
    QCOMPARE(changes, 1);
    QCOMPARE(action.images(), &images);
    // Index 1 is the second image added, the blue one, read at its centre.
    QCOMPARE(action.icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::blue));
    images.add(filled(Qt::green)); // the list changing reaches the actions
    QCOMPARE(changes, 2);
    // Only indexes 0 to 2 exist by now, and one past the end gives a null icon.
    action.setImageIndex(7);
    QVERIFY(action.icon().isNull());
}

void TestActions::imageListLoadsStripsAndFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QPixmap strip(48, 16);
    strip.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the strip is saved, as painting must be finished
        // by then.
        QPainter p(&strip);
        p.fillRect(0, 0, 16, 16, Qt::red);
        p.fillRect(16, 0, 16, 16, Qt::green);
        p.fillRect(32, 0, 16, 16, Qt::blue);
    }
    const QString stripPath = dir.filePath("strip.png");
    QVERIFY(strip.save(stripPath));
    TImageList list;
    // The strip is cut into images of the list's size: 48 pixels across at 16 each gives 3, which
    // is also the return value.
    QCOMPARE(list.loadStrip(stripPath), 3);
    QCOMPARE(list.count(), 3);
    // Image 2 covers columns 32 to 47, so its pixel 3 is column 35 of the strip, in the blue part.
    QCOMPARE(list.pixmap(2).toImage().pixelColor(3, 3), QColor(Qt::blue));
    QCOMPARE(list.pixmap(1).size(), QSize(16, 16));
    // A strip that can't be read adds nothing, not even an empty place.
    QCOMPARE(list.loadStrip(dir.filePath("missing.png")), 0);

    const QString one = dir.filePath("one.png");
    QVERIFY(filled(Qt::yellow, {32, 32}).save(one));
    // The result counts the files that loaded, 2 of 3, while the list grows by 3. The good ones
    // land at 3 and 5 with the gap at 4, so later images keep their expected indexes.
    QCOMPARE(list.loadFiles({one, dir.filePath("gone.png"), one}), 2);
    QCOMPARE(list.count(), 6); // the unreadable file keeps its place
    // The 32 by 32 file was brought to the list's image size.
    QCOMPARE(list.pixmap(3).size(), QSize(16, 16));
    QCOMPARE(list.pixmap(3).toImage().pixelColor(8, 8), QColor(Qt::yellow));
    QVERIFY(list.pixmap(5).toImage().pixelColor(8, 8) == QColor(Qt::yellow));
    // With six images 5 is the last index. Both 6 and -1 give a null pixmap.
    QVERIFY(list.pixmap(6).isNull());
    QVERIFY(list.pixmap(-1).isNull());
}

void TestActions::buttonMirrorsAndFollowsAction()
{
    // Declared first and so destroyed last: the button outlives the action it is linked to.
    QWidget window;
    auto* button = new QPushButton("old", &window);
    // A child counts as visible only while its window is shown, so the visibility checks below
    // depend on this.
    window.show();
    TImageList images;
    images.add(filled(Qt::red));
    TActionList list;
    list.setImages(&images);
    TAction action;
    action.setActionList(&list);
    action.setCaption(QStringLiteral("导&出"));
    action.setHint(QStringLiteral("导出到Excel"));
    action.setImageIndex(0);
    // Linking copies the current state at once. The setters that come after it test the following
    // of changes.
    setButtonAction(button, &action);
    QCOMPARE(buttonAction(button), &action);
    QCOMPARE(button->text(), QStringLiteral("导&出"));
    QCOMPARE(button->toolTip(), QStringLiteral("导出到Excel"));
    QVERIFY(!button->icon().isNull());
    QVERIFY(button->isVisible());

    action.setCaption("Export");
    action.setHint("To a file");
    action.setEnabled(false);
    QCOMPARE(button->text(), QString("Export"));
    QCOMPARE(button->toolTip(), QString("To a file"));
    QVERIFY(!button->isEnabled());
    action.setVisible(false);
    QVERIFY(button->isHidden());
    action.setVisible(true);
    action.setEnabled(true);
    QVERIFY(button->isVisible());
    QVERIFY(button->isEnabled());
}

void TestActions::buttonClickExecutesAndUnlinkStops()
{
    QWidget window;
    auto* button = new QPushButton(&window);
    window.show();
    Recorder r;
    TAction first;
    TAction second;
    // Each action logs a different word, so the log tells which one a click reached.
    first.OnExecute = TNotifyEvent::bind(&r, &Recorder::onExecute);
    second.OnExecute = TNotifyEvent::fromFunction([&](QObject*) { r.log << "second"; });
    setButtonAction(button, &first);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(r.log, QStringList {"execute"});
    setButtonAction(button, &second); // replaces, does not add
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(r.log, (QStringList {"execute", "second"}));
    second.setEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton); // a disabled button takes no click
    // Enabled again before unlinking, so that the last click fails to run anything because of the
    // missing link and not because the button is disabled.
    second.setEnabled(true);
    setButtonAction(button, nullptr);
    QCOMPARE(buttonAction(button), nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(r.log, (QStringList {"execute", "second"}));
}

void TestActions::buttonSurvivesActionDestruction()
{
    QWidget window;
    auto* button = new QPushButton(&window);
    window.show();
    // Created without a parent, so the test can delete it while the button is still linked.
    auto* action = new TAction;
    action->setCaption("Gone");
    setButtonAction(button, action);
    delete action;
    QCOMPARE(buttonAction(button), nullptr);
    // The button keeps the last text it mirrored, and only the link is cleared.
    QCOMPARE(button->text(), QString("Gone"));
    QTest::mouseClick(button, Qt::LeftButton); // nothing to run, nothing to crash
}

// Return and Enter count as the same key, with or without the keypad modifier. Ctrl and Shift must
// agree exactly in both directions, and an empty sequence matches no key.
void TestActions::shortCutMatching()
{
    QVERIFY(shortCutMatches(QKeySequence(Qt::Key_Return), QKeyCombination(Qt::Key_Enter)));
    QVERIFY(shortCutMatches(QKeySequence(Qt::Key_Return),
                            QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter)));
    QVERIFY(shortCutMatches(QKeySequence(Qt::CTRL | Qt::Key_F), QKeyCombination(Qt::ControlModifier, Qt::Key_F)));
    QVERIFY(!shortCutMatches(QKeySequence(Qt::CTRL | Qt::Key_F), QKeyCombination(Qt::Key_F)));
    QVERIFY(!shortCutMatches(QKeySequence(Qt::Key_F5), QKeyCombination(Qt::ShiftModifier, Qt::Key_F5)));
    QVERIFY(!shortCutMatches(QKeySequence(), QKeyCombination(Qt::Key_F5)));
}

void TestActions::qActionMirrorsTheAction()
{
    Recorder r;
    TImageList images;
    images.add(filled(Qt::red));
    TActionList list;
    list.setImages(&images);
    TAction action;
    action.setActionList(&list);
    // Fetched before the properties are set, so the comparisons below show that the QAction
    // follows later changes.
    QAction* q = action.qAction();
    // The action is the parent and frees its QAction, so nobody else may delete it.
    QCOMPARE(q->parent(), &action);
    QCOMPARE(q->shortcutContext(), Qt::WindowShortcut);
    action.setCaption(QStringLiteral("刷&新"));
    action.setHint(QStringLiteral("重新读取"));
    action.setImageIndex(0);
    action.setShortCut(QKeySequence(Qt::Key_F5));
    QCOMPARE(q->text(), QStringLiteral("刷&新")); // "&" stays Qt's mnemonic mark
    QCOMPARE(q->toolTip(), QStringLiteral("重新读取"));
    QCOMPARE(q->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
    QCOMPARE(q->shortcuts(), QList<QKeySequence> {QKeySequence(Qt::Key_F5)});
    // Without an execute handler the action takes no key, so its QAction is off.
    QVERIFY(!q->isEnabled());
    action.OnExecute = TNotifyEvent::bind(&r, &Recorder::onExecute);
    // Brings the newly assigned handler into the QAction's enabled state, which was off for lack
    // of one.
    action.syncQAction();
    QVERIFY(q->isEnabled());
    action.setEnabled(false);
    QVERIFY(!q->isEnabled());
    action.setEnabled(true);
    action.setVisible(false);
    QVERIFY(!q->isVisible());
    action.setVisible(true);
    action.setChecked(true);
    QVERIFY(q->isChecked());
    // Return and the keypad's Enter are one key to a user.
    action.setShortCut(QKeySequence(Qt::Key_Return));
    QCOMPARE(q->shortcuts(), (QList<QKeySequence> {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}));
    // The key that was set comes first and its twin second, and the twin keeps the modifiers:
    // Shift+Enter adds Shift+Return.
    action.setShortCut(QKeySequence(Qt::SHIFT | Qt::Key_Enter));
    QCOMPARE(q->shortcuts(), (QList<QKeySequence> {QKeySequence(Qt::SHIFT | Qt::Key_Enter),
                                                   QKeySequence(Qt::SHIFT | Qt::Key_Return)}));
    action.setShortCut(QKeySequence());
    QVERIFY(q->shortcuts().isEmpty());
    // An update handler's verdict reaches the QAction.
    r.disableOnUpdate = true;
    action.OnUpdate = TNotifyEvent::bind(&r, &Recorder::onUpdate);
    // Only update() is called, so the handler's setEnabled(false) is enough to switch the QAction
    // off.
    action.update();
    QVERIFY(!q->isEnabled());
}

// The opposite direction to the mirroring: triggering the QAction runs the TAction's handler, and
// the sender is the TAction.
void TestActions::qActionTriggerExecutes()
{
    Recorder r;
    TAction action;
    action.OnExecute = TNotifyEvent::bind(&r, &Recorder::onExecute);
    // QAction::trigger() does nothing while the QAction is disabled, so it has to learn of the
    // handler first.
    action.syncQAction();
    action.qAction()->trigger();
    QCOMPARE(r.log, QStringList {"execute"});
    QCOMPARE(r.lastSender, &action);
}

// ownedComponents() filters the owner's components by type and keeps their creation order.
// findComponent() ignores the case of the name, but the type must fit too.
void TestActions::ownedComponentsInCreationOrder()
{
    QObject owner;
    auto* a = new TAction(&owner);
    a->setObjectName("acAdd");
    // Created between the two actions, to show that another type is skipped without disturbing
    // their order.
    auto* list = new TActionList(&owner);
    list->setObjectName("ActionList1");
    auto* b = new TAction(&owner);
    b->setObjectName("acEdit");
    QCOMPARE(ownedComponents<TAction>(&owner), (QList<TAction*> {a, b}));
    QCOMPARE(ownedComponents<QObject>(&owner).size(), 3);
    QCOMPARE(findComponent<TAction>(&owner, "ACEDIT"), b);
    // The name exists but belongs to a TActionList, so a search for a TAction gives null.
    QCOMPARE(findComponent<TAction>(&owner, "ActionList1"), nullptr);
    QCOMPARE(findComponent<TActionList>(&owner, "actionlist1"), list);
    QCOMPARE(componentOwner(b), &owner);
}

QTEST_MAIN(TestActions)
#include "tst_actions.moc"
