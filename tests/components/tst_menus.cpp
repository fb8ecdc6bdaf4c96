// Popup menus and their items: action links, default item, the before-showing handler and the
// QMenu built for showing.
#include "platform/components/TAction.h"
#include "platform/components/TActionList.h"
#include "platform/components/TImageList.h"
#include "platform/components/TMenuItem.h"
#include "platform/components/TPopupMenu.h"

#include <QAction>
#include <QMenu>
#include <QStyle>
#include <QStyleFactory>
#include <memory>
#include <QTest>
#include <QWidget>

using namespace kx;

namespace {

// A frame-like owner whose handlers are bound as (object, member) events.
class Owner : public QObject {
    Q_OBJECT
public:
    // Handlers append here in the order they run, so one comparison checks both which handlers
    // fired and in what sequence.
    QStringList log;
    void popupA(QObject* sender)
    {
        log << "A";
        lastSender = sender;
    }
    void popupB(QObject* sender)
    {
        log << "B";
        lastSender = sender;
    }
    // The cast is unchecked, so bind this only to the OnClick of a TMenuItem; a sender of another
    // type would be read as an item.
    void itemClick(QObject* sender) { log << "click:" + static_cast<TMenuItem*>(sender)->caption(); }
    void execute(QObject*) { log << "execute"; }
    QObject* lastSender = nullptr;
};

// Constructing the item with the menu gives it an owner but no place in the tree; the add() call
// does that. A null parent puts it at the top level, after the items already there, so the order
// of calls fixes the indexes the tests use.
TMenuItem* addItem(TPopupMenu& menu, const QString& caption, TMenuItem* parent = nullptr)
{
    auto* item = new TMenuItem(&menu);
    item->setCaption(caption);
    (parent ? parent : menu.items())->add(item);
    return item;
}

// Lists one menu level in display order; a submenu counts as one entry, and its own entries are
// reached through that entry's menu().
QList<QAction*> entries(QMenu* menu)
{
    return menu->actions();
}

} // namespace

// QTest runs each private slot as a separate test. The class has no fields, and each slot builds
// its own menu, so no test depends on what another one left behind.
class TestMenus : public QObject {
    Q_OBJECT
private slots:
    void itemMirrorsItsActionAndFollowsChanges();
    void clickExecutesActionOrCallsHandler();
    void oneDefaultItemPerMenu();
    void onPopupIsComparableAndRestorable();
    void builtMenuReflectsItems();
    void builtMenuTriggersItems();
    void builtMenuFollowsChangesWhileOpen();
    void entriesAreTheItemsOwnQActions();
    void separatorsShowNoText();
    void popupForSetsThePopupComponent();
    void treeOwnershipAndReparenting();
};

void TestMenus::itemMirrorsItsActionAndFollowsChanges()
{
    TPopupMenu menu;
    TAction action;
    action.setCaption(QStringLiteral("新建"));
    action.setHint(QStringLiteral("新建"));
    action.setImageIndex(2);
    action.setShortCut(QKeySequence(Qt::Key_Insert));
    TMenuItem* item = addItem(menu, "placeholder");
    // Linking copies the action's current properties into the item at once, replacing
    // "placeholder". The changes further down are made to the action alone and still have to reach
    // the item.
    item->setAction(&action);
    QCOMPARE(item->caption(), QStringLiteral("新建"));
    QCOMPARE(item->imageIndex(), 2);
    QCOMPARE(item->shortCut(), QKeySequence(Qt::Key_Insert));
    QVERIFY(item->visible());
    QVERIFY(item->enabled());

    action.setCaption("&Open");
    action.setVisible(false);
    action.setEnabled(false);
    action.setShortCut(QKeySequence(Qt::Key_Return));
    action.setImageIndex(19);
    QCOMPARE(item->caption(), QString("&Open"));
    QVERIFY(!item->visible());
    QVERIFY(!item->enabled());
    QCOMPARE(item->shortCut(), QKeySequence(Qt::Key_Return));
    QCOMPARE(item->imageIndex(), 19);

    // Unlinking stops the flow of changes without resetting the item, so the caption set on the
    // action next must not show up here.
    item->setAction(nullptr);
    action.setCaption("Elsewhere");
    QCOMPARE(item->caption(), QString("&Open")); // keeps what it had
}

