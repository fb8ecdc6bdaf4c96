/*
 * Tests the list frame in two ways: by reading the state of a newly built frame and its
 * components, and by painting its grid and examining the pixels. The state tests build a bare
 * frame, change one setting and check what follows in actions, menu and grid. The paint tests fill
 * a PaintFixture, add columns, render the grid to an image and measure the ink inside a cell's
 * rectangle. Columns and options must be set before render(), since the image is a snapshot. The
 * resolution is fixed around each test so that pixel sizes can be compared exactly.
 */
#include "ListFrameTestData.h"

#include "kxExportToSun/listframe/Base_ListFrame.h"
#include "platform/components/Component.h"
#include "platform/components/TAction.h"
#include "platform/components/TActionList.h"
#include "platform/components/TImageList.h"
#include "platform/components/TMenuItem.h"
#include "platform/components/TPopupMenu.h"
#include "platform/data/TDataSource.h"
#include "platform/widgets/Screen.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QtTest>

using namespace kx;

namespace {

// Extent of the pixels in a region that differ clearly from the background.
struct InkBox {
    // The extents start inverted, so the first ink pixel sets all four, and left stays greater
    // than right, which empty() tests, as long as no ink is found.
    int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
    int rows = 0; // rows of the region holding ink
    bool empty() const { return left > right; }
};

// Adds up the differences of the three channels, at most 765. The limit ignores pale tints and
// faint smoothing at glyph edges: grey 240 on white differs by 45 and is no ink, while grey 200
// differs by 165 and is.
bool isInk(QRgb px, QRgb background)
{
    return std::abs(qRed(px) - qRed(background)) + std::abs(qGreen(px) - qGreen(background))
               + std::abs(qBlue(px) - qBlue(background))
           > 150;
}

// Scans the region pixel by pixel and widens the box at each ink pixel. The right() and bottom()
// of a QRect are inclusive, hence the <= in both loops. The region must lie within the image.
InkBox inkIn(const QImage& image, const QRect& region, QRgb background)
{
    InkBox box;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        bool rowInk = false;
        for (int x = region.left(); x <= region.right(); ++x) {
            if (!isInk(image.pixel(x, y), background))
                continue;
            rowInk = true;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
        // The bool counts as 0 or 1, so a row adds one however many ink pixels it holds.
        box.rows += rowInk;
    }
    return box;
}

// Number of separate bands of rows holding ink (lines of text).
int inkBands(const QImage& image, const QRect& region, QRgb background)
{
    int bands = 0;
    bool inBand = false;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        bool rowInk = false;
        for (int x = region.left(); x <= region.right() && !rowInk; ++x)
            rowInk = isInk(image.pixel(x, y), background);
        // A band is counted only on the step from a blank row to an inked one. Ink in rows 3 to 9
        // and 14 to 20 gives 2; lines of text with no blank row between them would count as one.
        if (rowInk && !inBand)
            ++bands;
        inBand = rowInk;
    }
    return bands;
}

// A frame showing a list whose NAME texts are given, in a window of its own.
struct PaintFixture {
    explicit PaintFixture(const QStringList& names)
    {
        // IDs run from 1 in the order of the names, so a record's ID equals the record number that
        // cell() takes.
        std::vector<TestRow> rows;
        int id = 1;
        for (const QString& n : names)
            rows.push_back({id++, QStringLiteral("C"), n, Decimal(0, 2)});
        dataSet.setRecordset(makeRecordset(rows));
        frame.dsData->setDataSet(&dataSet);
        frame.resize(500, 300);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
    }
    TColumnEh* addColumn(const QString& field, int width)
    {
        TColumnEh* c = frame.DBGridEh1->columns()->add();
        c->setFieldName(field);
        c->setWidth(width);
        return c;
    }
    // The image covers the viewport, the same coordinates cellRect() uses, so cell rectangles can
    // index its pixels without conversion.
    QImage render() { return frame.DBGridEh1->viewport()->grab().toImage(); }
    // The column's index is asked for at each call, so a test can keep the column pointer and add
    // further columns.
    QRect cell(int recNo, TColumnEh* c) const { return frame.DBGridEh1->cellRect(recNo, c->index()); }

    // Declared before the frame and so destroyed after it: the frame's data source never outlives
    // the dataset it is bound to.
    TADODataSet dataSet;
    TBaseListFrame frame;
};

const QRgb kWhite = qRgb(255, 255, 255);

} // namespace

