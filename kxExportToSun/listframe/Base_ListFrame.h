#pragma once

#include "kxExportToSun/listframe/ListFrameTypes.h"
#include "platform/components/TFrame.h"
#include "platform/core/values/TStringList.h"
#include "platform/core/values/Variant.h"
#include "platform/grid/TDBGridEh.h"

#include <QKeySequence>
#include <QString>
#include <memory>

#include "kxlistframe_export.h"

namespace kx {

class ListFrameCellPainting;
class ListFrameColumns;
class ListFrameFind;
class ListFrameNodeIdentity;
class ListFrameSelection;
class ListFrameSorting;
class ListFrameVerify;
class Recordset;
class TAction;
class TActionList;
class TDataSet;
class TDataSource;
class TForm;
class TImageList;
class TkxFindDialog;
class TMenuItem;
class TPopupMenu;
class TVariantList;

// Gives every action owned directly by owner whose hint is empty and whose caption is not its
// caption as hint, in component order.
KXLISTFRAME_EXPORT void hintsFromCaptions(QObject* owner);

// The item at the end of a caption path ("a|b|c") in menu, each step matched without regard to
// case and "&" marks; missing steps are created when autoCreate is set. The reached item's click
// handler becomes onClick (an empty one removes it). Null for no menu, an empty path or segment,
// or a missing step without autoCreate.
KXLISTFRAME_EXPORT TMenuItem* GetMenuItemByPath(TPopupMenu* menu, const QString& path, bool autoCreate,
                                                const TNotifyEvent& onClick);

// Sorts the rows of grid's ADO dataset by fieldName: the column that last showed a marker gives
// the direction (flipped when it is this field); afterwards every column on the field shows the
// direction and the others none. Nothing for an empty name or a missing, closed or non-ADO
// dataset; the markers change only after the dataset took the sort.
KXLISTFRAME_EXPORT void SortGridByField(QObject* grid, const QString& fieldName);

// What a find step that found nothing says: "没有找到“text”".
KXLISTFRAME_EXPORT QString FindNotFoundText(const QString& text);

// A reusable frame showing a list of records: a read-only grid over dsData, a popup menu and an
// action list with the node actions. The owner binds a dataset to dsData or answers OnRefresh,
// and answers the node events. A row is identified by its NodeID: Null, the value of the single
// key field named by LookField, or an array of the key values in LookField's order. The frame
// holds its components and the node actions; each facility is a part that it owns and hands
// its properties and handlers to (node identity, columns, sorting, selection, review columns,
// find, cell painting).
class KXLISTFRAME_EXPORT TBaseListFrame : public TFrame {
    Q_OBJECT
public:
    explicit TBaseListFrame(QWidget* owner = nullptr);
    ~TBaseListFrame() override;

    // Components, reachable by name from the owner.
    TDataSource* dsData = nullptr;
    TImageList* ImageList = nullptr;
    TActionList* ActionList1 = nullptr;
    TAction* acAdd = nullptr;
    TAction* acOpen = nullptr;
    TAction* acEdit = nullptr;
    TAction* acDel = nullptr;
    TAction* acUndo = nullptr;
    TAction* acVerify = nullptr;
    TAction* acUnVerify = nullptr;
    TAction* acRefresh = nullptr;
    TAction* acFind = nullptr;
    TAction* acClose = nullptr;
    // "查找下一个", F3: the last find step again, once the dialog is closed.
    TAction* acFindNext = nullptr;
    TPopupMenu* PopupMenu1 = nullptr;
    TMenuItem* NacOpen = nullptr;
    TMenuItem* NacVerify = nullptr;
    TMenuItem* NacUnVerify = nullptr;
    TMenuItem* Nac_Sep1 = nullptr;
    TMenuItem* NacAdd = nullptr;
    TMenuItem* NacEdit = nullptr;
    TMenuItem* NacDel = nullptr;
    TMenuItem* NacUndo = nullptr;
    TMenuItem* Nac_Sep2 = nullptr;
    TMenuItem* NacRefresh = nullptr;
    TMenuItem* NacFind = nullptr;
    TMenuItem* NacFindNext = nullptr;
    TDBGridEh* DBGridEh1 = nullptr;

