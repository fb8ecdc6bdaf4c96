// The column specification language, finding or adding columns, menu items by caption path
// and the "显示" menu, on a real frame and grid.
#include "FrameOnForm.h"

#include "platform/components/TMenuItem.h"
#include "platform/components/TPopupMenu.h"
#include "platform/widgets/Screen.h"

#include <QMenu>
#include <QtTest>

using namespace kx;

// Checks column specs, column lookup and the caption-path menu against a live TBaseListFrame. Spec
// and lookup cases work on the bare SpecGrid, while the menu cases need FrameOnForm, because they
// open the grid's popup with simulated right clicks. The order of calls matters there: the entries
// under "显示" are brought up to date when the menu pops up, so a test changes columns, opens the
// menu again through rightClickMenu and then reads or clicks items. Items are fetched with
// GetMenuItemByPath, which also replaces the click handler of the item it finds, so even a plain
// lookup changes state.
Q_DECLARE_METATYPE(TAlignment)

class TestListFrameColumns : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function and after each data row, failed ones included, so
    // the resolution one applyColumnSpec row sets cannot leak into the next.
    void cleanup() { Screen::setPixelsPerInchOverride(0); }
    void applyColumnSpec_data();
    void applyColumnSpec();
    void nullColumnOrEmptySpecChangeNothing();
    void autoWidthFitsTitleAndRowsInView();
    void findGridColumn();
    void menuItemByPath();
    void showMenuItemsFollowColumns();
    void showMenuClickHidesAndShows();
    void showMenuTitlesWithBlanks();
    void showMenuSwitchedOff();
    void oldPopupHandlerChained();
};

namespace {
// Three columns A, B, C; the column text is applied to C (index 2), which starts 64 wide, titled "ORIG".
struct SpecGrid {
    // The title differs from the field name "C", so a title left alone by a spec can be told from
    // one that was reset. C stands last, which makes a move to index 0 or 1 visible.
    SpecGrid()
    {
        for (const char* name : {"A", "B", "C"})
            frame.DBGridEh1->columns()->add()->setFieldName(QString::fromLatin1(name));
        column = frame.DBGridEh1->columns()->items(2);
        column->title().setCaption(QStringLiteral("ORIG"));
    }
    TBaseListFrame frame;
    // Points at a column of the frame's own grid, so it is usable just as long as frame lives.
    TColumnEh* column = nullptr;
};

// Looks up without creating, so the result is null as long as no popup has built the entry. The
// empty handler does no harm on this item, which just holds the column entries.
TMenuItem* showItem(TPopupMenu* menu)
{
    return GetMenuItemByPath(menu, QStringLiteral("显示"), false, TNotifyEvent());
}

// Opens the grid's popup menu with a right click on a data cell, as the window system sends
// it (press, context-menu event, release).
void openGridMenu(FrameOnForm& f)
{
    // In a Qt scroll area the cells are drawn and clicked on the viewport, so the grid coordinates
    // from cellCentre are mapped to it before the events are sent.
    QWidget* viewport = f.grid()->viewport();
    const QPoint at = viewport->mapFrom(f.grid(), f.cellCentre(1, 1));
    QTest::mousePress(viewport, Qt::RightButton, {}, at);
    // QTest's press on a widget does not raise a context-menu event by itself, so it is sent by
    // hand between press and release.
    QContextMenuEvent ev(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &ev);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
}

// Opens the grid's popup menu and closes it again.
void rightClickMenu(FrameOnForm& f)
{
    // Tests call this for the side effect of the popup, which refreshes the "显示" entries. A failed
    // QVERIFY here leaves just this helper; the failure is recorded and the calling test runs on.
    openGridMenu(f);
    QVERIFY(f.frame->PopupMenu1->builtMenu());
    f.frame->PopupMenu1->builtMenu()->close();
}

// Opens the grid's menu with a right click and clicks the entry at the end of path, each
// submenu opened in turn, as a user clicks through the menus.
void clickMenuPath(FrameOnForm& f, const QStringList& path)
{
    openGridMenu(f);
    QMenu* menu = f.frame->PopupMenu1->builtMenu();
    QVERIFY(menu);
    // The menu must be on screen before its entries are clicked, since the click position is taken
    // from the laid-out action geometry.
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    // For the path 显示, Amounts, Net the first two rounds open a submenu each and the third clicks
    // "Net". Texts are compared exactly, blanks included, which is what showMenuTitlesWithBlanks
    // relies on.
    for (qsizetype i = 0; i < path.size(); ++i) {
        QAction* entry = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == path[i])
                entry = a;
        QVERIFY2(entry, qPrintable(QStringLiteral("no entry \"%1\"").arg(path[i])));
        // The last segment is a leaf, so it is clicked with the mouse instead of being opened.
        if (i + 1 == path.size()) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
            break;
        }
        QVERIFY(entry->menu());
        // The entry is made active and its submenu popped up directly, so the walk does not depend
        // on hover delays.
        menu->setActiveAction(entry);
        menu = entry->menu();
        menu->popup(menu->parentWidget()->mapToGlobal(QPoint(0, 0)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
    }
    // By now menu may point at a submenu, so the top menu is asked for again; it is closed in case
    // the click left it open.
    if (QMenu* open = f.frame->PopupMenu1->builtMenu())
        open->close();
}

// Gives one "caption:tag:checked" text per direct child, such as "CODE:1:1" for a visible column
// at index 1. Deeper levels are not entered, so a title with "|" shows up here just as its first
// segment.
QStringList checkedColumnItems(TMenuItem* show)
{
    QStringList out;
    for (TMenuItem* item : show->items())
        out << QStringLiteral("%1:%2:%3").arg(item->caption()).arg(item->tag()).arg(item->checked() ? 1 : 0);
    return out;
}
} // namespace