class TestBaseListFrame : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row, so a row is 18 pixels high
    // unless a test overrides the resolution itself.
    void init() { Screen::setPixelsPerInchOverride(96); }
    // Runs after a failed test too, so an override such as 144 does not reach the next one.
    void cleanup() { Screen::setPixelsPerInchOverride(0); }

    void componentsByName();
    void actionsTable_data();
    void actionsTable();
    void actionListOrder();
    void hintsFromCaptions();
    void popupMenuItems();
    void imageList();
    void gridSettings();
    void propertyDefaults();
    void rowHeightFollowsResolution_data();
    void rowHeightFollowsResolution();
    void findEnabledFollowsHandler();
    void multiSelectKeepsList();
    void openNodeHandlerShowsOpen();
    void verifySettingsShowReviewActions();
    void checkBoxRectangle_data();
    void checkBoxRectangle();
    void paintsCheckBoxCentred();
    void refusedCheckBoxIsGreyAndEmpty();
    void rightAlignedSingleLine();
    void wordWrapStartsAtTopAndBreaks();
    void ampersandDrawnAsItself();
    void data3DShrinksCell();
    void figureTooWideShowsHashes();
};

void TestBaseListFrame::componentsByName()
{
    TBaseListFrame frame;
    // The lookup goes by type and name, and the result must be the very object the frame's member
    // points to.
    QCOMPARE(findComponent<TDataSource>(&frame, QStringLiteral("dsData")), frame.dsData);
    QCOMPARE(findComponent<TPopupMenu>(&frame, QStringLiteral("PopupMenu1")), frame.PopupMenu1);
    QCOMPARE(findComponent<TActionList>(&frame, QStringLiteral("ActionList1")), frame.ActionList1);
    QCOMPARE(findComponent<TDBGridEh>(&frame, QStringLiteral("DBGridEh1")), frame.DBGridEh1);
    QCOMPARE(findComponent<TImageList>(&frame, QStringLiteral("ImageList")), frame.ImageList);
    QCOMPARE(findComponent<TMenuItem>(&frame, QStringLiteral("Nac_Sep2")), frame.Nac_Sep2);
    QCOMPARE(frame.dsData->dataSet(), nullptr);
    // Read before the resize below, so this is the size the frame gives itself.
    QCOMPARE(frame.size(), QSize(557, 343));
    QVERIFY(frame.showHint());
    // The grid fills the frame.
    frame.resize(300, 200);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QCOMPARE(frame.DBGridEh1->geometry(), frame.rect());
}

void TestBaseListFrame::actionsTable_data()
{
    // Each row below must stream its values in the order of these columns and with exactly these
    // types.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("image");
    QTest::addColumn<QKeySequence>("shortCut");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("enabled"); // -1: not fixed at construction
    QTest::addColumn<bool>("selectUpdate");
    QTest::newRow("acAdd") << "acAdd"
                           << "新建" << 2 << QKeySequence(Qt::Key_Insert) << true << 1 << false;
    QTest::newRow("acOpen") << "acOpen"
                            << "查看" << 19 << QKeySequence(Qt::Key_Return) << false << -1 << true;
    QTest::newRow("acEdit") << "acEdit"
                            << "编辑" << 3 << QKeySequence() << true << -1 << true;
    QTest::newRow("acDel") << "acDel"
                           << "删除" << 4 << QKeySequence(Qt::Key_Delete) << true << -1 << true;
    QTest::newRow("acUndo") << "acUndo"
                            << "撤销" << 6 << QKeySequence() << false << 0 << false;
    QTest::newRow("acVerify") << "acVerify"
                              << "复核" << 25 << QKeySequence() << false << 0 << false;
    QTest::newRow("acUnVerify") << "acUnVerify"
                                << "取消复核" << 29 << QKeySequence() << false << 0 << false;
    QTest::newRow("acRefresh") << "acRefresh"
                               << "刷新" << 11 << QKeySequence(Qt::Key_F5) << true << 1 << false;
    QTest::newRow("acFind") << "acFind"
                            << "查找" << 21 << QKeySequence(Qt::CTRL | Qt::Key_F) << true << -1 << false;
    QTest::newRow("acClose") << "acClose"
                             << "关闭" << 12 << QKeySequence() << true << 1 << false;
    QTest::newRow("acFindNext") << "acFindNext"
                                << "查找下一个" << 21 << QKeySequence(Qt::Key_F3) << true << -1 << false;
}

