/*
 * Builds the record-list frame and runs its node actions, leaving the other facilities to part
 * objects the frame owns. The constructor first creates the data source, icons, actions, menu and
 * grid, then the parts, which reach those components through a reference to the frame. Most
 * property accessors and grid handlers here only forward to a part, so their behaviour is changed
 * in the part. An edit-type action picks a target NodeID, calls the owner's event and, when that
 * answers true, refreshes through RefreshData. The update handlers enable actions from the
 * dataset's state, the assigned execute handler and the selection list.
 */
#include "kxExportToSun/listframe/Base_ListFrame.h"

#include "kxExportToSun/listframe/ListFrameCellPainting.h"
#include "kxExportToSun/listframe/ListFrameColumns.h"
#include "kxExportToSun/listframe/ListFrameFind.h"
#include "kxExportToSun/listframe/ListFrameNodeIdentity.h"
#include "kxExportToSun/listframe/ListFrameSelection.h"
#include "kxExportToSun/listframe/ListFrameSorting.h"
#include "kxExportToSun/listframe/ListFrameVerify.h"
#include "platform/components/Component.h"
#include "platform/components/TAction.h"
#include "platform/components/TActionList.h"
#include "platform/components/TForm.h"
#include "platform/components/TImageList.h"
#include "platform/components/TMenuItem.h"
#include "platform/components/TPopupMenu.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TDataSource.h"
#include "platform/widgets/Screen.h"
#include "packages/kxLib/TVariantList.h"

#include <QVBoxLayout>

// Qt resources of a shared library are registered by name.
static void initListFrameResources() { Q_INIT_RESOURCE(listframe_icons); }