// Each row gives the spec, the resolution and the starting alignment and checkbox state, then the
// expected width, title, alignment, checkbox, wrapping and index of column C. Values a spec does
// not touch are expected at their start: 64 wide at 96 ppi, "ORIG", index 2.
void TestListFrameColumns::applyColumnSpec_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<int>("ppi");
    QTest::addColumn<TAlignment>("startAlign");
    QTest::addColumn<bool>("startCheck");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("title");
    QTest::addColumn<TAlignment>("align");
    QTest::addColumn<bool>("check");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<int>("index");
    const auto L = TAlignment::taLeftJustify, R = TAlignment::taRightJustify, C = TAlignment::taCenter;
    const QString select = QStringLiteral("Width=30;Title=选择;Checkbox=true;Index=0");
    // Widths in a spec are meant for 96 ppi and scaled with the fraction cut off: 30 * 120 / 96 =
    // 37.5 gives 37 in the next row, and 30 * 144 / 96 gives 45 in the one after.
    QTest::newRow("select column 96") << select << 96 << L << false << 30 << "选择" << L << true << false << 0;
    QTest::newRow("select column 120") << select << 120 << L << false << 37 << "选择" << L << true << false << 0;
    QTest::newRow("select column 144") << select << 144 << L << false << 45 << "选择" << L << true << false << 0;
    QTest::newRow("width 60 at 120") << "Width=60" << 120 << L << false << 75 << "ORIG" << L << false << false << 2;
    QTest::newRow("title upper-cased") << "Title=Name" << 96 << L << false << 64 << "NAME" << L << false << false << 2;
    // The blank splits the text into "Title=My" and "Name"; the second piece has no "=" and is
    // ignored.
    QTest::newRow("blank ends the item") << "Title=My Name" << 96 << L << false << 64 << "MY" << L << false << false << 2;
    QTest::newRow("comma separates") << "Width=30,Title=X" << 96 << L << false << 30 << "X" << L << false << false << 2;
    // Once a semicolon occurs, commas belong to the value, so the title keeps "A,B". Without one,
    // as in the row before, the comma is the separator.
    QTest::newRow("semicolon wins") << "Title=A,B;Width=5" << 96 << L << false << 5 << "A,B" << L << false << false << 2;
    QTest::newRow("index without =") << "Width=30;Index" << 96 << L << false << 30 << "ORIG" << L << false << false << 2;
    // With three columns the valid targets are 0 to 2; 5 is ignored, not clamped to the last
    // place, and the same goes for -1 in the next row.
    QTest::newRow("index past the end") << "Index=5" << 96 << L << false << 64 << "ORIG" << L << false << false << 2;
    QTest::newRow("index negative") << "Index=-1" << 96 << L << false << 64 << "ORIG" << L << false << false << 2;
    QTest::newRow("index no number") << "Index=x" << 96 << L << false << 64 << "ORIG" << L << false << false << 2;
    QTest::newRow("index 1") << "Index=1" << 96 << L << false << 64 << "ORIG" << L << false << false << 1;
    QTest::newRow("index empty") << "Index=" << 96 << L << false << 64 << "ORIG" << L << false << false << 2;
    QTest::newRow("title empty") << "Title=" << 96 << L << false << 64 << "ORIG" << L << false << false << 2;
    // The alignment rows start from a value other than the one the spec names, so the change can
    // be seen; the "Centre" row starts at right and must stay there.
    QTest::newRow("align left") << "Align=left" << 96 << R << false << 64 << "ORIG" << L << false << false << 2;
    QTest::newRow("align Centre unknown") << "align=Centre" << 96 << R << false << 64 << "ORIG" << R << false << false << 2;
    QTest::newRow("align TopRight") << "Align=TopRight" << 96 << L << false << 64 << "ORIG" << R << false << false << 2;
    QTest::newRow("alignment center") << "Alignment=center" << 96 << L << false << 64 << "ORIG" << C << false << false << 2;
    QTest::newRow("width abc 96") << "Width=abc" << 96 << L << false << 64 << "ORIG" << L << false << false << 2;
    // 64 * 120 / 96 = 80, so a width that is no number still comes out at the scaled 64.
    QTest::newRow("width abc 120") << "Width=abc" << 120 << L << false << 80 << "ORIG" << L << false << false << 2;
    QTest::newRow("width +40") << "Width=+40" << 96 << L << false << 40 << "ORIG" << L << false << false << 2;
    // A negative number is a valid number, so it is not ignored like "abc" but raised to 0.
    QTest::newRow("width negative") << "Width=-50" << 96 << L << false << 0 << "ORIG" << L << false << false << 2;
    // 2000000000 * 144 / 96 is 3000000000, more than a signed 32-bit int holds; the result is
    // capped at 32767 and must not wrap to a negative width.
    QTest::newRow("width huge at 144") << "Width=2000000000" << 144 << L << false << 32767 << "ORIG" << L << false << false << 2;
    // Here the scaled value 1500000000 would fit into 32 bits but the product 1000000000 * 144
    // does not, so the multiplication itself has to be done in a wider type.
    QTest::newRow("width product past 32 bits") << "Width=1000000000" << 144 << L << false << 32767 << "ORIG" << L << false << false << 2;
    // The text does not fit a 32-bit integer and counts as no number at all, so the width stays 64
    // instead of reaching the cap.
    QTest::newRow("width beyond 32 bits") << "Width=99999999999" << 96 << L << false << 64 << "ORIG" << L << false << false << 2;
    // By the blank rule this falls into "Width" and "=40", and neither piece sets anything.
    QTest::newRow("key with a blank") << "Width =40" << 96 << L << false << 64 << "ORIG" << L << false << false << 2;
    // The quotes hold the item together across its blanks, and the value " 40 " is then trimmed to
    // 40.
    QTest::newRow("value trimmed") << "\"Width= 40 \"" << 96 << L << false << 40 << "ORIG" << L << false << false << 2;
    QTest::newRow("checkbox 1") << "Checkbox=1" << 96 << L << false << 64 << "ORIG" << L << true << false << 2;
    // Rows that expect the boxes to go away start with them switched on; otherwise an ignored spec
    // would pass as well.
    QTest::newRow("checkbox 0") << "Checkbox=0" << 96 << L << true << 64 << "ORIG" << L << false << false << 2;
    QTest::newRow("checkbox yes") << "Checkbox=yes" << 96 << L << true << 64 << "ORIG" << L << true << false << 2;
    QTest::newRow("checkboxs FALSE") << "CheckBoxs=FALSE" << 96 << L << true << 64 << "ORIG" << L << false << false << 2;
    QTest::newRow("wordwrap true") << "wordwrap=True" << 96 << L << false << 64 << "ORIG" << L << false << true << 2;
    // A number other than 0 counts as true, negative ones included.
    QTest::newRow("wordwrap -3") << "WordWrap=-3" << 96 << L << false << 64 << "ORIG" << L << false << true << 2;
    QTest::newRow("wordwrap no") << "WordWrap=no" << 96 << L << false << 64 << "ORIG" << L << false << false << 2;
    // Items are applied from left to right, so the second Title and the second Width overwrite the
    // first ones.
    QTest::newRow("later wins") << "Title=one;Title=two;Width=10;Width=20" << 96 << L << false << 20 << "TWO" << L << false << false << 2;
    QTest::newRow("unknown key") << "Colour=red;Visible=0" << 96 << L << false << 64 << "ORIG" << L << false << false << 2;
    // Unicode upper-casing would turn "ß" into "SS" and "ı" into "I"; the title must keep both,
    // and so keep its length.
    QTest::newRow("only ASCII letters change") << "Title=straße中ı" << 96 << L << false << 64 << "STRAßE中ı" << L << false << false << 2;
    QTest::newRow("no equals") << "Width" << 96 << L << false << 64 << "ORIG" << L << false << false << 2;
}

