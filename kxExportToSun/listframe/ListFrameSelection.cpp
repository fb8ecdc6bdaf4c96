/*
 * Keeps the selected records of the grid as a list of NodeIDs, so the selection is held by key and
 * not by row number. setOn creates the list, the check column and the grid's handlers together,
 * and takes them away together. Mouse and title clicks change the list, and the check boxes are
 * drawn by looking up each row's id in it. Ids come from ListFrameNodeIdentity, which has to have
 * its key fields set for them. Methods that write to the list without testing on() rely on their
 * caller having done so.
 */
#include "kxExportToSun/listframe/ListFrameSelection.h"

#include "kxExportToSun/listframe/Base_ListFrame.h"
#include "kxExportToSun/listframe/ListFrameNodeIdentity.h"

#include "packages/kxLib/TVariantList.h"
#include "platform/core/recordset/Recordset.h"
#include "platform/data/DataSetScopes.h"
#include "platform/data/TADODataSet.h"
#include "platform/data/TDataSource.h"

#include <algorithm>

namespace kx {

namespace {

const QString kSelectField = QStringLiteral("_Select");
const QString kSelectColumnSpec = QStringLiteral("Width=30;Title=选择;Checkbox=true;Index=0");

// Null for a dataset of another class; the walks below then move the dataset itself instead of a
// clone.
TCustomADODataSet* asAdo(TDataSet* ds) { return qobject_cast<TCustomADODataSet*>(ds); }

// A read-only clone of the dataset's recordset with its filter and, when asked, its sort: it
// walks the rows while the dataset and the grid stay where they are.
std::shared_ptr<Recordset> walkClone(TCustomADODataSet* ado, bool withSort)
{
    const RecordsetPtr& rs = ado->recordset();
    // The callers take null as no rows: no anchor is found and nothing is added.
    if (!rs)
        return nullptr;
    std::shared_ptr<Recordset> clone = rs->clone();
    const QString filter = rs->filter();
    if (!filter.isEmpty())
        clone->setFilter(filter);
    // Only walks that depend on row positions ask for the sort; selectAll does without it.
    if (withSort) {
        const QString sort = rs->sort();
        if (!sort.isEmpty())
            clone->setSort(sort);
    }
    return clone;
}

} // namespace

ListFrameSelection::ListFrameSelection(TBaseListFrame& frame, ListFrameNodeIdentity& identity)
    : frame_(frame), identity_(identity)
{
}

ListFrameSelection::~ListFrameSelection() = default;

// The answer starts as true, so without a handler every record may be selected.
bool ListFrameSelection::canSelect(const Variant& nodeID)
{
    bool canSelect = true;
    if (onCanSelect_)
        onCanSelect_(nodeID, canSelect);
    return canSelect;
}

// Switches the whole mechanism on or off. Calls that change nothing return first, which keeps the
// frozen-column count and the present selection intact.
void ListFrameSelection::setOn(bool on)
{
    if (on == this->on())
        return;
    // An anchor from an earlier period must not serve as the start of a new range.
    anchorNodeID_ = Variant();
    const TGridMouseEvent ownMouseDown = TGridMouseEvent::bind(&frame_, &TBaseListFrame::GridMouseDown);
    const TDBGridEhClickEvent ownTitleClick = TDBGridEhClickEvent::bind(&frame_, &TBaseListFrame::GridTitleClick);
    if (on) {
        list_ = std::make_unique<TVariantList>();
        TColumnEh* column = frame_.FindGridColumn(kSelectField, true);
        frame_.ApplyColumnSpec(column, kSelectColumnSpec);
        column->OnGetCellParams = TColCellParamsEventEh::bind(&frame_, &TBaseListFrame::SelectColumnGetCellParams);
        frame_.DBGridEh1->OnTitleClick = ownTitleClick;
        frame_.DBGridEh1->OnMouseDown = ownMouseDown;
        // Index 0 puts the check column before the frozen ones, so their count rises with it, from
        // 2 to 3 for example, and drops back on switching off. A count of 0 means nothing is
        // frozen and stays 0.
        if (frame_.DBGridEh1->frozenCols() > 0)
            frame_.DBGridEh1->setFrozenCols(frame_.DBGridEh1->frozenCols() + 1);
        // The current record is added without asking canSelect; a null id, as from an empty list,
        // is left out.
        const Variant current = identity_.nodeID();
        if (!current.isNull())
            list_->Add(current);
        frame_.DBGridEh1->invalidate();
        return;
    }
    list_.reset();
    // Compared first, so that a handler set by other code since then isn't removed.
    if (frame_.DBGridEh1->OnTitleClick == ownTitleClick)
        frame_.DBGridEh1->OnTitleClick.clear();
    if (frame_.DBGridEh1->OnMouseDown == ownMouseDown)
        frame_.DBGridEh1->OnMouseDown.clear();
    // Deleting is harmless when the column is already gone and the search gives null.
    delete frame_.FindGridColumn(kSelectField, false);
    if (frame_.DBGridEh1->frozenCols() > 0)
        frame_.DBGridEh1->setFrozenCols(frame_.DBGridEh1->frozenCols() - 1);
    frame_.DBGridEh1->invalidate();
}

// The id is that of the row being painted, so one lookup in the list is made per painted check
// cell.
void ListFrameSelection::checkCellParams(TColCellParamsEh& params)
{
    if (!on())
        return;
    params.checkboxState = list_->IndexOf(identity_.nodeID()) >= 0 ? TCheckBoxState::cbChecked
                                                                   : TCheckBoxState::cbUnchecked;
}

// ---- the anchor -----------------------------------------------------------------------------

void ListFrameSelection::setAnchorToCurrent()
{
    anchorNodeID_ = identity_.nodeID();
}

// Returns the 1-based row where the anchor record stands now, or -1. The search goes by id because
// sorting or reloading can move the record after the anchor was set.
int ListFrameSelection::anchorRecNo()
{
    TDataSet* ds = listDataSet(frame_);
    if (anchorNodeID_.isNull() || !ds || !ds->active() || ds->isEmpty())
        return -1;
    TVariantList anchor;
    anchor.Add(anchorNodeID_);
    if (TCustomADODataSet* ado = asAdo(ds)) {
        // The clone is sorted like the grid, otherwise its position would not fit the clicked
        // row's number in selectRange.
        const std::shared_ptr<Recordset> clone = walkClone(ado, true);
        if (!clone)
            return -1;
        for (clone->moveFirst(); !clone->eof(); clone->moveNext()) {
            if (anchor.IndexOf(identity_.recordNodeID(nullptr, clone.get())) >= 0)
                return clone->absolutePosition();
        }
        return -1;
    }
    DataSetWalkScope walk(ds);
    // recNo() is evaluated before the scope ends, so it is the found record's number.
    return identity_.locate(ds, anchorNodeID_) ? ds->recNo() : -1;
}

// ---- changing the selection -----------------------------------------------------------------

void ListFrameSelection::toggleRow()
{
    const Variant id = identity_.nodeID();
    if (!canSelect(id))
        return;
    const int at = list_->IndexOf(id);
    if (at >= 0)
        list_->Delete(at);
    else
        list_->Add(id);
    frame_.DBGridEh1->invalidate();
}

void ListFrameSelection::addIfAccepted(TDataSet* dataSet, Recordset* recordset)
{
    const Variant id = identity_.recordNodeID(dataSet, recordset);
    if (canSelect(id))
        list_->Add(id);
}

// Takes the accepted rows lo to hi inclusive as the new selection; rows outside the range lose
// theirs. lo must be at least 1 and not above hi, which mouseDown ensures with min and max of two
// record numbers.
void ListFrameSelection::selectRange(int lo, int hi)
{
    // Cleared before the rows are read, so the selection ends up empty when no clone can be made.
    list_->Clear();
    TDataSet* ds = listDataSet(frame_);
    if (TCustomADODataSet* ado = asAdo(ds)) {
        const std::shared_ptr<Recordset> clone = walkClone(ado, true);
        if (clone && lo <= clone->recordCount()) {
            clone->setAbsolutePosition(lo);
            while (!clone->eof()) {
                const int position = clone->absolutePosition();
                if (position < 0 || position > hi)
                    break;
                addIfAccepted(nullptr, clone.get());
                clone->moveNext();
            }
        }
    } else {
        DataSetWalkScope walk(ds);
        ds->setRecNo(lo);
        // On the last record next() sets eof without raising recNo, so the number test alone would
        // not end the loop when hi is that record.
        while (!ds->eof() && ds->recNo() <= hi) {
            addIfAccepted(ds, nullptr);
            ds->next();
        }
    }
    frame_.DBGridEh1->invalidate();
}

void ListFrameSelection::selectAll()
{
    TDataSet* ds = listDataSet(frame_);
    if (TCustomADODataSet* ado = asAdo(ds)) {
        const std::shared_ptr<Recordset> clone = walkClone(ado, false);
        if (clone && clone->recordCount() > 0) {
            // This is the most that can be added; rows that canSelect refuses leave some of the
            // room unused.
            list_->Reserve(list_->Count() + clone->recordCount());
            for (clone->moveFirst(); !clone->eof(); clone->moveNext())
                addIfAccepted(nullptr, clone.get());
        }
        return;
    }
    DataSetWalkScope walk(ds);
    for (ds->first(); !ds->eof(); ds->next())
        addIfAccepted(ds, nullptr);
}

// Works as a switch: anything selected is cleared, and only an empty list is filled. The anchor
// goes in both cases, so the next Shift press starts a new one.
void ListFrameSelection::titleClick(TColumnEh* column)
{
    if (!on() || !column || column->fieldName() != kSelectField)
        return;
    anchorNodeID_ = Variant();
    if (list_->Count() > 0) {
        list_->Clear();
    } else {
        TDataSet* ds = listDataSet(frame_);
        if (ds && ds->active() && !ds->isEmpty() && !identity_.lookField().isEmpty())
            selectAll();
    }
    frame_.DBGridEh1->invalidate();
}

// Exactly one branch runs per press, and the current record stands for the pressed row. Presses on
// the title row or outside the cells are dropped before that.
void ListFrameSelection::mouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TDataSet* ds = listDataSet(frame_);
    if (!ds || !ds->active() || ds->isEmpty() || !on())
        return;
    const TGridCoord cell = frame_.DBGridEh1->MouseCoord(x, y);
    // A visible title takes row 0, so data starts at row 1; without it data starts at row 0.
    const int firstDataRow = (frame_.DBGridEh1->options() & dgTitles) ? 1 : 0;
    if (cell.x < 0 || cell.y < firstDataRow)
        return;
    const int columnIndex = frame_.DBGridEh1->rawToDataColumn(cell.x);
    TColumnEh* column = columnIndex >= 0 ? frame_.DBGridEh1->columns()->items(columnIndex) : nullptr;
    // Taken before anchorRecNo, whose search can move the cursor of a dataset without a recordset.
    const int recNo = ds->recNo();

