/*
 * Keeps one grid column's settings and turns field values into cell text and check states. Setters
 * store a changed value and call notify; caption, alignment and title button follow the field or
 * the grid's defaults until they are assigned. The field is looked up by name on each use, so it
 * follows the dataset the grid has at that moment. Most readers use the dataset's active record,
 * which the caller must have set; displayText with a record number sets it for itself.
 */
#include "platform/grid/TColumnEh.h"

#include "platform/data/TDataSet.h"
#include "platform/data/TField.h"
#include "platform/grid/TDBGridColumnsEh.h"
#include "platform/grid/TDBGridEh.h"

namespace kx {

// ---- TColumnTitleEh ----------------------------------------------------------------------

QString TColumnTitleEh::caption() const
{
    // The flag, not the text, tells whether a caption was set, so an empty caption can be assigned
    // on purpose.
    if (captionAssigned_)
        return caption_;
    if (const TField* f = column_->field())
        return f->displayLabel();
    return column_->fieldName();
}

void TColumnTitleEh::setCaption(const QString& caption)
{
    // Assigning the text already shown by default is still a change: from then on the caption no
    // longer follows the field's label.
    if (captionAssigned_ && caption == caption_)
        return;
    caption_ = caption;
    captionAssigned_ = true;
    column_->notify();
}

void TColumnTitleEh::setAlignment(TAlignment alignment)
{
    if (alignment == alignment_)
        return;
    alignment_ = alignment;
    column_->notify();
}

void TColumnTitleEh::setSortMarker(TSortMarkerEh marker)
{
    if (marker == sortMarker_)
        return;
    sortMarker_ = marker;
    column_->notify();
}

bool TColumnTitleEh::titleButton() const
{
    if (titleButtonAssigned_)
        return titleButton_;
    if (const TDBGridEh* g = column_->grid())
        return g->columnDefValues().title.titleButton;
    return false;
}

void TColumnTitleEh::setTitleButton(bool on)
{
    // The first assignment goes through even if the stored value is equal, because it detaches the
    // title from the grid's default.
    if (titleButtonAssigned_ && on == titleButton_)
        return;
    titleButton_ = on;
    titleButtonAssigned_ = true;
    column_->notify();
}

void TColumnTitleEh::restoreDefaultTitleButton()
{
    if (!titleButtonAssigned_)
        return;
    // The stored value stays but is not read while the flag is off; titleButton answers from the
    // grid's defaults again.
    titleButtonAssigned_ = false;
    column_->notify();
}

// ---- TColumnEh ---------------------------------------------------------------------------

TColumnEh::TColumnEh(TDBGridColumnsEh* collection)
    : QObject(collection), collection_(collection), title_(this),
      keyList_(new TStringList(this)), pickList_(new TStringList(this))
{
    // Editing either list can change the column type and the texts shown, so it is reported like a
    // setter's change.
    connect(keyList_, &TStringList::changed, this, &TColumnEh::notify);
    connect(pickList_, &TStringList::changed, this, &TColumnEh::notify);
}

TColumnEh::~TColumnEh()
{
    if (collection_)
        collection_->detach(this);
}

TDBGridEh* TColumnEh::grid() const { return collection_ ? collection_->grid() : nullptr; }

int TColumnEh::index() const { return collection_ ? collection_->indexOf(this) : -1; }

void TColumnEh::setIndex(int index)
{
    if (collection_)
        collection_->move(this->index(), index);
}

void TColumnEh::setFieldName(const QString& name)
{
    if (name == fieldName_)
        return;
    fieldName_ = name;
    notify();
}

TField* TColumnEh::field() const
{
    // Null is an ordinary answer here: no field name, no grid, no dataset or no such field.
    // Callers must test for it.
    if (fieldName_.isEmpty())
        return nullptr;
    const TDBGridEh* g = grid();
    const TDataSet* ds = g ? g->dataSet() : nullptr;
    return ds ? ds->findField(fieldName_) : nullptr;
}

void TColumnEh::setWidth(int width)
{
    // Clamped before the comparison, so -5 on a column of width 0 counts as no change and sends no
    // notification.
    width = std::max(0, width);
    if (width == width_)
        return;
    width_ = width;
    notify();
}

TDrawTextFlags TColumnEh::cellTextFlags() const
{
    TDrawTextFlags flags = dtNoPrefix;
    switch (alignment()) {
    case TAlignment::taRightJustify: flags |= dtRight; break;
    case TAlignment::taCenter: flags |= dtCenter; break;
    case TAlignment::taLeftJustify: break;
    }
    // Wrapped text gets neither dtSingleLine nor dtVCenter and so starts at the top. An unwrapped
    // numeric column with default alignment ends up with dtNoPrefix, dtRight, dtSingleLine and
    // dtVCenter.
    return flags | (wordWrap() ? dtWordBreak : (dtSingleLine | dtVCenter));
}

TAlignment TColumnEh::alignment() const
{
    if (alignmentAssigned_)
        return alignment_;
    const TField* f = field();
    // Numbers go right; dates, text and columns without a field go left.
    return f && f->isNumeric() ? TAlignment::taRightJustify : TAlignment::taLeftJustify;
}

void TColumnEh::setAlignment(TAlignment alignment)
{
    if (alignmentAssigned_ && alignment == alignment_)
        return;
    alignment_ = alignment;
    alignmentAssigned_ = true;
    notify();
}

void TColumnEh::setWordWrap(bool on)
{
    if (on == wordWrap_)
        return;
    wordWrap_ = on;
    notify();
}

void TColumnEh::setCheckboxes(bool on)
{
    if (on == checkboxes_)
        return;
    checkboxes_ = on;
    notify();
}

void TColumnEh::setAutoFitColWidth(bool on)
{
    if (on == autoFitColWidth_)
        return;
    autoFitColWidth_ = on;
    notify();
}

void TColumnEh::setVisible(bool on)
{
    if (on == visible_)
        return;
    visible_ = on;
    notify();
}

bool TColumnEh::showsFigure() const
{
    // A column with a key or pick list is no figure even over an integer field, so its text is
    // never replaced by "###".
    if (getColumnType() != TColumnEhType::ctCommon)
        return false;
    const TField* f = field();
    if (!f)
        return false;
    const TFieldType type = f->dataType();
    return f->isNumeric() || type == TFieldType::ftDate || type == TFieldType::ftDateTime;
}

TColumnEhType TColumnEh::getColumnType() const
{
    // The order sets the precedence: check boxes win over a key list, and a key list over a pick
    // list alone.
    if (checkboxes_)
        return TColumnEhType::ctCheckboxes;
    if (keyList_->count() > 0)
        return TColumnEhType::ctKeyPickList;
    if (pickList_->count() > 0)
        return TColumnEhType::ctPickList;
    return TColumnEhType::ctCommon;
}

namespace {
// The field of the column when the dataset stands on a readable record.
const TField* readableField(const TColumnEh& column)
{
    const TField* f = column.field();
    if (!f)
        return nullptr;
    const TDataSet* ds = f->dataSet();
    if (!ds || !ds->active())
        return nullptr;
    const int rec = ds->activeRecNo();
    // An active dataset may still have no record to read: when it is empty, recordCount is 0 and
    // no record number passes.
    if (rec < 1 || rec > ds->recordCount())
        return nullptr;
    return f;
}
} // namespace

QString TColumnEh::mappedText(const TField* f) const
{
    // With a key list the field's value is only a key, and the field's display format plays no
    // part.
    if (keyList_->count() > 0)
        return pickListText(f->value());
    return f->displayText();
}

QString TColumnEh::pickListText(const Variant& value) const
{
    // The field's text, as TField::asString gives it.
    const int at = keyList_->indexOf(value.toString());
    // With keys 1, 2, 3 and texts Open, Closed, the value 2 shows Closed. The value 3 is found at
    // position 2, past the last text, and shows empty, as does an unknown key.
    return at >= 0 && at < pickList_->count() ? pickList_->at(at) : QString();
}

QString TColumnEh::displayText() const
{
    const TField* f = readableField(*this);
    return f ? mappedText(f) : QString();
}

QString TColumnEh::displayText(int recNo) const
{
    const TField* f = field();
    const TDataSet* ds = f ? f->dataSet() : nullptr;
    if (!ds || !ds->active() || recNo < 1 || recNo > ds->recordCount())
        return {};
    // Makes recNo active just while the text is built; the range was checked above, before the
    // switch.
    TDataSet::ActiveRecordScope scope(ds, recNo);
    return mappedText(f);
}

TCheckBoxState TColumnEh::checkboxState() const
{
    const TField* f = readableField(*this);
    if (!f)
        return TCheckBoxState::cbUnchecked;
    // The first key means checked, the second unchecked, any other text grayed. With the keys Y
    // and N, X is grayed; with Y alone, N is grayed too.
    if (keyList_->count() > 0) {
        const QString text = f->asString();
        if (text == keyList_->at(0))
            return TCheckBoxState::cbChecked;
        if (keyList_->count() > 1 && text == keyList_->at(1))
            return TCheckBoxState::cbUnchecked;
        return TCheckBoxState::cbGrayed;
    }
    const Variant v = f->value();
    // Without a key list a null shows as unchecked, not grayed.
    if (v.isNull())
        return TCheckBoxState::cbUnchecked;
    try {
        return v.toBool() ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked;
    } catch (const std::exception&) {
        // A value that cannot be read as a boolean shows grayed instead of failing the whole cell.
        return TCheckBoxState::cbGrayed;
    }
}

void TColumnEh::getColCellParams(bool editMode, TColCellParamsEh& params) const
{
    const TField* f = field();
    // A column without a field still reports the record number, taken from the grid's dataset.
    const TDataSet* ds = f ? f->dataSet() : (grid() ? grid()->dataSet() : nullptr);
    params.recNo = ds && ds->active() ? ds->activeRecNo() : -1;
    params.text = displayText();
    params.checkboxState = checkboxState();
    // Runs last, so it sees the finished text and state and can replace them. Font and background
    // are not set here; the caller fills them in beforehand.
    if (OnGetCellParams)
        OnGetCellParams(const_cast<TColumnEh*>(this), editMode, params);
}

} // namespace kx