void TestBaseListFrame::actionsTable()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, image);
    QFETCH(QKeySequence, shortCut);
    QFETCH(bool, visible);
    QFETCH(int, enabled);
    QFETCH(bool, selectUpdate);
    TBaseListFrame frame;
    auto* action = findComponent<TAction>(&frame, name);
    QVERIFY(action);
    QCOMPARE(action->caption(), caption);
    QCOMPARE(action->imageIndex(), image);
    QCOMPARE(action->shortCut(), shortCut);
    QCOMPARE(action->visible(), visible);
    // Rows with -1 skip this check, because those actions' enabled state depends on their update
    // handlers.
    if (enabled >= 0)
        QCOMPARE(action->enabled(), enabled == 1);
    QVERIFY(action->OnExecute.assigned());
    // Compares in both directions: rows with false also prove that the action is not bound to the
    // selection handler.
    QCOMPARE(action->OnUpdate.isBoundTo(&frame, &TBaseListFrame::acSelectUpdate), selectUpdate);
    QCOMPARE(action->actionList(), frame.ActionList1);
}

void TestBaseListFrame::actionListOrder()
{
    TBaseListFrame frame;
    const QList<TAction*> expected {frame.acAdd, frame.acOpen, frame.acEdit, frame.acDel,
                                    frame.acUndo, frame.acVerify, frame.acUnVerify,
                                    frame.acRefresh, frame.acFind, frame.acClose, frame.acFindNext};
    // Lists compare element by element, so a changed order fails as a missing action does.
    QCOMPARE(frame.ActionList1->actions(), expected);
    QCOMPARE(frame.ActionList1->images(), frame.ImageList);
    QVERIFY(frame.acFind->OnUpdate.isBoundTo(&frame, &TBaseListFrame::acFindUpdate));
    QVERIFY(frame.acFind->OnExecute.isBoundTo(&frame, &TBaseListFrame::acFindExecute));
    QVERIFY(frame.acFindNext->OnUpdate.isBoundTo(&frame, &TBaseListFrame::acFindNextUpdate));
    QVERIFY(frame.acFindNext->OnExecute.isBoundTo(&frame, &TBaseListFrame::acFindNextExecute));
}

void TestBaseListFrame::hintsFromCaptions()
{
    TBaseListFrame frame;
    QCOMPARE(frame.acAdd->hint(), QStringLiteral("新建"));
    for (TAction* a : frame.ActionList1->actions())
        QCOMPARE(a->hint(), a->caption());

    // The rule itself: an empty caption leaves an empty hint, a hint of its own stays.
    QObject owner;
    // The actions are children of owner, which is how hintsFromCaptions() can reach them and why
    // they need no delete.
    auto* plain = new TAction(&owner);
    plain->setCaption(QStringLiteral("导出"));
    auto* blank = new TAction(&owner);
    auto* own = new TAction(&owner);
    own->setCaption(QStringLiteral("导出"));
    own->setHint(QStringLiteral("导出到Excel"));
    // The qualifier is needed: inside this class the plain name would find the test function of
    // the same name.
    kx::hintsFromCaptions(&owner);
    QCOMPARE(plain->hint(), QStringLiteral("导出"));
    QCOMPARE(blank->hint(), QString());
    QCOMPARE(own->hint(), QStringLiteral("导出到Excel"));
}

void TestBaseListFrame::popupMenuItems()
{
    TBaseListFrame frame;
    const QList<TMenuItem*> expected {frame.NacOpen, frame.NacVerify, frame.NacUnVerify,
                                      frame.Nac_Sep1, frame.NacAdd, frame.NacEdit, frame.NacDel,
                                      frame.NacUndo, frame.Nac_Sep2, frame.NacRefresh,
                                      frame.NacFind, frame.NacFindNext};
    QCOMPARE(frame.PopupMenu1->items()->items(), expected);
    QCOMPARE(frame.PopupMenu1->images(), frame.ImageList);
    QVERIFY(frame.Nac_Sep1->isLine());
    // The three items above this separator belong to actions that start hidden, so a visible line
    // would head the menu. The test of the open handler shows it appearing together with acOpen.
    QVERIFY(!frame.Nac_Sep1->visible());
    QVERIFY(frame.Nac_Sep2->isLine());
    QVERIFY(frame.Nac_Sep2->visible());
    QCOMPARE(frame.PopupMenu1->items()->defaultItem(), frame.NacEdit);
    QCOMPARE(frame.NacAdd->action(), frame.acAdd);
    QCOMPARE(frame.NacOpen->action(), frame.acOpen);
    QCOMPARE(frame.NacFind->action(), frame.acFind);
    QCOMPARE(frame.NacFindNext->action(), frame.acFindNext);
    QCOMPARE(frame.NacUnVerify->action(), frame.acUnVerify);
    QCOMPARE(frame.NacVerify->caption(), QStringLiteral("复核"));
    QVERIFY(!frame.NacOpen->visible()); // mirrors its hidden action
    // The item has no image set here; 11 is the index of acRefresh in the actions table.
    QCOMPARE(frame.NacRefresh->imageIndex(), 11);
    for (TMenuItem* item : frame.PopupMenu1->items()->items())
        QVERIFY(item->action() != frame.acClose);
    QCOMPARE(frame.DBGridEh1->popupMenu(), frame.PopupMenu1);
}