void TestListFrameColumns::applyColumnSpec()
{
    QFETCH(QString, spec);
    QFETCH(int, ppi);
    QFETCH(TAlignment, startAlign);
    QFETCH(bool, startCheck);
    // The override comes before SpecGrid is built, so the frame, its grid and the spec all work at
    // the row's resolution.
    Screen::setPixelsPerInchOverride(ppi);
    SpecGrid g;
    g.column->setAlignment(startAlign);
    g.column->setCheckboxes(startCheck);
    g.frame.ApplyColumnSpec(g.column, spec);
    QTEST(g.column->width(), "width");
    QTEST(g.column->title().caption(), "title");
    QTEST(g.column->alignment(), "align");
    QTEST(g.column->checkboxes(), "check");
    QTEST(g.column->wordWrap(), "wrap");
    QTEST(g.column->index(), "index");
    QCOMPARE(g.column->title().alignment(), TAlignment::taLeftJustify); // cells, not the title
    // An Index item moves the column within the set; a spec neither adds a column nor removes one.
    QCOMPARE(g.frame.DBGridEh1->columns()->count(), 3);
}

void TestListFrameColumns::nullColumnOrEmptySpecChangeNothing()
{
    SpecGrid g;
    g.frame.ApplyColumnSpec(nullptr, QStringLiteral("Width=1"));
    g.frame.ApplyColumnSpec(g.column, QString());
    QCOMPARE(g.column->width(), 64);
    QCOMPARE(g.column->title().caption(), QStringLiteral("ORIG"));
}