namespace kx {

namespace {
// Number of icon files, numbered 00 to 29. Image indexes given to makeAction must stay below it;
// the highest in use is 29, for acUnVerify.
constexpr int kImageCount = 30;
} // namespace

TBaseListFrame::TBaseListFrame(QWidget* owner) : TFrame(owner)
{
    // The components of the frame's layout, with their settings.
    createComponents();

    // The parts, after the components they work on; the key-field list (delimiter ",") is
    // the identity's, the selection list exists only while multi-selection is on.
    identity_ = std::make_unique<ListFrameNodeIdentity>(*this);
    columns_ = std::make_unique<ListFrameColumns>(*this);
    // Sorting and selection are handed the identity by reference, and painting the selection, so
    // this order of creation has to be kept.
    sorting_ = std::make_unique<ListFrameSorting>(*this, *identity_);
    selection_ = std::make_unique<ListFrameSelection>(*this, *identity_);
    verify_ = std::make_unique<ListFrameVerify>(*this);
    find_ = std::make_unique<ListFrameFind>(*this);
    painting_ = std::make_unique<ListFrameCellPainting>(*this, *selection_);
    setShowHint(true);

    // Integer product, divided in floating point, truncated toward zero.
    DBGridEh1->setDataRowHeight(static_cast<int>(Screen::pixelsPerInch() * 18 / 96.0));
    DBGridEh1->OnDrawColumnCell = TDrawColumnEhCellEvent::bind(this, &TBaseListFrame::GridDrawColumnCell);

    // Runs once the actions exist. An action that a derived class creates later gets no hint from
    // this call and needs another one.
    hintsFromCaptions(this);
}

void hintsFromCaptions(QObject* owner)
{
    for (TAction* action : ownedComponents<TAction>(owner)) {
        // A hint already set is kept, so a second call is harmless, but a caption changed after
        // the first call does not reach the hint.
        if (action->hint().isEmpty() && !action->caption().isEmpty())
            action->setHint(action->caption());
    }
}

TBaseListFrame::~TBaseListFrame()
{
    // The selection list first, then the key-field list.
    selection_.reset();
    // The selection works through a reference to the identity, which is why it goes first. The
    // remaining parts are destroyed after this body, still before the base class, so the
    // components owned by the frame outlive them.
    identity_.reset();
}

// Creates one action owned by the frame. ActionList1 must exist already, since the action joins it
// here; image is a position in ImageList, and an empty shortCut means no key.
TAction* TBaseListFrame::makeAction(const char* name, const QString& caption, int image,
                                    const QKeySequence& shortCut,
                                    void (TBaseListFrame::*execute)(QObject*))
{
    auto* action = new TAction(this);
    action->setObjectName(QString::fromLatin1(name));
    action->setCaption(caption);
    action->setImageIndex(image);
    action->setShortCut(shortCut);
    // The update handlers test whether OnExecute is assigned, so an action whose handler is taken
    // away later shows as disabled instead of doing nothing when clicked.
    action->OnExecute = TNotifyEvent::bind(this, execute);
    action->setActionList(ActionList1);
    return action;
}

// Creates one popup item; without an action it becomes a separator, through the caption "-".
// PopupMenu1 must exist first.
TMenuItem* TBaseListFrame::makeItem(const char* name, TAction* action)
{
    auto* item = new TMenuItem(this);
    item->setObjectName(QString::fromLatin1(name));
    if (action)
        item->setAction(action);
    else
        item->setCaption(QStringLiteral("-"));
    // Items are appended, so the order of the makeItem calls is the order of the menu.
    PopupMenu1->items()->add(item);
    return item;
}

// Order matters here: the image list comes before the lists that show it, ActionList1 before the
// actions, the actions before their menu items, and the data source and menu before the grid that
// is given them.
void TBaseListFrame::createComponents()
{
    // Has to precede loadFiles below, whose ":/kx/listframe/icons" paths resolve only once the
    // resource is registered.
    initListFrameResources();
    resize(557, 343);

    dsData = new TDataSource(this);
    dsData->setObjectName(QStringLiteral("dsData"));

    ImageList = new TImageList(this);
    ImageList->setObjectName(QStringLiteral("ImageList"));
    QStringList icons;
    // Pads the number to two digits: 2 gives "02.png", 29 gives "29.png". The files are listed in
    // ascending order, so an action's image index is also its file number.
    for (int i = 0; i < kImageCount; ++i)
        icons << QStringLiteral(":/kx/listframe/icons/%1.png").arg(i, 2, 10, QLatin1Char('0'));
    ImageList->loadFiles(icons);

    ActionList1 = new TActionList(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    ActionList1->setImages(ImageList);

    using F = TBaseListFrame;
    acAdd = makeAction("acAdd", QStringLiteral("新建"), 2, QKeySequence(Qt::Key_Insert), &F::acAddExecute);
    acOpen = makeAction("acOpen", QStringLiteral("查看"), 19, QKeySequence(Qt::Key_Return), &F::acOpenExecute);
    // Hidden until setOnOpenNode receives a handler, which also shows Nac_Sep1.
    acOpen->setVisible(false);
    acOpen->OnUpdate = TNotifyEvent::bind(this, &F::acSelectUpdate);
    acEdit = makeAction("acEdit", QStringLiteral("编辑"), 3, QKeySequence(), &F::acEditExecute);
    acEdit->OnUpdate = TNotifyEvent::bind(this, &F::acSelectUpdate);
    acDel = makeAction("acDel", QStringLiteral("删除"), 4, QKeySequence(Qt::Key_Delete), &F::acDelExecute);
    acDel->OnUpdate = TNotifyEvent::bind(this, &F::acSelectUpdate);
    // Undo, review and cancel-review start hidden and disabled. Unlike acEdit and acDel they get
    // no update handler here, so acSelectUpdate does not enable them by itself.
    acUndo = makeAction("acUndo", QStringLiteral("撤销"), 6, QKeySequence(), &F::acUndoExecute);
    acUndo->setVisible(false);
    acUndo->setEnabled(false);
    acVerify = makeAction("acVerify", QStringLiteral("复核"), 25, QKeySequence(), &F::acVerifyExecute);
    acVerify->setVisible(false);
    acVerify->setEnabled(false);
    acUnVerify = makeAction("acUnVerify", QStringLiteral("取消复核"), 29, QKeySequence(), &F::acUnVerifyExecute);
    acUnVerify->setVisible(false);
    acUnVerify->setEnabled(false);
    acRefresh = makeAction("acRefresh", QStringLiteral("刷新"), 11, QKeySequence(Qt::Key_F5), &F::acRefreshExecute);
    acFind = makeAction("acFind", QStringLiteral("查找"), 21, QKeySequence(Qt::CTRL | Qt::Key_F), &F::acFindExecute);
    acFind->OnUpdate = TNotifyEvent::bind(this, &F::acFindUpdate);
    // The only action without an item in the popup menu; it has no short cut either, so an owner
    // has to offer it elsewhere.
    acClose = makeAction("acClose", QStringLiteral("关闭"), 12, QKeySequence(), &F::acCloseExecute);
    acFindNext = makeAction("acFindNext", QStringLiteral("查找下一个"), 21, QKeySequence(Qt::Key_F3), &F::acFindNextExecute);
    acFindNext->OnUpdate = TNotifyEvent::bind(this, &F::acFindNextUpdate);

    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->setImages(ImageList);
    NacOpen = makeItem("NacOpen", acOpen);
    NacVerify = makeItem("NacVerify", acVerify);
    NacUnVerify = makeItem("NacUnVerify", acUnVerify);
    Nac_Sep1 = makeItem("Nac_Sep1", nullptr);
    Nac_Sep1->setVisible(false);
    NacAdd = makeItem("NacAdd", acAdd);
    NacEdit = makeItem("NacEdit", acEdit);
    // Editing is the menu's default until setOnOpenNode makes NacOpen a default item.
    NacEdit->setDefault(true);
    NacDel = makeItem("NacDel", acDel);
    NacUndo = makeItem("NacUndo", acUndo);
    Nac_Sep2 = makeItem("Nac_Sep2", nullptr);
    NacRefresh = makeItem("NacRefresh", acRefresh);
    NacFind = makeItem("NacFind", acFind);
    NacFindNext = makeItem("NacFindNext", acFindNext);

    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGridEh1);
    DBGridEh1->setDataSource(dsData);
    DBGridEh1->setPopupMenu(PopupMenu1);
    // Records are changed through the node events, not typed into the cells.
    DBGridEh1->setReadOnly(true);
    DBGridEh1->setOptions(dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs
                          | dgConfirmDelete | dgCancelOnExit);
    DBGridEh1->setOptionsEh(dghFixed3D | dghHighlightFocus | dghClearSelection | dghRowHighlight);
    TFont fixedFont(QFont(QStringLiteral("MS Sans Serif")), Qt::black);
    fixedFont.setHeight(-11);
    DBGridEh1->setTitleFont(fixedFont);
    DBGridEh1->setFooterFont(fixedFont);
    DBGridEh1->OnDblClick = TNotifyEvent::bind(this, &F::GridListDblClick);
    DBGridEh1->OnKeyDown = TGridKeyEvent::bind(this, &F::DBGridEh1KeyDown);
    DBGridEh1->OnGetCellParams = TGetCellEhParamsEvent::bind(this, &F::DBGridEh1GetCellParams);
}

// ---- z-order ---------------------------------------------------------------------------------

void TBaseListFrame::setZOrder(bool topMost)
{
    TFrame::setZOrder(topMost);
    // Being sent to the back changes neither the focus nor the order of the action lists.
    if (!topMost)
        return;
    if (canTakeFocus())
        DBGridEh1->setFocus(Qt::OtherFocusReason);
    // Not tied to the focus test: a frame that cannot take the focus still gets its action lists
    // moved forward.
    if (TForm* form = parentForm(this))
        moveActionListsToFront(form);
}

bool TBaseListFrame::canTakeFocus() const
{
    // In Qt both tests on the frame take its parents into account, so a frame on a hidden page or
    // in a disabled panel answers false.
    return isVisible() && isEnabled() && DBGridEh1->isEnabled();
}

void TBaseListFrame::moveActionListsToFront(TForm* form)
{
    QList<QPointer<TActionList>>& lists = form->actionLists();
    // Starts at 1 because the list at 0 is in front already. Moving entry i to 0 shifts only the
    // entries before it, so the ones still to be visited keep their index. Several lists of this
    // frame end up in reverse order: X, A, B becomes A, X, B and then B, A, X.
    for (int i = 1; i < lists.size(); ++i) {
        TActionList* list = lists.at(i).data();
        // The list pointers are guarded and read null once their list is destroyed, hence the
        // test. Only lists directly owned by this frame move; those of a frame nested inside it
        // stay.
        if (list && list->parent() == this)
            lists.move(i, 0);
    }
}

// ---- published properties -------------------------------------------------------------------

bool TBaseListFrame::sortEnabled() const { return sorting_->on(); }
void TBaseListFrame::setSortEnabled(bool on) { sorting_->setOn(on); }
bool TBaseListFrame::findEnabled() const { return find_->enabled(); }
void TBaseListFrame::setFindEnabled(bool on) { find_->setEnabled(on); }
bool TBaseListFrame::colVisibility() const { return columns_->menuOn(); }
void TBaseListFrame::setColVisibility(bool on) { columns_->setMenuOn(on); }
// acSelectUpdate and targetNodeID rely on this answer before they use selectList(), which exists
// only while it is true.
bool TBaseListFrame::multiSelect() const { return selection_->on(); }
void TBaseListFrame::setMultiSelect(bool on) { selection_->setOn(on); }
bool TBaseListFrame::multiSelectEx() const { return selection_->clickToggles(); }
void TBaseListFrame::setMultiSelectEx(bool on) { selection_->setClickToggles(on); }
const TCanSelectEvent& TBaseListFrame::onCanSelect() const { return selection_->onCanSelect(); }
void TBaseListFrame::setOnCanSelect(TCanSelectEvent e) { selection_->setOnCanSelect(std::move(e)); }
const QString& TBaseListFrame::lookField() const { return identity_->lookField(); }
void TBaseListFrame::setLookField(const QString& text) { identity_->setLookField(text); }
const TRefreshEvent& TBaseListFrame::onRefresh() const { return identity_->onRefresh(); }
void TBaseListFrame::setOnRefresh(TRefreshEvent e) { identity_->setOnRefresh(std::move(e)); }
bool TBaseListFrame::verifyEnabled() const { return verify_->on(); }
void TBaseListFrame::SetVerifyEnabled(bool on) { verify_->setOn(on); }
TVerifyModes TBaseListFrame::verifyModes() const { return verify_->modes(); }
void TBaseListFrame::SetVerifyModes(TVerifyModes modes) { verify_->setModes(modes); }

void TBaseListFrame::setOnOpenNode(TEditNodeEvent e)
{
    FOnOpenNode = std::move(e);
    // Tests the stored handler, since e was moved from. Assigning an empty handler later leaves
    // the action visible, and acOpenExecute then returns without doing anything.
    if (FOnOpenNode) {
        acOpen->setVisible(true);
        Nac_Sep1->setVisible(true);
        NacOpen->setDefault(true);
    }
}

// ---- the parts' operations and handlers ------------------------------------------------------

TColumnEh* TBaseListFrame::FindGridColumn(const QString& fieldName, bool autoCreate)
{
    return columns_->find(fieldName, autoCreate);
}
void TBaseListFrame::ApplyColumnSpec(TColumnEh* column, const QString& spec) { columns_->applySpec(column, spec); }
void TBaseListFrame::AutoWidth(TColumnEh* column) { columns_->autoWidth(column); }
void TBaseListFrame::ColumnMenuPopup(QObject* sender) { columns_->menuPopup(sender); }
void TBaseListFrame::ColumnMenuItemClick(QObject* sender) { columns_->menuItemClick(sender); }
void TBaseListFrame::GridTitleBtnClick(QObject*, int, TColumnEh* column) { sorting_->titleButtonClick(column); }

void TBaseListFrame::SelectColumnGetCellParams(QObject*, bool, TColCellParamsEh& params)
{
    selection_->checkCellParams(params);
}
void TBaseListFrame::GridTitleClick(TColumnEh* column) { selection_->titleClick(column); }
void TBaseListFrame::GridMouseDown(QObject*, TMouseButton button, TShiftState shift, int x, int y)
{
    selection_->mouseDown(button, shift, x, y);
}
// Null while multi-selection is off; ask multiSelect() before using it.
TVariantList* TBaseListFrame::selectList() const { return selection_->list(); }
int TBaseListFrame::anchorRecNo() { return selection_->anchorRecNo(); }
void TBaseListFrame::PruneSelection() { selection_->prune(); }

const TStringList& TBaseListFrame::keyFields() const { return identity_->keyFields(); }
bool TBaseListFrame::keysFromRecordset() const { return identity_->keysFromRecordset(); }
Variant TBaseListFrame::GetNodeID() { return identity_->nodeID(); }
Variant TBaseListFrame::GetRecordNodeID(TDataSet* dataSet, Recordset* recordset)
{
    return identity_->recordNodeID(dataSet, recordset);
}
Variant TBaseListFrame::ReadKeyValue(TDataSet* dataSet, Recordset* recordset, const QString& name)
{
    return identity_->readKeyValue(dataSet, recordset, name);
}
bool TBaseListFrame::KeysNeedRecordset(TDataSet* dataSet) { return identity_->keysNeedRecordset(dataSet); }
// Virtual, and called by the add and edit actions and by RefreshList, so an override in a derived
// class sees those refreshes too.
void TBaseListFrame::RefreshData(Variant nodeID) { identity_->refreshData(std::move(nodeID)); }

void TBaseListFrame::RefreshList()
{
    // A Null id names no particular record to return to.
    RefreshData(Variant());
    // Comes after the refresh so that it works on the reloaded rows, not on those about to be
    // replaced.
    selection_->selectCurrentWhenEmpty();
}

const QString& TBaseListFrame::findText() const { return find_->text(); }
const QString& TBaseListFrame::findRange() const { return find_->range(); }
void TBaseListFrame::acFindExecute(QObject*) { find_->openDialog(); }
void TBaseListFrame::DoFind(TkxFindDialog* sender) { find_->step(sender); }
void TBaseListFrame::acFindNextExecute(QObject* sender) { find_->next(sender); }

void TBaseListFrame::acFindNextUpdate(QObject* sender)
{
    // Enabled by the find part's state alone; unlike acFindUpdate it does not look at the dataset
    // here.
    if (auto* action = qobject_cast<TAction*>(sender))
        action->setEnabled(find_->nextPossible() && action->OnExecute.assigned());
}

// ---- cell painting --------------------------------------------------------------------------

void TBaseListFrame::GridDrawColumnCell(QObject* sender, const QRect& rect, int /*dataCol*/,
                                        TColumnEh* column, TGridDrawState /*state*/)
{
    painting_->drawCell(qobject_cast<TDBGridEh*>(sender), rect, column);
}

void TBaseListFrame::DBGridEh1GetCellParams(QObject*, TColumnEh*, TFont& font, QColor& background,
                                            TGridDrawState state)
{
    painting_->cellColours(font, background, state);
}

QRect TBaseListFrame::checkBoxRect(const QRect& cell) { return ListFrameCellPainting::checkBoxRect(cell); }

// ---- node actions ---------------------------------------------------------------------------

Variant TBaseListFrame::targetNodeID()
{
    // With multi-selection on, the first entry of the selection list is the target and the grid's
    // current row is ignored: with 7 and 9 selected and the cursor on 12, the answer is 7. An
    // empty list gives Null, on which the callers do nothing.
    if (multiSelect())
        return selectList()->Count() > 0 ? selectList()->Get(0) : Variant();
    return GetNodeID();
}

// The shared path of edit, delete, undo, review and cancel-review. Nothing happens without a
// handler or a target, and a handler that answers false prevents the refresh.
void TBaseListFrame::runEditEvent(const TEditNodeEvent& event)
{
    if (!event)
        return;
    // Taken once, before the handler runs, so the refresh uses the same id even when the handler
    // changes the selection or the current row.
    const Variant nodeID = targetNodeID();
    if (nodeID.isNull())
        return;
    if (event(nodeID))
        RefreshData(nodeID);
}

void TBaseListFrame::acAddExecute(QObject*)
{
    if (!FOnAddNode)
        return;
    // Adding needs no target row, so it works on an empty list. The id starts as Null, and if the
    // handler leaves it so, the refresh is given Null.
    Variant nodeID;
    if (FOnAddNode(nodeID))
        RefreshData(nodeID);
}

void TBaseListFrame::acOpenExecute(QObject*)
{
    if (!FOnOpenNode)
        return;
    const Variant nodeID = targetNodeID();
    // The handler's answer is ignored: viewing a record does not refresh the list.
    if (!nodeID.isNull())
        FOnOpenNode(nodeID);
}

void TBaseListFrame::acEditExecute(QObject*) { runEditEvent(FOnEditNode); }
void TBaseListFrame::acDelExecute(QObject*) { runEditEvent(FOnDelNode); }
void TBaseListFrame::acUndoExecute(QObject*) { runEditEvent(FOnUndoNode); }
void TBaseListFrame::acVerifyExecute(QObject*) { runEditEvent(FOnVerifyNode); }
void TBaseListFrame::acUnVerifyExecute(QObject*) { runEditEvent(FOnUnVerifyNode); }

void TBaseListFrame::acRefreshExecute(QObject*) { RefreshList(); }

void TBaseListFrame::acCloseExecute(QObject*)
{
    // A frame that is not on a form has nothing to close.
    if (TForm* form = parentForm(this))
        form->close();
}

void TBaseListFrame::acSelectUpdate(QObject* sender)
{
    auto* action = qobject_cast<TAction*>(sender);
    if (!action)
        return;
    const TDataSet* ds = listDataSet(*this);
    // Needs an open dataset with rows, an execute handler and, with multi-selection on, at least
    // one selected record. Three rows and none selected thus leave the action disabled. The order
    // of the tests matters: ds may be null, and selectList() is null while multiSelect() is false.
    action->setEnabled(ds && ds->active() && !ds->isEmpty() && action->OnExecute.assigned()
                       && (!multiSelect() || selectList()->Count() > 0));
}

void TBaseListFrame::acFindUpdate(QObject* sender)
{
    auto* action = qobject_cast<TAction*>(sender);
    if (!action)
        return;
    const TDataSet* ds = listDataSet(*this);
    // Same as acSelectUpdate without the selection condition, since searching needs rows but no
    // selected record. Switching findEnabled off removes the execute handler, which disables the
    // action here.
    action->setEnabled(ds && ds->active() && !ds->isEmpty() && action->OnExecute.assigned());
}

} // namespace kx