void TestBaseListFrame::imageList()
{
    TBaseListFrame frame;
    // The actions table uses indexes up to 29, so 30 images are the least that covers it.
    QCOMPARE(frame.ImageList->count(), 30);
    QCOMPARE(frame.ImageList->imageSize(), QSize(16, 16));
    for (int i = 0; i < 30; ++i) {
        const QImage img = frame.ImageList->pixmap(i).toImage();
        QCOMPARE(img.size(), QSize(16, 16));
        QCOMPARE(qAlpha(img.pixel(0, 0)), 0); // transparent background
        // Both loops stop at the first fully opaque pixel; an image with only transparent or
        // half-transparent pixels counts as empty.
        bool drawn = false;
        for (int y = 0; y < 16 && !drawn; ++y)
            for (int x = 0; x < 16 && !drawn; ++x)
                drawn = qAlpha(img.pixel(x, y)) == 255;
        QVERIFY2(drawn, qPrintable(QStringLiteral("image %1 is empty").arg(i)));
    }
}

void TestBaseListFrame::gridSettings()
{
    TBaseListFrame frame;
    TDBGridEh* g = frame.DBGridEh1;
    QCOMPARE(g->dataSource(), frame.dsData);
    QVERIFY(g->readOnly());
    // The whole set is compared, so an additional option fails the test as well as a missing one.
    QCOMPARE(g->options(), TDBGridOptions(dgTitles | dgIndicator | dgColumnResize | dgColLines
                                          | dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit));
    QCOMPARE(g->optionsEh(), TDBGridEhOptions(dghFixed3D | dghHighlightFocus | dghClearSelection
                                              | dghRowHighlight));
    QCOMPARE(g->titleFont().family(), QStringLiteral("MS Sans Serif"));
    // Height and point size describe one font: 8 points at 96 pixels per inch are 8 * 96 / 72 =
    // 10.67, rounded to 11. The minus sign marks a character height without internal leading.
    QCOMPARE(g->titleFont().height(), -11);
    QCOMPARE(g->titleFont().pointSize(), 8);
    QCOMPARE(g->footerFont().height(), -11);
    QVERIFY(g->OnDblClick.isBoundTo(&frame, &TBaseListFrame::GridListDblClick));
    QVERIFY(g->OnKeyDown.isBoundTo(&frame, &TBaseListFrame::DBGridEh1KeyDown));
    QVERIFY(g->OnGetCellParams.isBoundTo(&frame, &TBaseListFrame::DBGridEh1GetCellParams));
    QVERIFY(g->OnDrawColumnCell.isBoundTo(&frame, &TBaseListFrame::GridDrawColumnCell));
}

void TestBaseListFrame::propertyDefaults()
{
    TBaseListFrame frame;
    QCOMPARE(frame.ID(), QString());
    QVERIFY(!frame.sortEnabled());
    QVERIFY(frame.findEnabled());
    QVERIFY(!frame.colVisibility());
    QVERIFY(!frame.multiSelect());
    QCOMPARE(frame.selectList(), nullptr);
    QVERIFY(!frame.multiSelectEx());
    QVERIFY(!frame.onCanSelect());
    QVERIFY(!frame.multiSelectAction());
    QCOMPARE(frame.lookField(), QString());
    QCOMPARE(frame.keyFields().count(), 0);
    QCOMPARE(frame.keyFields().delimiter(), ',');
    QVERIFY(!frame.keysFromRecordset());
    QCOMPARE(frame.anchorRecNo(), -1);
    QVERIFY(!frame.onRefresh());
    QVERIFY(!frame.onAddNode());
    QVERIFY(!frame.onEditNode());
    QVERIFY(!frame.onDelNode());
    QVERIFY(!frame.onOpenNode());
    QVERIFY(!frame.verifyEnabled());
    // Undo is in the modes although verifying is off, so switching verifying on alone already
    // shows acUndo.
    QCOMPARE(frame.verifyModes(), TVerifyModes {TVerifyMode::vmUndo});
    QVERIFY(!frame.onVerifyNode());
    QVERIFY(!frame.onUndoNode());
    QVERIFY(!frame.onUnVerifyNode());
    // Sorting on makes titles buttons by the grid's column default.
    QVERIFY(!frame.DBGridEh1->columnDefValues().title.titleButton);
    frame.setSortEnabled(true);
    QVERIFY(frame.sortEnabled());
    QVERIFY(frame.DBGridEh1->columnDefValues().title.titleButton);
    // Switching back matters too: the column default has to follow the property both ways.
    frame.setSortEnabled(false);
    QVERIFY(!frame.DBGridEh1->columnDefValues().title.titleButton);
    frame.setID(QStringLiteral("vouchers"));
    QCOMPARE(frame.ID(), QStringLiteral("vouchers"));
}