    // The pressed button shows in the shift state too; only the keys and other buttons count.
    const TShiftState held = shift & ~TShiftState(ssLeft | ssDouble);
    // Tested first so that a check box toggles whatever key or button is used; the anchor isn't
    // touched.
    if (column && column->fieldName() == kSelectField) {
        toggleRow();
    } else if (button == TMouseButton::mbLeft && held == TShiftState(ssCtrl)) {
        setAnchorToCurrent();
        toggleRow();
    } else if (button == TMouseButton::mbLeft && (shift & ssShift)) {
        // With the anchor at 4 and a press on 9, rows 4 to 9 are selected. The anchor stays at 4,
        // so a further Shift press on 2 gives rows 2 to 4.
        const int anchor = anchorRecNo();
        if (anchor < 0)
            setAnchorToCurrent();
        else
            selectRange(std::min(anchor, recNo), std::max(anchor, recNo));
    } else if (button == TMouseButton::mbLeft) {
        setAnchorToCurrent();
        const Variant id = identity_.nodeID();
        if (!canSelect(id))
            return;
        // With clickToggles_ a plain click adds or removes the one row and keeps the others;
        // otherwise it leaves that row as the whole selection.
        if (clickToggles_) {
            const int at = list_->IndexOf(id);
            if (at >= 0)
                list_->Delete(at);
            else
                list_->Add(id);
        } else {
            list_->Clear();
            list_->Add(id);
        }
        frame_.DBGridEh1->invalidate();
    } else {
        anchorNodeID_ = Variant();
    }
}

// Drops ids whose record is gone or no longer accepted. locate moves the dataset's cursor for each
// id found, so a caller that cares about the current record has to place it afterwards.
void ListFrameSelection::prune()
{
    if (!on())
        return;
    TDataSet* ds = listDataSet(frame_);
    // Without open data or a key no id can be checked, so all are dropped.
    if (!ds || !ds->active() || identity_.lookField().isEmpty()) {
        list_->Clear();
        return;
    }
    // Runs backwards because Delete shifts the later entries down: removing entry 2 of 5 moves
    // only entries 3 and 4, which are already checked.
    for (int i = list_->Count() - 1; i >= 0; --i) {
        const Variant id = list_->Get(i);
        if (!identity_.locate(ds, id) || !canSelect(id))
            list_->Delete(i);
    }
}

// Adds the current record only to an empty list, without asking canSelect; a null id is skipped,
// so the list can still be empty afterwards.
void ListFrameSelection::selectCurrentWhenEmpty()
{
    if (on() && list_->Count() == 0) {
        const Variant id = identity_.nodeID();
        if (!id.isNull())
            list_->Add(id);
    }
}

} // namespace kx