void TestMenus::clickExecutesActionOrCallsHandler()
{
    Owner owner;
    TPopupMenu menu;
    TAction action;
    action.OnExecute = TNotifyEvent::bind(&owner, &Owner::execute);
    TMenuItem* linked = addItem(menu, "x");
    linked->setAction(&action);
    // This item has both an action and a click handler. The log expects "execute" and no
    // "click:x", so the action runs in place of OnClick while it is linked.
    linked->OnClick = TNotifyEvent::bind(&owner, &Owner::itemClick);
    TMenuItem* plain = addItem(menu, "Plain");
    plain->OnClick = TNotifyEvent::bind(&owner, &Owner::itemClick);
    linked->click();
    plain->click();
    QCOMPARE(owner.log, (QStringList {"execute", "click:Plain"}));
    // Both ways of being disabled are tried, directly on the item and through its action. The log
    // must stay at its two entries after the extra clicks.
    plain->setEnabled(false);
    plain->click();
    action.setEnabled(false); // the item follows and takes no click
    linked->click();
    QCOMPARE(owner.log, (QStringList {"execute", "click:Plain"}));
}

void TestMenus::oneDefaultItemPerMenu()
{
    TPopupMenu menu;
    TMenuItem* open = addItem(menu, "Open");
    TMenuItem* edit = addItem(menu, "Edit");
    TMenuItem* sub = addItem(menu, "Sub");
    TMenuItem* inner = addItem(menu, "Inner", sub);
    edit->setDefault(true);
    QCOMPARE(menu.items()->defaultItem(), edit);
    open->setDefault(true);
    QVERIFY(!edit->isDefault());
    QCOMPARE(menu.items()->defaultItem(), open);
    // Inner sits under Sub while Open is at the top level, so the two marks belong to different
    // parents and can both stand.
    inner->setDefault(true); // another menu level keeps its own mark
    QVERIFY(open->isDefault());
    // The item is marked while it has no parent, so the clash with Open arises only on add(),
    // which has to clear the older mark itself.
    auto* stray = new TMenuItem(&menu);
    stray->setCaption("Stray");
    stray->setDefault(true);
    menu.items()->add(stray); // arriving marked takes the mark
    QVERIFY(!open->isDefault());
    QCOMPARE(menu.items()->defaultItem(), stray);

    QMenu* built = menu.preparePopup();
    // Top-level entries are Open, Edit, Sub and Stray at 0 to 3; Inner is inside Sub and does not
    // shift the index.
    QAction* strayEntry = entries(built).at(3);
    QCOMPARE(TPopupMenu::itemOf(strayEntry), stray);
    QCOMPARE(built->defaultAction(), strayEntry);
    QVERIFY(strayEntry->font().bold());
    QVERIFY(!entries(built).at(0)->font().bold());
}