void TestBaseListFrame::rowHeightFollowsResolution_data()
{
    QTest::addColumn<int>("ppi");
    QTest::addColumn<int>("height");
    // The heights agree with 18 * ppi / 96 with the fraction dropped: 120 gives 22.5 and so 22,
    // 144 gives exactly 27.
    QTest::newRow("96") << 96 << 18;
    QTest::newRow("120") << 120 << 22;
    QTest::newRow("144") << 144 << 27;
    QTest::newRow("100") << 100 << 18; // 18.75 truncates
}

void TestBaseListFrame::rowHeightFollowsResolution()
{
    QFETCH(int, ppi);
    QFETCH(int, height);
    // Replaces the 96 set by init() before the frame exists, so the height checked is the one
    // taken at construction.
    Screen::setPixelsPerInchOverride(ppi);
    TBaseListFrame frame;
    QCOMPARE(frame.DBGridEh1->dataRowHeight(), height);
    // A header section holds the row and the line beneath it, so it is larger than the data height
    // by the line width.
    QCOMPARE(frame.DBGridEh1->verticalHeader()->defaultSectionSize(),
             height + frame.DBGridEh1->rowLineWidth());
}

void TestBaseListFrame::findEnabledFollowsHandler()
{
    TBaseListFrame frame;
    frame.setFindEnabled(false);
    QVERIFY(!frame.findEnabled());
    // Disabling takes the handler away but leaves the action on show, so the binding and not
    // visibility tells whether finding is on.
    QVERIFY(!frame.acFind->OnExecute.assigned());
    QVERIFY(frame.acFind->visible());
    frame.setFindEnabled(true);
    QVERIFY(frame.acFind->OnExecute.isBoundTo(&frame, &TBaseListFrame::acFindExecute));
    QVERIFY(frame.acFindNext->OnUpdate.isBoundTo(&frame, &TBaseListFrame::acFindNextUpdate));
    QVERIFY(frame.acFindNext->OnExecute.isBoundTo(&frame, &TBaseListFrame::acFindNextExecute));
}

void TestBaseListFrame::multiSelectKeepsList()
{
    TBaseListFrame frame;
    frame.setMultiSelect(true);
    QVERIFY(frame.multiSelect());
    QVERIFY(frame.selectList() != nullptr);
    TVariantList* list = frame.selectList();
    frame.setMultiSelect(true); // unchanged: the same list
    // Pointer identity is what counts: a replaced list would lose what was selected and leave
    // earlier pointers dangling.
    QCOMPARE(frame.selectList(), list);
    frame.setMultiSelect(false);
    QVERIFY(!frame.multiSelect());
    // The list exists only while multiple selection is on, so callers have to expect null here.
    QCOMPARE(frame.selectList(), nullptr);
}

void TestBaseListFrame::openNodeHandlerShowsOpen()
{
    TBaseListFrame frame;
    // The handler's result plays no part in these checks; assigning it is what reveals the action
    // and moves the default item from NacEdit to NacOpen.
    frame.setOnOpenNode(TEditNodeEvent::fromFunction([](const Variant&) { return false; }));
    QVERIFY(frame.acOpen->visible());
    QVERIFY(frame.Nac_Sep1->visible());
    QCOMPARE(frame.PopupMenu1->items()->defaultItem(), frame.NacOpen);
    QVERIFY(!frame.NacEdit->isDefault());
    // Clearing the handler changes nothing else.
    frame.setOnOpenNode(nullptr);
    QVERIFY(frame.acOpen->visible());
    QVERIFY(frame.Nac_Sep1->visible());
    QVERIFY(frame.NacOpen->isDefault());
}

