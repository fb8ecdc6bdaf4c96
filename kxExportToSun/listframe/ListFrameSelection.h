#pragma once

#include "kxExportToSun/listframe/ListFrameTypes.h"
#include "platform/core/values/Variant.h"
#include "platform/grid/TDBGridEh.h"

#include <memory>

namespace kx {

class ListFrameNodeIdentity;
class Recordset;
class TBaseListFrame;
class TDataSet;
class TVariantList;

// Multi-selection: the check column "_Select", the list of selected NodeIDs and the mouse rules
// that change it (toggle, Ctrl toggle, Shift range from an anchor, plain click, select or clear
// all). The list exists exactly while multi-selection is on.
class ListFrameSelection {
public:
    ListFrameSelection(TBaseListFrame& frame, ListFrameNodeIdentity& identity);
    ~ListFrameSelection();
    ListFrameSelection(const ListFrameSelection&) = delete;
    ListFrameSelection& operator=(const ListFrameSelection&) = delete;

    bool on() const { return list_ != nullptr; }
    void setOn(bool on);
    TVariantList* list() const { return list_.get(); }
    bool clickToggles() const { return clickToggles_; }
    void setClickToggles(bool on) { clickToggles_ = on; }
    const TCanSelectEvent& onCanSelect() const { return onCanSelect_; }
    void setOnCanSelect(TCanSelectEvent e) { onCanSelect_ = std::move(e); }

    // Whether OnCanSelect lets nodeID be selected (true when unassigned).
    bool canSelect(const Variant& nodeID);
    // The check box of the "_Select" cell of the row being painted.
    void checkCellParams(TColCellParamsEh& params);
    int anchorRecNo();
    void titleClick(TColumnEh* column);
    void mouseDown(TMouseButton button, TShiftState shift, int x, int y);
    // Drops the NodeIDs no longer in the list or no longer selectable.
    void prune();
    // After a refresh: with nothing selected, the current record is.
    void selectCurrentWhenEmpty();

private:
    void setAnchorToCurrent();
    void toggleRow();
    void selectRange(int lo, int hi);
    void selectAll();
    // Appends the accepted NodeID of a clone's or the dataset's current record.
    void addIfAccepted(TDataSet* dataSet, Recordset* recordset);

    TBaseListFrame& frame_;
    ListFrameNodeIdentity& identity_;
    std::unique_ptr<TVariantList> list_;
    // The anchor row by identity, so that it stays the same row across a refresh or a sort;
    // Null means no anchor.
    Variant anchorNodeID_;
    bool clickToggles_ = false;
    TCanSelectEvent onCanSelect_;
};

} // namespace kx