void TestListFrameColumns::autoWidthFitsTitleAndRowsInView()
{
    FrameOnForm f(5);
    // With five rows, store[4] is the last one. RefreshData then has to run, because the change is
    // made in the store behind the dataset.
    f.store[4].name = QStringLiteral("a much longer name than all the others");
    f.frame->RefreshData(Variant());
    TColumnEh* name = f.frame->FindGridColumn(QStringLiteral("NAME"), false);
    // Starting far too narrow makes sure that the width checked below comes from the fitting and
    // not from the column's earlier width.
    name->setWidth(10);
    f.frame->ApplyColumnSpec(name, QStringLiteral("AutoWidth=true"));
    QVERIFY(name->autoFitColWidth());
    const QFontMetrics metrics(f.grid()->cellFont());
    // The bound is the bare text width, with "at least" because a cell may add margins around the
    // text.
    QVERIFY(name->width() >= metrics.horizontalAdvance(f.store[4].name));
    // A short title and short values give a narrower column than the long row.
    TColumnEh* code = f.frame->FindGridColumn(QStringLiteral("CODE"), false);
    f.frame->ApplyColumnSpec(code, QStringLiteral("AutoWidth=1"));
    QVERIFY(code->width() < name->width());
    QVERIFY(code->width() >= QFontMetrics(f.grid()->titleFont()).horizontalAdvance(QStringLiteral("CODE")));
}