void TestBaseListFrame::verifySettingsShowReviewActions()
{
    TBaseListFrame frame;
    frame.SetVerifyEnabled(true);
    QVERIFY(frame.verifyEnabled());
    QVERIFY(frame.acVerify->visible());
    // Follows from the default modes, which hold only vmUndo; acUnVerify stays hidden for the same
    // reason.
    QVERIFY(frame.acUndo->visible());
    QVERIFY(!frame.acUnVerify->visible());
    QVERIFY(!frame.acVerify->enabled()); // the frame never enables them
    // The new set replaces the old one, so acUndo disappears while acUnVerify appears.
    frame.SetVerifyModes(TVerifyModes {TVerifyMode::vmUnVerify});
    QVERIFY(!frame.acUndo->visible());
    QVERIFY(frame.acUnVerify->visible());
    // An empty set switches verifying off by itself, without a call to SetVerifyEnabled(false).
    frame.SetVerifyModes(TVerifyModes {});
    QVERIFY(!frame.verifyEnabled());
    QVERIFY(!frame.acVerify->visible());
    QVERIFY(!frame.acUnVerify->visible());
    // Enabling with no modes stays off.
    frame.SetVerifyEnabled(true);
    QVERIFY(!frame.verifyEnabled());
}

void TestBaseListFrame::checkBoxRectangle_data()
{
    QTest::addColumn<QRect>("cell");
    QTest::addColumn<QRect>("box");
    // Right and bottom exclusive: 9..22 by 3..16 is QRect(9, 3, 13, 13).
    QTest::newRow("30x18") << QRect(0, 0, 30, 18) << QRect(9, 3, 13, 13);
    // The box moves with the cell's origin: 100 + 9 and 40 + 3.
    QTest::newRow("30x18 offset") << QRect(100, 40, 30, 18) << QRect(109, 43, 13, 13);
    // Where the cell is smaller than the box, the box is cut to the cell: all 10 pixels of the
    // width are used, while the height keeps its 13.
    QTest::newRow("narrow") << QRect(5, 0, 10, 18) << QRect(5, 3, 10, 13);
    QTest::newRow("low") << QRect(0, 0, 30, 8) << QRect(9, 0, 13, 8);
    QTest::newRow("exactly 13") << QRect(0, 0, 13, 13) << QRect(0, 0, 13, 13);
    // Same place as for 30x18. Halving the cell and the box separately with truncation gives 15 -
    // 6 = 9 across and 9 - 6 = 3 down for both sizes.
    QTest::newRow("odd width") << QRect(0, 0, 31, 19) << QRect(9, 3, 13, 13);
}

void TestBaseListFrame::checkBoxRectangle()
{
    QFETCH(QRect, cell);
    QFETCH(QRect, box);
    QCOMPARE(TBaseListFrame::checkBoxRect(cell), box);
}