void TestMenus::onPopupIsComparableAndRestorable()
{
    Owner first;
    Owner second;
    TPopupMenu menu;
    menu.OnPopup = TNotifyEvent::bind(&first, &Owner::popupA);
    // The event is copied as a value, so it keeps the first binding after OnPopup is reassigned
    // and can be put back later.
    const TNotifyEvent saved = menu.OnPopup;
    menu.OnPopup = TNotifyEvent::bind(&second, &Owner::popupB);
    QVERIFY(menu.OnPopup != saved);
    QVERIFY(menu.OnPopup == TNotifyEvent::bind(&second, &Owner::popupB));
    QVERIFY(menu.OnPopup.isBoundTo(&second, &Owner::popupB));
    // Equality needs the object and the member to match: first with popupB shares only the member
    // with the current binding and must not compare equal.
    QVERIFY(!menu.OnPopup.isBoundTo(&first, &Owner::popupB));
    QVERIFY(!(menu.OnPopup == TNotifyEvent::bind(&first, &Owner::popupB)));
    // preparePopup() fires OnPopup and builds the menu without showing it, so the handler can be
    // checked with no window open. The menu itself is passed as sender.
    menu.preparePopup();
    QCOMPARE(second.log, QStringList {"B"});
    QCOMPARE(second.lastSender, &menu);
    menu.OnPopup = saved;
    QVERIFY(menu.OnPopup == TNotifyEvent::bind(&first, &Owner::popupA));
    menu.preparePopup();
    QCOMPARE(first.log, QStringList {"A"});
    menu.OnPopup.clear();
    QVERIFY(menu.OnPopup == TNotifyEvent());
    menu.preparePopup();
    // One "A" and one "B" make two entries in total; a third would mean that the cleared event
    // still called a handler.
    QCOMPARE(first.log.size() + second.log.size(), 2);
}

void TestMenus::builtMenuReflectsItems()
{
    Owner owner;
    TImageList images;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    images.add(red);
    TPopupMenu menu;
    menu.setImages(&images);
    TActionList list;
    list.setImages(&images);
    TAction refresh;
    refresh.setActionList(&list);
    refresh.setCaption(QStringLiteral("刷新"));
    refresh.setShortCut(QKeySequence(Qt::Key_F5));
    refresh.setImageIndex(0);
    bool updateRan = false;
    // Called while the menu is being prepared. It disables the action, and the linked item follows
    // in time for the entry to be built greyed out. The lambda captures updateRan by reference, so
    // it may run only within this test.
    refresh.OnUpdate = TNotifyEvent::fromFunction([&](QObject* a) {
        updateRan = true;
        static_cast<TAction*>(a)->setEnabled(false);
    });
    TMenuItem* hiddenSep = addItem(menu, "-");
    hiddenSep->setVisible(false);
    TMenuItem* refreshItem = addItem(menu, "x");
    refreshItem->setAction(&refresh);
    addItem(menu, "-");
    TMenuItem* checkedItem = addItem(menu, "&Show");
    checkedItem->setChecked(true);
    TMenuItem* sub = addItem(menu, QStringLiteral("显示"));
    addItem(menu, "Column A", sub);
    TMenuItem* hidden = addItem(menu, "Hidden");
    hidden->setVisible(false);
    // The handler runs before the build: what it adds is shown.
    menu.OnPopup = TNotifyEvent::fromFunction([&](QObject*) { addItem(menu, "Late"); });

    QMenu* built = menu.preparePopup();
    QVERIFY(updateRan);
    const QList<QAction*> acts = entries(built);
    // Seven items exist at the top level once the handler has added Late. The hidden separator and
    // Hidden drop out, which leaves refresh, the line, Show, the submenu and Late.
    QCOMPARE(acts.size(), 5); // hidden items stay out
    QCOMPARE(acts.at(0)->text(), QStringLiteral("刷新"));
    QCOMPARE(acts.at(0)->shortcut(), QKeySequence(Qt::Key_F5));
    QVERIFY(!acts.at(0)->isEnabled()); // the update handler disabled the action
    QVERIFY(!acts.at(0)->icon().isNull());
    QVERIFY(acts.at(1)->isSeparator());
    QCOMPARE(acts.at(2)->text(), QString("&Show"));
    QVERIFY(acts.at(2)->isChecked());
    QVERIFY(acts.at(3)->menu() != nullptr);
    QCOMPARE(acts.at(3)->menu()->actions().size(), 1);
    QCOMPARE(acts.at(3)->menu()->actions().at(0)->text(), QString("Column A"));
    QCOMPARE(acts.at(4)->text(), QString("Late"));
    QCOMPARE(built, menu.builtMenu());

    // Rebuilt every time it shows.
    QMenu* again = menu.preparePopup();
    // The second call runs OnPopup again, which adds another Late item: five entries become six,
    // with no leftovers from the first build.
    QCOMPARE(entries(again).size(), 6);
}