void TestListFrameColumns::findGridColumn()
{
    SpecGrid g;
    // Makes a fourth column at index 3, so the column created further down must land at index 4.
    TColumnEh* sel = g.frame.DBGridEh1->columns()->add();
    sel->setFieldName(QStringLiteral("_Select"));
    QCOMPARE(g.frame.FindGridColumn(QStringLiteral("_select"), false), sel);
    // Asking for creation does not add a duplicate: the existing column B is returned, and the
    // count stays at 4.
    QCOMPARE(g.frame.FindGridColumn(QStringLiteral("b"), true), g.frame.DBGridEh1->columns()->items(1));
    QCOMPARE(g.frame.FindGridColumn(QStringLiteral("MISSING"), false), nullptr);
    QCOMPARE(g.frame.DBGridEh1->columns()->count(), 4);
    TColumnEh* made = g.frame.FindGridColumn(QStringLiteral("NEW"), true);
    QVERIFY(made);
    QCOMPARE(made->index(), 4);
    QCOMPARE(made->fieldName(), QStringLiteral("NEW"));
    // A column made by the lookup gets a centred title, unlike the columns added by hand in
    // SpecGrid, whose titles are left-justified.
    QCOMPARE(made->title().alignment(), TAlignment::taCenter);
    // Only ASCII letters fold: a field "ı" (dotless i) is not "I".
    QCOMPARE(g.frame.FindGridColumn(QStringLiteral("ı"), false), nullptr);
    g.frame.DBGridEh1->columns()->add()->setFieldName(QStringLiteral("I"));
    // Now that a field "I" exists, a lookup that upper-cased by Unicode rules would find it for
    // "ı".
    QCOMPARE(g.frame.FindGridColumn(QStringLiteral("ı"), false), nullptr);
}