    // Published properties.
    const QString& ID() const { return FID; }
    void setID(const QString& id) { FID = id; }

    bool sortEnabled() const;
    void setSortEnabled(bool on);

    // True while acFind has its execute handler.
    bool findEnabled() const;
    void setFindEnabled(bool on);

    bool colVisibility() const;
    void setColVisibility(bool on);

    // True exactly while the selection list exists.
    bool multiSelect() const;
    virtual void setMultiSelect(bool on);
    bool multiSelectEx() const;
    void setMultiSelectEx(bool on);
    const TCanSelectEvent& onCanSelect() const;
    void setOnCanSelect(TCanSelectEvent e);
    const TMultiSelectAction& multiSelectAction() const { return FMultiSelectAction; }
    void setMultiSelectAction(TMultiSelectAction e) { FMultiSelectAction = std::move(e); }

    // The key field names, normalised: ";" and "|" read as ",", one leading and one trailing
    // "," dropped, blanks around the text removed.
    const QString& lookField() const;
    void setLookField(const QString& text);

    const TRefreshEvent& onRefresh() const;
    void setOnRefresh(TRefreshEvent e);
    const TAddNodeEvent& onAddNode() const { return FOnAddNode; }
    void setOnAddNode(TAddNodeEvent e) { FOnAddNode = std::move(e); }
    const TEditNodeEvent& onEditNode() const { return FOnEditNode; }
    void setOnEditNode(TEditNodeEvent e) { FOnEditNode = std::move(e); }
    const TEditNodeEvent& onDelNode() const { return FOnDelNode; }
    void setOnDelNode(TEditNodeEvent e) { FOnDelNode = std::move(e); }
    const TEditNodeEvent& onOpenNode() const { return FOnOpenNode; }
    void setOnOpenNode(TEditNodeEvent e);

    bool verifyEnabled() const;
    virtual void SetVerifyEnabled(bool on);
    TVerifyModes verifyModes() const;
    virtual void SetVerifyModes(TVerifyModes modes);
    const TEditNodeEvent& onVerifyNode() const { return FOnVerifyNode; }
    void setOnVerifyNode(TEditNodeEvent e) { FOnVerifyNode = std::move(e); }
    const TEditNodeEvent& onUndoNode() const { return FOnUndoNode; }
    void setOnUndoNode(TEditNodeEvent e) { FOnUndoNode = std::move(e); }
    const TEditNodeEvent& onUnVerifyNode() const { return FOnUnVerifyNode; }
    void setOnUnVerifyNode(TEditNodeEvent e) { FOnUnVerifyNode = std::move(e); }

    // Column facilities.
    // The first column bound to fieldName (ASCII case-insensitive); with autoCreate a new last
    // column with a centred title when none is.
    TColumnEh* FindGridColumn(const QString& fieldName, bool autoCreate);
    // Applies a column specification such as "Width=30;Title=X;Checkbox=true;Index=0". Raises
    // nothing: unknown keys, items without "=", empty or unconvertible values are passed over.
    void ApplyColumnSpec(TColumnEh* column, const QString& spec);
    // Fits a column to its title and the rows in view.
    void AutoWidth(TColumnEh* column);
    void ColumnMenuPopup(QObject* sender);
    void ColumnMenuItemClick(QObject* sender);
    void GridTitleBtnClick(QObject* sender, int aCol, TColumnEh* column);
    void SelectColumnGetCellParams(QObject* sender, bool editMode, TColCellParamsEh& params);
    void GridTitleClick(TColumnEh* column);
    void GridMouseDown(QObject* sender, TMouseButton button, TShiftState shift, int x, int y);

    // State read by owners and tests.
    const TStringList& keyFields() const;
    bool keysFromRecordset() const;
    TVariantList* selectList() const;
    // Record number of the Shift-range anchor in the current order; -1 for none (also when the
    // anchor's row has gone).
    int anchorRecNo();