void TestMenus::builtMenuTriggersItems()
{
    Owner owner;
    TPopupMenu menu;
    TMenuItem* a = addItem(menu, "A");
    a->OnClick = TNotifyEvent::bind(&owner, &Owner::itemClick);
    TMenuItem* sub = addItem(menu, "Sub");
    TMenuItem* b = addItem(menu, "B", sub);
    b->OnClick = TNotifyEvent::bind(&owner, &Owner::itemClick);
    QMenu* built = menu.preparePopup();
    // Triggering the QAction is what a user's choice does in Qt, so this covers the way from entry
    // to OnClick, at the top level and inside a submenu.
    entries(built).at(0)->trigger();
    entries(built).at(1)->menu()->actions().at(0)->trigger();
    QCOMPARE(owner.log, (QStringList {"click:A", "click:B"}));
}

void TestMenus::builtMenuFollowsChangesWhileOpen()
{
    TPopupMenu menu;
    TAction action;
    action.setCaption("Edit");
    TMenuItem* item = addItem(menu, "x");
    item->setAction(&action);
    QMenu* built = menu.preparePopup();
    // The entry is fetched once, before the changes. The checks below read the same pointer with
    // no second preparePopup(), so updates must reach the existing entry.
    QAction* entry = entries(built).at(0);
    action.setCaption("Change");
    action.setEnabled(false);
    QCOMPARE(entry->text(), QString("Change"));
    QVERIFY(!entry->isEnabled());
    item->setDefault(true);
    QCOMPARE(built->defaultAction(), entry);
}

void TestMenus::entriesAreTheItemsOwnQActions()
{
    Owner owner;
    TPopupMenu menu;
    TAction action;
    action.setCaption(QStringLiteral("编辑"));
    action.setShortCut(QKeySequence(Qt::Key_Delete));
    action.OnExecute = TNotifyEvent::bind(&owner, &Owner::execute);
    TMenuItem* edit = addItem(menu, "x");
    edit->setAction(&action);
    TMenuItem* sep = addItem(menu, "-");
    QCOMPARE(edit->qAction()->text(), QStringLiteral("编辑"));
    QCOMPARE(edit->qAction()->shortcut(), QKeySequence(Qt::Key_Delete));
    QVERIFY(sep->qAction()->isSeparator());
    edit->setDefault(true);
    QVERIFY(edit->qAction()->font().bold()); // the default item, before any build
    QMenu* built = menu.preparePopup();
    // The lists compare pointers, not texts: the menu has to hold the very QActions that the items
    // own, not copies of them.
    QCOMPARE(entries(built), (QList<QAction*> {edit->qAction(), sep->qAction()}));
    QCOMPARE(built->defaultAction(), edit->qAction());
    QCOMPARE(TPopupMenu::itemOf(edit->qAction()), edit);
    edit->qAction()->trigger(); // a linked item executes its action
    QCOMPARE(owner.log, QStringList {"execute"});
    edit->setDefault(false);
    QVERIFY(!edit->qAction()->font().bold());
    QCOMPARE(built->defaultAction(), nullptr);
    // Rebuilt, the menu shows the same entries again.
    QCOMPARE(entries(menu.preparePopup()), (QList<QAction*> {edit->qAction(), sep->qAction()}));
}