void TestListFrameColumns::menuItemByPath()
{
    TPopupMenu menu;
    // A missing menu and a path of blanks give null even with creation asked for, so callers must
    // check the result.
    QCOMPARE(GetMenuItemByPath(nullptr, QStringLiteral("a"), true, TNotifyEvent()), nullptr);
    QCOMPARE(GetMenuItemByPath(&menu, QStringLiteral("  "), true, TNotifyEvent()), nullptr);
    int clicks = 0;
    const TNotifyEvent click = TNotifyEvent::fromFunction([&](QObject*) { ++clicks; });
    // One call creates the three levels. The outer blanks go, so the captions are "显示", "Sub" and
    // "Leaf"; the handler is attached to the last one.
    TMenuItem* deep = GetMenuItemByPath(&menu, QStringLiteral(" 显示|Sub|Leaf "), true, click);
    QVERIFY(deep);
    QCOMPARE(deep->caption(), QStringLiteral("Leaf")); // the path is trimmed, not its segments
    QVERIFY(GetMenuItemByPath(&menu, QStringLiteral("显示|Sub |Leaf"), false, click) == nullptr);
    QCOMPARE(menu.items()->count(), 1);
    QCOMPARE(deep->parentItem()->caption(), QStringLiteral("Sub"));
    // The QObject parent of a nested item is the popup menu and not the item above it; parentItem
    // gives the menu structure, parent the ownership.
    QCOMPARE(deep->parent(), &menu);
    // Found again ignoring case and "&" marks, on both sides.
    menu.items()->item(0)->item(0)->setCaption(QStringLiteral("&Sub"));
    QCOMPARE(GetMenuItemByPath(&menu, QStringLiteral("显示|s&UB|leaf"), false, click), deep);
    deep->click();
    QCOMPARE(clicks, 1);
    // An empty handler removes the click handler.
    QCOMPARE(GetMenuItemByPath(&menu, QStringLiteral("显示|sub|LEAF"), false, TNotifyEvent()), deep);
    deep->click();
    QCOMPARE(clicks, 1);
    // Missing without creation, empty segments.
    QCOMPARE(GetMenuItemByPath(&menu, QStringLiteral("显示|Other"), false, click), nullptr);
    // A path with an empty segment is refused as a whole before anything is created, as the
    // unchanged child count at the end confirms.
    QCOMPARE(GetMenuItemByPath(&menu, QStringLiteral("显示|"), true, click), nullptr);
    QCOMPARE(GetMenuItemByPath(&menu, QStringLiteral("显示||Leaf"), true, click), nullptr);
    QCOMPARE(menu.items()->item(0)->count(), 1);
}

void TestListFrameColumns::showMenuItemsFollowColumns()
{
    FrameOnForm f(3);
    f.frame->setColVisibility(true);
    TPopupMenu* menu = f.frame->PopupMenu1;
    // Counted after switching on and before the first popup. The separator then lands at this
    // index and "显示" right behind it, so the items arrive with the popup and not with the switch.
    const int before = menu->items()->count();
    rightClickMenu(f);
    TMenuItem* show = showItem(menu);
    QVERIFY(show);
    QCOMPARE(menu->items()->indexOf(show), before + 1);
    QCOMPARE(menu->items()->item(before)->caption(), QStringLiteral("-"));
    // The tag is the column's index in the grid, which the click handler later uses to find the
    // column.
    QCOMPARE(checkedColumnItems(show), (QStringList {"ID:0:1", "CODE:1:1", "NAME:2:1", "AMT:3:1"}));

    // Refreshed at every popup: moved, hidden, renamed columns (the old caption's item stays,
    // as it was); a title with "|" goes deeper;
    // two columns with one title share an item that follows the later one.
    f.grid()->columns()->move(3, 0);
    f.frame->FindGridColumn(QStringLiteral("CODE"), false)->setVisible(false);
    f.frame->FindGridColumn(QStringLiteral("NAME"), false)->title().setCaption(QStringLiteral("Names|Short"));
    // After the move the order is AMT, ID, CODE, NAME, and this hidden column is added at index 4
    // with the same title as ID.
    TColumnEh* twin = f.grid()->columns()->add();
    twin->setFieldName(QStringLiteral("ID"));
    twin->setVisible(false);
    rightClickMenu(f);
    QCOMPARE(menu->items()->count(), before + 2); // no second separator, no second "显示"
    // ID shows the later twin, so 4 and unchecked. NAME keeps its old 2 and its tick because no
    // column has that title any more, and Names is a mere parent with tag 0.
    QCOMPARE(checkedColumnItems(show), (QStringList {"ID:4:0", "CODE:2:0", "NAME:2:1", "AMT:0:1", "Names:0:0"}));
    TMenuItem* shortItem = GetMenuItemByPath(menu, QStringLiteral("显示|Names|Short"), false, TNotifyEvent());
    QVERIFY(shortItem);
    QCOMPARE(shortItem->tag(), 3);
    QVERIFY(shortItem->checked());
}