void TestBaseListFrame::paintsCheckBoxCentred()
{
    PaintFixture f({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    TColumnEh* c = f.addColumn(QStringLiteral("ID"), 30);
    c->setCheckboxes(true);
    // Flat boxes have a dark frame on all four sides, so the ink shows the whole box.
    f.frame.DBGridEh1->setFlat(true);
    const QImage image = f.render();
    // Record 2 is measured in these tests because the first record is the current one, and its
    // cells may be drawn as selected.
    const QRect cell = f.cell(2, c);
    QCOMPARE(cell.size(), QSize(30, 18));
    const InkBox ink = inkIn(image, cell, kWhite);
    QVERIFY(!ink.empty());
    const QRect box = TBaseListFrame::checkBoxRect(cell);
    // This QRect constructor takes inclusive corners, as InkBox stores them: 9 to 21 is a width of
    // 13.
    QCOMPARE(QRect(QPoint(ink.left, ink.top), QPoint(ink.right, ink.bottom)), box);
    // The record's value 2 is true: a black tick inside the box.
    bool tick = false;
    // Leaves out two pixels on each side, so the dark frame of the box cannot pass for a tick.
    for (int y = box.top() + 2; y < box.bottom() - 1; ++y)
        for (int x = box.left() + 2; x < box.right() - 1; ++x)
            tick = tick || qGray(image.pixel(x, y)) < 60;
    QVERIFY(tick);
}

void TestBaseListFrame::refusedCheckBoxIsGreyAndEmpty()
{
    PaintFixture f({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    f.frame.setLookField(QStringLiteral("ID"));
    f.frame.setMultiSelect(true);
    // The records have no field of this name, so the state of the box has to come from the handler
    // below.
    TColumnEh* c = f.addColumn(QStringLiteral("_Select"), 30);
    c->setCheckboxes(true);
    // Every box is reported as checked, so an empty one can only be the effect of a refusal.
    c->OnGetCellParams = TColCellParamsEventEh::fromFunction(
        [](QObject*, bool, TColCellParamsEh& p) { p.checkboxState = TCheckBoxState::cbChecked; });
    QList<Variant> asked;
    f.frame.setOnCanSelect(TCanSelectEvent::fromFunction([&](const Variant& id, bool& can) {
        // The flag arrives as true, so a handler needs to touch it only to refuse.
        QVERIFY(can);
        asked << id;
        can = id != Variant(2);
    }));
    const QImage image = f.render();
    // Finding the IDs here shows that painting asks the handler, and passes it the value of the
    // look field.
    QVERIFY(asked.contains(Variant(1)));
    QVERIFY(asked.contains(Variant(3)));
    // Counts the tick's pixels inside the frame of a record's box; zero means no tick was drawn.
    auto darkPixels = [&](int recNo) {
        const QRect box = TBaseListFrame::checkBoxRect(f.cell(recNo, c));
        int dark = 0;
        for (int y = box.top() + 2; y < box.bottom() - 1; ++y)
            for (int x = box.left() + 2; x < box.right() - 1; ++x)
                dark += qGray(image.pixel(x, y)) < 60;
        return dark;
    };
    QVERIFY(darkPixels(1) > 0); // accepted: checked as the parameters say
    QCOMPARE(darkPixels(2), 0); // refused: disabled and empty
    const QRect refused = TBaseListFrame::checkBoxRect(f.cell(2, c));
    QCOMPARE(image.pixel(refused.center()), qRgb(0xF0, 0xF0, 0xF0)); // grey face
    const QRect accepted = TBaseListFrame::checkBoxRect(f.cell(3, c));
    // A point 3 pixels in from the corner is inside the frame but clear of the tick, so it shows
    // the face colour: white, against the grey of the refused box.
    QCOMPARE(image.pixel(accepted.left() + 3, accepted.top() + 3), kWhite);
}

void TestBaseListFrame::rightAlignedSingleLine()
{
    PaintFixture f({QStringLiteral("WWW"), QStringLiteral("WWW")});
    TColumnEh* c = f.addColumn(QStringLiteral("NAME"), 120);
    c->setAlignment(TAlignment::taRightJustify);
    TColumnEh* l = f.addColumn(QStringLiteral("NAME"), 120);
    l->setAlignment(TAlignment::taLeftJustify);
    const QImage image = f.render();

    const QRect cell = f.cell(2, c);
    // The cell's last pixel column is left out, so a line drawn there is not taken for the end of
    // the text.
    const InkBox ink = inkIn(image, cell.adjusted(0, 0, -1, 0), kWhite);
    QVERIFY(!ink.empty());
    // The text ends 2 pixels from the right edge (a glyph's side bearing may add one).
    const int gap = cell.right() - ink.right;
    QVERIFY2(gap >= 2 && gap <= 4, qPrintable(QString::number(gap)));
    // Left-aligned text would start in the left half, so this tells right alignment from text that
    // merely reaches across the cell.
    QVERIFY(ink.left > cell.left() + cell.width() / 2);
    // One line, vertically centred.
    QCOMPARE(inkBands(image, cell, kWhite), 1);
    // Half the sum of the first and last ink row is the middle of the glyphs; two pixels are
    // allowed because capitals do not fill the font's height evenly.
    const int mid = (ink.top + ink.bottom) / 2;
    QVERIFY2(std::abs(mid - cell.center().y()) <= 2, qPrintable(QString::number(mid)));

    const QRect left = f.cell(2, l);
    const InkBox leftInk = inkIn(image, left, kWhite);
    // The same margin mirrored: the left-aligned column begins 2 to 4 pixels inside its cell.
    QVERIFY(leftInk.left - left.left() >= 2 && leftInk.left - left.left() <= 4);
}

void TestBaseListFrame::figureTooWideShowsHashes()
{
    PaintFixture f({});
    // Replaces the fixture's empty recordset, since its rows would have zero amounts. The figure
    // is 1672151.61, and NAME holds the literal text "###" to serve as the picture to compare
    // with.
    f.dataSet.setRecordset(makeRecordset({{1, QStringLiteral("C"), QStringLiteral("###"), Decimal(167215161, 2)},
                                          {2, QStringLiteral("C"), QStringLiteral("###"), Decimal(167215161, 2)}},
                                         2));
    f.addColumn(QStringLiteral("CODE"), 40); // the current cell, drawn selected
    TColumnEh* amount = f.addColumn(QStringLiteral("AMT"), 30);
    TColumnEh* hashes = f.addColumn(QStringLiteral("NAME"), 30);
    TColumnEh* wide = f.addColumn(QStringLiteral("AMT"), 200);
    // All three need the same alignment, or equal text would fall on different pixels.
    for (TColumnEh* c : {amount, hashes, wide})
        c->setAlignment(TAlignment::taRightJustify);
    const QImage image = f.render();
    // The frame draws a number that does not fit as "###", never cut; a wide one in full.
    QCOMPARE(image.copy(f.cell(2, amount)), image.copy(f.cell(2, hashes)));
    const QRect wideCell = f.cell(2, wide);
    // The background passed is the pale tint expected behind this cell, not white; ink is judged
    // by its distance from that.
    const InkBox ink = inkIn(image, wideCell, qRgb(245, 255, 240));
    QVERIFY(!ink.empty());
    // Ink wider than three hash signs rules out the short form in the 200 pixel column.
    QVERIFY2(ink.right - ink.left > QFontMetrics(f.frame.DBGridEh1->font()).horizontalAdvance(QStringLiteral("###")),
             "the wide cell shows the whole figure");
}

void TestBaseListFrame::wordWrapStartsAtTopAndBreaks()
{
    const QString text = QStringLiteral("alpha beta gamma delta");
    PaintFixture f({text, text});
    // Three times the usual height of 18 and more, which leaves room for several lines and makes
    // top and centre easy to tell apart.
    f.frame.DBGridEh1->setDataRowHeight(60);
    TColumnEh* wrap = f.addColumn(QStringLiteral("NAME"), 70);
    wrap->setWordWrap(true);
    // Text and width equal those of the first column, so any difference between the two comes from
    // word wrap alone.
    TColumnEh* single = f.addColumn(QStringLiteral("NAME"), 70);
    const QImage image = f.render();

    const QRect cell = f.cell(2, wrap);
    // Only a minimum is asked for, since where the text breaks depends on the font in use.
    QVERIFY(inkBands(image, cell, kWhite) >= 2);
    const InkBox ink = inkIn(image, cell, kWhite);
    // Starts at the top: within the vertical margin plus the font's internal leading.
    QVERIFY2(ink.top - cell.top() <= 2 + QFontMetrics(f.frame.DBGridEh1->font()).leading() + 4,
             qPrintable(QString::number(ink.top - cell.top())));
    // Without word wrap: one centred line, cut off at the edge.
    const QRect one = f.cell(2, single);
    QCOMPARE(inkBands(image, one, kWhite), 1);
    const InkBox oneInk = inkIn(image, one, kWhite);
    // The text is too long for the column, so this checks that the cut respects the right margin
    // of 2 pixels.
    QVERIFY(oneInk.right <= one.right() - 2);
    QVERIFY(std::abs((oneInk.top + oneInk.bottom) / 2 - one.center().y()) <= 2);
}

void TestBaseListFrame::ampersandDrawnAsItself()
{
    PaintFixture f({QStringLiteral("A&B"), QStringLiteral("A&B")});
    TColumnEh* c = f.addColumn(QStringLiteral("NAME"), 150);
    const QImage image = f.render();
    const InkBox ink = inkIn(image, f.cell(2, c), kWhite);
    QVERIFY(!ink.empty());
    const QFontMetrics fm(f.frame.DBGridEh1->font());
    // Both ends are inclusive, hence the 1: ink from 5 to 30 covers 26 pixels.
    const int drawn = ink.right - ink.left + 1;
    // As wide as "A&B" is, clearly wider than "AB" (which a mnemonic would leave), no underline.
    QVERIFY2(std::abs(drawn - fm.boundingRect(QStringLiteral("A&B")).width()) <= 3,
             qPrintable(QString::number(drawn)));
    // The 3 pixels added equal the tolerance above, so a missing ampersand cannot pass as a
    // measuring error.
    QVERIFY(drawn > fm.boundingRect(QStringLiteral("AB")).width() + 3);
}

void TestBaseListFrame::data3DShrinksCell()
{
    PaintFixture f({QStringLiteral("WWW"), QStringLiteral("WWW")});
    TColumnEh* c = f.addColumn(QStringLiteral("NAME"), 120);
    c->setAlignment(TAlignment::taRightJustify);
    // Added to the present options, so that the other settings of the grid stay as they were.
    f.frame.DBGridEh1->setOptionsEh(f.frame.DBGridEh1->optionsEh() | dghData3D);
    const QImage image = f.render();
    const QRect cell = f.cell(2, c);
    // The text ends 1 pixel inside the shrunk cell: 2 from the cell's edge.
    const InkBox ink = inkIn(image, cell.adjusted(2, 2, -2, -2), kWhite);
    const int gap = cell.right() - ink.right;
    QVERIFY2(gap >= 2 && gap <= 3, qPrintable(QString::number(gap)));
}

// Creates main() with an application object and runs the private slots in the order of their
// declaration. The class is declared in a .cpp file, so the generated moc code has to be included
// after it.
QTEST_MAIN(TestBaseListFrame)
#include "tst_BaseListFrame.moc"
