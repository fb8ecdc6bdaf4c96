// Multi-selection: the check column "_Select", the selection list of NodeIDs and the mouse
// rules that change it (toggle, Ctrl toggle, Shift range, plain click, select or clear all).
#include "kxExportToSun/listframe/Base_ListFrame.h"

#include "packages/kxLib/TVariantList.h"
#include "platform/core/recordset/Recordset.h"
#include "platform/data/DataSetScopes.h"
#include "platform/data/TADODataSet.h"
#include "platform/data/TDataSource.h"

#include <algorithm>

namespace kx {

namespace {

// The name also identifies the check column in clicks: GridTitleClick and GridMouseDown compare a
// column's field name with it.
const QString kSelectField = QStringLiteral("_Select");
const QString kSelectColumnSpec = QStringLiteral("Width=30;Title=选择;Checkbox=true;Index=0");

// Gives null for any other dataset class and for a null pointer, so callers use the result to
// choose between walking a clone and walking the dataset itself.
TCustomADODataSet* asAdo(TDataSet* ds) { return qobject_cast<TCustomADODataSet*>(ds); }

// A read-only clone of the dataset's recordset with its filter and, when asked, its sort: it
// walks the rows while the dataset and the grid stay where they are.
std::shared_ptr<Recordset> walkClone(TCustomADODataSet* ado, bool withSort)
{
    const RecordsetPtr& rs = ado->recordset();
    if (!rs)
        return nullptr;
    std::shared_ptr<Recordset> clone = rs->clone();
    // Positions found in the clone are compared with the dataset's record numbers, so both need
    // the same filter; a hidden row counted in one alone would shift every later number.
    const QString filter = rs->filter();
    if (!filter.isEmpty())
        clone->setFilter(filter);
    if (withSort) {
        const QString sort = rs->sort();
        if (!sort.isEmpty())
            clone->setSort(sort);
    }
    return clone;
}

} // namespace

// The list object lives only while multi-selection is on: it is created here, destroyed here, and
// used without a null check by toggleRow, addIfAccepted, selectRange and selectAll.
void TBaseListFrame::setMultiSelect(bool on)
{
    // A repeated call must stop here, or switching on twice would replace the list and count the
    // check column twice among the frozen ones.
    if (on == multiSelect())
        return;
    FAnchorNodeID = Variant();
    // Both handlers are bound before the branch because switching off compares them with what the
    // grid holds.
    const TGridMouseEvent ownMouseDown = TGridMouseEvent::bind(this, &TBaseListFrame::GridMouseDown);
    const TDBGridEhClickEvent ownTitleClick = TDBGridEhClickEvent::bind(this, &TBaseListFrame::GridTitleClick);
    if (on) {
        FSelectList = std::make_unique<TVariantList>();
        TColumnEh* column = FindGridColumn(kSelectField, true);
        ApplyColumnSpec(column, kSelectColumnSpec);
        column->OnGetCellParams = TColCellParamsEventEh::bind(this, &TBaseListFrame::SelectColumnGetCellParams);
        DBGridEh1->OnTitleClick = ownTitleClick;
        DBGridEh1->OnMouseDown = ownMouseDown;
        // The check column goes in at index 0, so two frozen columns become three to keep the same
        // data columns frozen. With none frozen the count stays 0.
        if (DBGridEh1->frozenCols() > 0)
            DBGridEh1->setFrozenCols(DBGridEh1->frozenCols() + 1);
        // The current record starts out selected, without askCanSelect being consulted.
        const Variant current = GetNodeID();
        if (!current.isNull())
            FSelectList->Add(current);
        DBGridEh1->invalidate();
        return;
    }
    FSelectList.reset();
    // A handler that someone else has since put on the grid stays in place; only the frame's own
    // is cleared.
    if (DBGridEh1->OnTitleClick == ownTitleClick)
        DBGridEh1->OnTitleClick.clear();
    if (DBGridEh1->OnMouseDown == ownMouseDown)
        DBGridEh1->OnMouseDown.clear();
    delete FindGridColumn(kSelectField, false);
    if (DBGridEh1->frozenCols() > 0)
        DBGridEh1->setFrozenCols(DBGridEh1->frozenCols() - 1);
    DBGridEh1->invalidate();
}

void TBaseListFrame::SelectColumnGetCellParams(QObject*, bool, TColCellParamsEh& params)
{
    if (!multiSelect())
        return;
    params.checkboxState = FSelectList->IndexOf(GetNodeID()) >= 0 ? TCheckBoxState::cbChecked
                                                                  : TCheckBoxState::cbUnchecked;
}

// ---- the anchor -----------------------------------------------------------------------------

void TBaseListFrame::setAnchorToCurrent()
{
    FAnchorNodeID = GetNodeID();
}

// Finds the anchor's current 1-based position by its id, so a sort or reload since the anchor was
// set doesn't matter. Returns -1 when there is no anchor or its record is no longer in the list.
int TBaseListFrame::anchorRecNo()
{
    TDataSet* ds = frameDataSet();
    if (FAnchorNodeID.isNull() || !ds || !ds->active() || ds->isEmpty())
        return -1;
    // A list of one item makes the comparison the same IndexOf that the selection uses.
    TVariantList anchor;
    anchor.Add(FAnchorNodeID);
    if (TCustomADODataSet* ado = asAdo(ds)) {
        const std::shared_ptr<Recordset> clone = walkClone(ado, true);
        if (!clone)
            return -1;
        for (clone->moveFirst(); !clone->eof(); clone->moveNext()) {
            if (anchor.IndexOf(GetRecordNodeID(nullptr, clone.get())) >= 0)
                return clone->absolutePosition();
        }
        return -1;
    }
    // Here the dataset's own cursor has to move, hence the scope. The record number is read before
    // the scope's destructor runs, while the cursor still stands on the found row.
    DataSetWalkScope walk(ds);
    return locateNode(ds, FAnchorNodeID) ? ds->recNo() : -1;
}

// ---- changing the selection -----------------------------------------------------------------

void TBaseListFrame::toggleRow()
{
    // The question is put before removal as well, so a refused record can neither be added nor
    // taken off by a toggle.
    const Variant id = GetNodeID();
    if (!askCanSelect(id))
        return;
    const int at = FSelectList->IndexOf(id);
    if (at >= 0)
        FSelectList->Delete(at);
    else
        FSelectList->Add(id);
    DBGridEh1->invalidate();
}

// Callers pass either a dataset or a recordset and null for the other; the id comes from the row
// on which that one stands.
void TBaseListFrame::addIfAccepted(TDataSet* dataSet, Recordset* recordset)
{
    const Variant id = GetRecordNodeID(dataSet, recordset);
    if (askCanSelect(id))
        FSelectList->Add(id);
}

// Replaces the selection with the accepted rows from lo to hi, both included and counted from 1.
// With the anchor at 7 and a press on 3, GridMouseDown passes 3 and 7, which covers five rows. The
// dataset must be open and not empty, which GridMouseDown checks.
void TBaseListFrame::selectRange(int lo, int hi)
{
    FSelectList->Clear();
    TDataSet* ds = frameDataSet();
    if (TCustomADODataSet* ado = asAdo(ds)) {
        const std::shared_ptr<Recordset> clone = walkClone(ado, true);
        if (clone && lo <= clone->recordCount()) {
            clone->setAbsolutePosition(lo);
            while (!clone->eof()) {
                const int position = clone->absolutePosition();
                // A negative position is no row number, so the walk ends there as it does past hi.
                if (position < 0 || position > hi)
                    break;
                addIfAccepted(nullptr, clone.get());
                clone->moveNext();
            }
        }
    } else {
        DataSetWalkScope walk(ds);
        ds->setRecNo(lo);
        // The eof test is needed when hi is the last record: next() then stays on that record, and
        // its number never exceeds hi.
        while (!ds->eof() && ds->recNo() <= hi) {
            addIfAccepted(ds, nullptr);
            ds->next();
        }
    }
    DBGridEh1->invalidate();
}

// Adds to the list without clearing it or repainting; GridTitleClick calls it only with an empty
// list and repaints afterwards. The order of rows doesn't matter here, so the clone goes without
// the sort.
void TBaseListFrame::selectAll()
{
    TDataSet* ds = frameDataSet();
    if (TCustomADODataSet* ado = asAdo(ds)) {
        const std::shared_ptr<Recordset> clone = walkClone(ado, false);
        if (clone && clone->recordCount() > 0) {
            FSelectList->Reserve(FSelectList->Count() + clone->recordCount());
            for (clone->moveFirst(); !clone->eof(); clone->moveNext())
                addIfAccepted(nullptr, clone.get());
        }
        return;
    }
    DataSetWalkScope walk(ds);
    for (ds->first(); !ds->eof(); ds->next())
        addIfAccepted(ds, nullptr);
}

// A click on the check column's title clears any selection, even a partial one, and selects all
// only from empty. With 3 of 10 rows selected, the first click leaves none and the second takes
// all accepted rows.
void TBaseListFrame::GridTitleClick(TColumnEh* column)
{
    if (!multiSelect() || !column || column->fieldName() != kSelectField)
        return;
    FAnchorNodeID = Variant();
    if (FSelectList->Count() > 0) {
        FSelectList->Clear();
    } else {
        TDataSet* ds = frameDataSet();
        // Without key fields a row has no id to put in the list.
        if (ds && ds->active() && !ds->isEmpty() && !FLookField.isEmpty())
            selectAll();
    }
    DBGridEh1->invalidate();
}

// The order of the tests decides the outcome: check column first, then Ctrl alone, Shift, a plain
// left press, and other buttons last. The dataset's current record is taken as the pressed row;
// the cell only tells whether and in which column data was hit.
void TBaseListFrame::GridMouseDown(QObject*, TMouseButton button, TShiftState shift, int x, int y)
{
    TDataSet* ds = frameDataSet();
    if (!ds || !ds->active() || ds->isEmpty() || !multiSelect())
        return;
    const TGridCoord cell = DBGridEh1->MouseCoord(x, y);
    const int firstDataRow = (DBGridEh1->options() & dgTitles) ? 1 : 0;
    if (cell.x < 0 || cell.y < firstDataRow)
        return;
    const int columnIndex = DBGridEh1->rawToDataColumn(cell.x);
    TColumnEh* column = columnIndex >= 0 ? DBGridEh1->columns()->items(columnIndex) : nullptr;
    // Read before anchorRecNo, which may move the dataset's cursor.
    const int recNo = ds->recNo();

    // The pressed button shows in the shift state too; only the keys and other buttons count.
    const TShiftState held = shift & ~TShiftState(ssLeft | ssDouble);
    // This applies to any button and any keys, and leaves the anchor as it was.
    if (column && column->fieldName() == kSelectField) {
        toggleRow();
    } else if (button == TMouseButton::mbLeft && held == TShiftState(ssCtrl)) {
        // Ctrl must be the only key: with Ctrl+Shift the value of held differs from ssCtrl and the
        // press goes to the range branch.
        setAnchorToCurrent();
        toggleRow();
    } else if (button == TMouseButton::mbLeft && (shift & ssShift)) {
        const int anchor = anchorRecNo();
        // Without a usable anchor a Shift press only sets one, and the selection stays as it is.
        if (anchor < 0)
            setAnchorToCurrent();
        else
            selectRange(std::min(anchor, recNo), std::max(anchor, recNo));
    } else if (button == TMouseButton::mbLeft) {
        // The anchor moves even when the record is then refused.
        setAnchorToCurrent();
        const Variant id = GetNodeID();
        if (!askCanSelect(id))
            return;
        if (FMultiSelectEx) {
            const int at = FSelectList->IndexOf(id);
            if (at >= 0)
                FSelectList->Delete(at);
            else
                FSelectList->Add(id);
        } else {
            FSelectList->Clear();
            FSelectList->Add(id);
        }
        DBGridEh1->invalidate();
    } else {
        // Other buttons outside the check column drop the anchor but keep the selection.
        FAnchorNodeID = Variant();
    }
}

} // namespace kx