void TestListFrameColumns::showMenuClickHidesAndShows()
{
    FrameOnForm f(3);
    f.frame->setColVisibility(true);
    rightClickMenu(f);
    TPopupMenu* menu = f.frame->PopupMenu1;
    // Binds the frame's click method at each lookup; with an empty event the lookup would strip
    // the handler and the clicks below would do nothing.
    auto item = [&](const char* caption) {
        return GetMenuItemByPath(menu, QStringLiteral("显示|") + QString::fromLatin1(caption), false,
                                 TNotifyEvent::bind(f.frame, &TBaseListFrame::ColumnMenuItemClick));
    };
    TColumnEh* code = f.frame->FindGridColumn(QStringLiteral("CODE"), false);
    item("CODE")->click();
    QVERIFY(!code->visible());
    QVERIFY(item("CODE")->checked()); // the mark follows at the next popup
    QVERIFY(!QWidget::mouseGrabber()); // the capture is given back
    rightClickMenu(f);
    QVERIFY(!item("CODE")->checked());
    // The same item toggles both ways, depending on the column's state at the time of the click.
    item("CODE")->click();
    QVERIFY(code->visible());

    // The last visible column cannot be hidden.
    for (const char* name : {"ID", "CODE", "NAME"})
        f.frame->FindGridColumn(QString::fromLatin1(name), false)->setVisible(false);
    rightClickMenu(f);
    // AMT is the one column still visible, so this click must be ignored; otherwise the grid would
    // have no cell left to open the menu from.
    item("AMT")->click();
    QVERIFY(f.frame->FindGridColumn(QStringLiteral("AMT"), false)->visible());

    // An item whose column has gone from its place toggles nothing.
    for (const char* name : {"ID", "CODE", "NAME"})
        f.frame->FindGridColumn(QString::fromLatin1(name), false)->setVisible(true);
    rightClickMenu(f);
    TMenuItem* codeItem = item("CODE");
    // Deleting the column takes it out of the grid, and code must not be used afterwards. The item
    // still carries tag 1, so its tag alone would lead to NAME; the handler must also notice that
    // the title no longer fits.
    delete code; // NAME now stands at CODE's tag
    codeItem->click();
    QVERIFY(f.frame->FindGridColumn(QStringLiteral("NAME"), false)->visible());

    // A tag beyond the columns, a negative tag, or a popup for another control: nothing.
    codeItem->setTag(99);
    codeItem->click();
    TMenuItem* nameItem = item("NAME");
    nameItem->setTag(-1);
    nameItem->click();
    QVERIFY(f.frame->FindGridColumn(QStringLiteral("NAME"), false)->visible());
    // Another popup gives the NAME item its proper tag again, so the foreign popup component set
    // next is the sole reason for the click to fail.
    rightClickMenu(f);
    menu->setPopupComponent(f.frame);
    item("NAME")->click();
    QVERIFY(f.frame->FindGridColumn(QStringLiteral("NAME"), false)->visible());
}