    // Node identity and refresh.
    Variant GetNodeID();
    // Exactly one of dataSet and recordset is given.
    Variant GetRecordNodeID(TDataSet* dataSet, Recordset* recordset);
    bool KeysNeedRecordset(TDataSet* dataSet);
    virtual void RefreshData(Variant nodeID);
    void RefreshList();
    void PruneSelection();

    // Cell painting of the frame, bound to the grid's column-cell drawing event. The grid's
    // dghData3D option (off in the frame's layout) shrinks each cell by 1 px on every side and
    // narrows the horizontal text margin from 2 to 1.
    void GridDrawColumnCell(QObject* sender, const QRect& rect, int dataCol, TColumnEh* column,
                            TGridDrawState state);

    // Handlers bound to the grid and the actions.
    void GridListDblClick(QObject* sender);
    void DBGridEh1KeyDown(QObject* sender, int& key, TShiftState shift);
    void DBGridEh1GetCellParams(QObject* sender, TColumnEh* column, TFont& font,
                                QColor& background, TGridDrawState state);
    void acAddExecute(QObject* sender);
    void acOpenExecute(QObject* sender);
    void acEditExecute(QObject* sender);
    void acDelExecute(QObject* sender);
    void acUndoExecute(QObject* sender);
    void acVerifyExecute(QObject* sender);
    void acUnVerifyExecute(QObject* sender);
    void acRefreshExecute(QObject* sender);
    void acFindExecute(QObject* sender);
    void acCloseExecute(QObject* sender);
    void acSelectUpdate(QObject* sender);
    void acFindUpdate(QObject* sender);
    // One find step: from the record after the current one, wrapping past the last, to the
    // next record in which the dialog's range shows its text; back to the start when none.
    void DoFind(TkxFindDialog* sender);
    // The last find step again, with the last text and range, without the dialog; nothing
    // found is said beside the current line. Without a last text it opens the dialog.
    void acFindNextExecute(QObject* sender);
    void acFindNextUpdate(QObject* sender);

    // The find dialog's text and range of the last find step.
    const QString& findText() const;
    const QString& findRange() const;

    // The 13 x 13 check box centred in a cell; a side shorter than 13 takes the cell's extent.
    static QRect checkBoxRect(const QRect& cell);

    // Brought to the front, the frame takes the focus (its grid) and its action lists move to
    // the front of its form's short-cut lists, so its keys win over other frames' on the form.
    void setZOrder(bool topMost) override;

protected:
    // The key value of the field name: from the recordset when one is given, else the dataset.
    Variant ReadKeyValue(TDataSet* dataSet, Recordset* recordset, const QString& name);

private:
    void createComponents();
    TAction* makeAction(const char* name, const QString& caption, int image,
                        const QKeySequence& shortCut, void (TBaseListFrame::*execute)(QObject*));
    TMenuItem* makeItem(const char* name, TAction* action);
    Variant targetNodeID();
    void runEditEvent(const TEditNodeEvent& event);
    bool canTakeFocus() const;
    void moveActionListsToFront(TForm* form);

    QString FID;
    TMultiSelectAction FMultiSelectAction;
    TAddNodeEvent FOnAddNode;
    TEditNodeEvent FOnEditNode;
    TEditNodeEvent FOnDelNode;
    TEditNodeEvent FOnOpenNode;
    TEditNodeEvent FOnVerifyNode;
    TEditNodeEvent FOnUndoNode;
    TEditNodeEvent FOnUnVerifyNode;

    std::unique_ptr<ListFrameNodeIdentity> identity_;
    std::unique_ptr<ListFrameColumns> columns_;
    std::unique_ptr<ListFrameSorting> sorting_;
    std::unique_ptr<ListFrameSelection> selection_;
    std::unique_ptr<ListFrameVerify> verify_;
    std::unique_ptr<ListFrameFind> find_;
    std::unique_ptr<ListFrameCellPainting> painting_;
};

} // namespace kx
