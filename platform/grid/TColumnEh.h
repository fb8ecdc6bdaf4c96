#pragma once

#include "platform/core/base/Event.h"
#include "platform/core/values/TStringList.h"
#include "platform/core/values/Variant.h"
#include "platform/grid/GridTypes.h"
#include "platform/grid/TFont.h"
#include "platform/grid/TGridCanvas.h"

#include <QColor>
#include <QObject>
#include <QString>

#include "kxplatform_export.h"

namespace kx {

class TDBGridEh;
class TDBGridColumnsEh;
class TField;
class TColumnEh;

// Parameters of one cell as a column's cell-parameter handler sees and changes them.
struct KXPLATFORM_EXPORT TColCellParamsEh {
    TCheckBoxState checkboxState = TCheckBoxState::cbUnchecked;
    QColor background = Qt::white;
    TFont font;
    QString text;
    QString hint; // the cell's tool tip; empty for none
    int recNo = -1; // the record the parameters are for
};

// The column's cell-parameter handler: sender (the column), edit mode, parameters to fill.
using TColCellParamsEventEh = Event<void(QObject* sender, bool editMode, TColCellParamsEh& params)>;

// What a column shows, in the order the grid decides it.
enum class TColumnEhType { ctCommon,
                           ctPickList,
                           ctLookupField,
                           ctKeyPickList,
                           ctCheckboxes };

// The title of a column: caption, alignment, sort marker and whether it acts as a button.
class KXPLATFORM_EXPORT TColumnTitleEh {
public:
    explicit TColumnTitleEh(TColumnEh* column) : column_(column) {}

    // The field's display label when no caption was set (an empty caption set counts).
    QString caption() const;
    void setCaption(const QString& caption);
    bool captionAssigned() const { return captionAssigned_; }

    TAlignment alignment() const { return alignment_; }
    void setAlignment(TAlignment alignment);

    TSortMarkerEh sortMarker() const { return sortMarker_; }
    void setSortMarker(TSortMarkerEh marker);

    // The column's own setting when one was made, else the grid's column default.
    bool titleButton() const;
    void setTitleButton(bool on);
    void restoreDefaultTitleButton();

private:
    TColumnEh* column_;
    QString caption_;
    bool captionAssigned_ = false;
    TAlignment alignment_ = TAlignment::taLeftJustify;
    TSortMarkerEh sortMarker_ = TSortMarkerEh::smNoneEh;
    bool titleButton_ = false;
    bool titleButtonAssigned_ = false;
};

// One column of a TDBGridEh, bound to a field of the grid's dataset by name (without regard
// to case). A column whose field the dataset lacks stays empty. Deleting a column removes it
// from its collection.
class KXPLATFORM_EXPORT TColumnEh : public QObject {
    Q_OBJECT
public:
    explicit TColumnEh(TDBGridColumnsEh* collection);
    ~TColumnEh() override;

    TDBGridColumnsEh* collection() const { return collection_; }
    TDBGridEh* grid() const;
    // Position in the collection; setting it moves the column.
    int index() const;
    void setIndex(int index);

    const QString& fieldName() const { return fieldName_; }
    void setFieldName(const QString& name);
    // The bound field of the grid's dataset, null when there is none.
    TField* field() const;

    TColumnTitleEh& title() { return title_; }
    const TColumnTitleEh& title() const { return title_; }

    // Width in pixels; 64 until set.
    int width() const { return width_; }
    void setWidth(int width);

    // Cell alignment: as set, else right for numeric fields and left for others.
    TAlignment alignment() const;
    void setAlignment(TAlignment alignment);

    bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool on);

    // How a data cell's text is drawn: the column's alignment, ampersands as themselves, and
    // either broken at words from the top or one line centred vertically.
    TDrawTextFlags cellTextFlags() const;

    // The column shows its values as check boxes.
    bool checkboxes() const { return checkboxes_; }
    void setCheckboxes(bool on);

    bool autoFitColWidth() const { return autoFitColWidth_; }
    void setAutoFitColWidth(bool on);

    bool visible() const { return visible_; }
    void setVisible(bool on);

    // Parallel lists: a field value found in the key list is shown as the pick-list text at the
    // same position. With check boxes, the first key means checked and the second unchecked.
    TStringList* keyList() const { return keyList_; }
    TStringList* pickList() const { return pickList_; }

    TColumnEhType getColumnType() const;
    // Whether the column shows a figure: a number or a date of its field, without a key or
    // pick list. A figure is never drawn cut (see figureThatFits).
    bool showsFigure() const;

    // The column's cell-parameter handler, called with the column as sender.
    TColCellParamsEventEh OnGetCellParams;

    // Text shown for the dataset's active record (the current one, or the row being painted),
    // with the key-list mapping applied; empty without a field or a record.
    QString displayText() const;
    // The same for record number recNo (1-based) without moving the dataset.
    QString displayText(int recNo) const;
    // The pick-list text the key list gives a value of the column's field (its text looked up
    // in the key list), empty when the key list lacks it.
    QString pickListText(const Variant& value) const;
    // Check-box state the values give for the active record.
    TCheckBoxState checkboxState() const;

    // The cell's parameters for the active record: text and check state, then the column's
    // cell-parameter handler. Font and background stay as the caller set them.
    void getColCellParams(bool editMode, TColCellParamsEh& params) const;

signals:
    void changed(); // anything the grid shows of the column

private:
    friend class TColumnTitleEh;
    void notify() { emit changed(); }
    QString mappedText(const TField* field) const;

    TDBGridColumnsEh* collection_;
    QString fieldName_;
    TColumnTitleEh title_;
    int width_ = 64;
    TAlignment alignment_ = TAlignment::taLeftJustify;
    bool alignmentAssigned_ = false;
    bool wordWrap_ = false;
    bool checkboxes_ = false;
    bool autoFitColWidth_ = false;
    bool visible_ = true;
    TStringList* keyList_;
    TStringList* pickList_;
};

} // namespace kx