// A title's outer blanks leave the menu path, which is trimmed as a whole; inner ones stay.
// Each item still hides and shows its own column.
void TestListFrameColumns::showMenuTitlesWithBlanks()
{
    FrameOnForm f(3);
    f.frame->setColVisibility(true);
    // Pairs each title with the captions to click. "显示|Code " loses its final blank by the trim,
    // while "显示| Lead\t" loses the tab but keeps the blank before "Lead", which lies inside the
    // path.
    const struct {
        const char* field;
        const char* title;
        QStringList path;
    } columns[] = {
        {"CODE", "Code ", {"显示", "Code"}},
        {"NAME", "Amounts|Net ", {"显示", "Amounts", "Net"}},
        {"AMT", " Lead\t", {"显示", " Lead"}},
        {"ID", "Gross |Sum", {"显示", "Gross ", "Sum"}},
    };
    for (const auto& c : columns)
        f.frame->FindGridColumn(QString::fromLatin1(c.field), false)->title().setCaption(QString::fromLatin1(c.title));
    for (const auto& c : columns) {
        TColumnEh* column = f.frame->FindGridColumn(QString::fromLatin1(c.field), false);
        // The first walk hides the column and the second shows it again, so each round ends with
        // the four columns visible and the rule about the last visible column never interferes.
        clickMenuPath(f, c.path);
        QVERIFY2(!column->visible(), c.title);
        clickMenuPath(f, c.path);
        QVERIFY2(column->visible(), c.title);
    }
}

void TestListFrameColumns::showMenuSwitchedOff()
{
    FrameOnForm f(3);
    TPopupMenu* menu = f.frame->PopupMenu1;
    f.frame->setColVisibility(true);
    rightClickMenu(f);
    TMenuItem* show = showItem(menu);
    // The separator stands directly before "显示"; it has to disappear and return together with it,
    // or a stray line would remain at the end of the menu.
    TMenuItem* line = menu->items()->item(menu->items()->indexOf(show) - 1);
    f.frame->setColVisibility(false);
    QVERIFY(!show->visible());
    QVERIFY(!line->visible());
    QVERIFY(!menu->OnPopup.assigned());
    // A popup after switching off must not bring the entry back.
    rightClickMenu(f);
    QVERIFY(!show->visible());
    f.frame->setColVisibility(true);
    rightClickMenu(f);
    QVERIFY(show->visible());
    QVERIFY(line->visible());
    // The hidden item is reused and not built anew, so pointers taken earlier remain valid.
    QCOMPARE(showItem(menu), show);

    // While title sorting is on, the frame's handler stays and only forwards.
    f.frame->setSortEnabled(true);
    f.frame->setColVisibility(false);
    // Sorting and the column menu share this one popup handler, so switching one of them off must
    // not unhook it while the other still needs it.
    QVERIFY(menu->OnPopup == TNotifyEvent::bind(f.frame, &TBaseListFrame::ColumnMenuPopup));
    rightClickMenu(f);
    QVERIFY(!show->visible());
}

void TestListFrameColumns::oldPopupHandlerChained()
{
    FrameOnForm f(3);
    TPopupMenu* menu = f.frame->PopupMenu1;
    QStringList calls;
    const TNotifyEvent owners = TNotifyEvent::fromFunction([&](QObject* sender) {
        calls << (sender == menu ? QStringLiteral("menu") : QStringLiteral("other"));
    });
    // Installed before the switch, so the frame finds it in place, keeps it and calls it from its
    // own handler.
    menu->OnPopup = owners;
    f.frame->setColVisibility(true);
    rightClickMenu(f);
    // One call, with the menu as sender: the chained handler sees the same sender as without the
    // frame in between.
    QCOMPARE(calls, QStringList {"menu"});
    QVERIFY(showItem(menu));
    f.frame->setColVisibility(false);
    // Switching off puts the saved handler back, comparing equal to the one installed at the
    // start.
    QVERIFY(menu->OnPopup == owners);

    // A handler the owner installs later is not overwritten when the menu is switched off.
    f.frame->setColVisibility(true);
    const TNotifyEvent later = TNotifyEvent::fromFunction([&](QObject*) { calls << QStringLiteral("later"); });
    menu->OnPopup = later;
    // The frame may restore the saved handler just while OnPopup is still its own; here it is not,
    // so the later handler stays.
    f.frame->setColVisibility(false);
    QVERIFY(menu->OnPopup == later);
}

// Supplies main with a QApplication, which the widgets need. The moc include after it is required
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestListFrameColumns)
#include "tst_ListFrameColumns.moc"