void TestMenus::separatorsShowNoText()
{
    TPopupMenu menu;
    addItem(menu, QStringLiteral("刷新"));
    TMenuItem* sep = addItem(menu, "-");
    addItem(menu, QStringLiteral("查找"));
    QVERIFY(sep->isLine());
    QCOMPARE(sep->caption(), QStringLiteral("-"));
    // The caption "-" marks the item as a line but must not reach the QAction, because some styles
    // print a separator's text.
    QVERIFY(sep->qAction()->text().isEmpty());

    // Drawn by a style that labels separators carrying a text: the separator's row holds the
    // line and nothing else.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QVERIFY(fusion);
    QMenu* built = menu.preparePopup();
    built->setStyle(fusion.get());
    // The menu is never shown here, so it is polished and sized by hand to give the grab and the
    // entry geometry a real layout.
    built->ensurePolished();
    built->adjustSize();
    const QImage image = built->grab().toImage();
    // The menu's frame aside.
    const QRect row = built->actionGeometry(sep->qAction()).adjusted(4, 0, -4, 0);
    QVERIFY(!row.isEmpty());
    // The menu's own colour: beside the first entry's text, far from it.
    const QRgb background = image.pixel(row.right(), built->actionGeometry(built->actions().at(0)).center().y());
    // Columns where anything but the background shows; a line spans the row, a label does not.
    int lineRows = 0;
    // Each pixel row must be either blank or marked over at least half its width. With a row 100
    // pixels wide, 30 marked pixels fail as a label would, while 50 or more pass as a line.
    // QRect's bottom() and right() are inclusive, hence the <= in both loops.
    for (int y = row.top(); y <= row.bottom(); ++y) {
        int marked = 0;
        for (int x = row.left(); x <= row.right(); ++x)
            marked += image.pixel(x, y) != background;
        QVERIFY2(marked == 0 || marked >= row.width() / 2, qPrintable(QStringLiteral("row %1: %2 marked").arg(y).arg(marked)));
        lineRows += marked > 0;
    }
    // A completely blank separator would pass the loop above, so at least one marked row is
    // required.
    QVERIFY(lineRows > 0);
}

void TestMenus::popupForSetsThePopupComponent()
{
    QWidget grid;
    grid.resize(100, 100);
    grid.show();
    TPopupMenu menu;
    addItem(menu, "A");
    QCOMPARE(menu.popupComponent(), nullptr);
    // The position is in global coordinates, hence the mapping from the widget. The call returns
    // with the menu still open, which lets the checks below see it visible.
    menu.popupFor(&grid, grid.mapToGlobal(QPoint(5, 5)));
    QCOMPARE(menu.popupComponent(), &grid);
    QVERIFY(menu.builtMenu() != nullptr);
    QVERIFY(menu.builtMenu()->isVisible());
    menu.builtMenu()->hide();
    QCOMPARE(menu.builtMenu()->parentWidget(), &grid);
}

void TestMenus::treeOwnershipAndReparenting()
{
    // QPointer turns null when its object is destroyed, so the check after the inner scope can
    // tell whether the menu took the child with it.
    QPointer<TMenuItem> child;
    {
        TPopupMenu menu;
        TMenuItem* a = addItem(menu, "A");
        TMenuItem* b = addItem(menu, "B");
        child = addItem(menu, "C", a);
        QCOMPARE(child->menu(), &menu);
        QCOMPARE(child->parentItem(), a);
        b->add(child); // moves
        QCOMPARE(a->count(), 0);
        QCOMPARE(b->indexOf(child), 0);
        b->add(b); // refused: an item cannot hold itself
        // B is the parent of C at this point, so accepting the call would close the tree into a
        // loop.
        child->add(b); // nor its ancestor
        QCOMPARE(child->count(), 0);
        menu.items()->insert(0, child);
        QCOMPARE(menu.items()->item(0), child.data());
        // The insert above moved C out of B to the front, giving C, A, B; deleting A must leave C
        // and B without a dangling entry.
        delete a; // leaves the tree
        QCOMPARE(menu.items()->count(), 2);
        auto* detached = new TMenuItem(&menu);
        // Ownership alone does not place an item: until it is added somewhere, menu() is null.
        QCOMPARE(detached->menu(), nullptr);
    }
    QVERIFY(child.isNull()); // owned by the menu
}

// QTEST_MAIN supplies the application object that the widgets need. The moc file is included below
// because the Q_OBJECT classes are declared in this source file.
QTEST_MAIN(TestMenus)
#include "tst_menus.moc"
