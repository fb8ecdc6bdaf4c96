/*
 * Drives a dataset directly from a Recordset: opening copies the field descriptions into field
 * definitions, and moving, sorting and filtering are passed on to the recordset. The recordset
 * holds the cursor, so the base class's own end and start marks play no part here. Record numbers
 * are 1-based on the dataset side, while rows are 0-based in the recordset's value and bookmark
 * calls; the conversion happens in this code.
 */
#include "platform/data/TADODataSet.h"

#include "platform/core/Exception.h"

namespace kx {

// For example, a Decimal of scale 6 becomes ftBCD and one of scale 2 ftFMTBcd, while a Currency of
// scale 4 stays ftCurrency.
TFieldType adoFieldType(const FieldInfo& info)
{
    switch (info.type) {
    case FieldType::String:
        return TFieldType::ftWideString;
    case FieldType::Boolean:
        return TFieldType::ftBoolean;
    case FieldType::Int8:
    case FieldType::Int16:
    case FieldType::UInt8:
        return TFieldType::ftSmallint;
    case FieldType::UInt16:
        return TFieldType::ftWord;
    case FieldType::Int32:
        return TFieldType::ftInteger;
    // UInt32 reaches 4294967295, which a signed 32-bit integer cannot hold, so it goes to the
    // 64-bit type.
    case FieldType::UInt32:
    case FieldType::Int64:
    case FieldType::UInt64:
        return TFieldType::ftLargeint;
    case FieldType::Single:
    case FieldType::Double:
        return TFieldType::ftFloat;
    case FieldType::Currency:
        return info.numericScale > 4 ? TFieldType::ftBCD : TFieldType::ftCurrency;
    case FieldType::Numeric:
    case FieldType::Decimal:
        return info.numericScale > 4 ? TFieldType::ftBCD : TFieldType::ftFMTBcd;
    case FieldType::Date:
        return TFieldType::ftDate;
    case FieldType::DateTime:
    case FieldType::DateTimeTz:
        return TFieldType::ftDateTime;
    }
    return TFieldType::ftUnknown;
}

TCustomADODataSet::TCustomADODataSet(QObject* owner) : TDataSet(owner) {}

void TCustomADODataSet::setRecordset(RecordsetPtr recordset)
{
    // Closing has to come first: open() does nothing on a dataset that is already active, so the
    // fields would still describe the old recordset.
    close();
    recordset_ = std::move(recordset);
    if (recordset_)
        open();
}

QString TCustomADODataSet::sort() const
{
    return recordset_ ? recordset_->sort() : QString();
}

void TCustomADODataSet::setSort(const QString& sortText)
{
    if (!active() || !recordset_)
        throw Exception(QStringLiteral("Cannot perform this operation on a closed dataset"));
    // If the recordset raises here, no change is announced.
    recordset_->setSort(sortText);
    notifyDataChanged();
}

QString TCustomADODataSet::filter() const
{
    return recordset_ ? recordset_->filter() : QString();
}

void TCustomADODataSet::setFilter(const QString& criteria)
{
    if (!active() || !recordset_)
        throw Exception(QStringLiteral("Cannot perform this operation on a closed dataset"));
    recordset_->setFilter(criteria);
    notifyDataChanged();
}

int TCustomADODataSet::recordCount() const
{
    return active() && recordset_ ? recordset_->recordCount() : 0;
}

int TCustomADODataSet::recNo() const
{
    if (!active() || !recordset_)
        return -1;
    // Positions that are not positive stand for no current record and are all reported as -1.
    const int pos = recordset_->absolutePosition();
    return pos > 0 ? pos : -1;
}

void TCustomADODataSet::setRecNo(int value)
{
    if (!active() || !recordset_ || value < 1 || value > recordset_->recordCount())
        return;
    // Staying on the same record sends no notification from here; locate() and gotoBookmark()
    // notice that and send it themselves.
    if (recordset_->absolutePosition() == value)
        return;
    recordset_->setAbsolutePosition(value);
    notifyDataChanged();
}

void TCustomADODataSet::doOpen()
{
    // The base class is not yet active at this point, so this class's recordCount() would still
    // return 0; that is why the recordset is asked directly throughout.
    if (!recordset_)
        throw Exception(QStringLiteral("The dataset has no recordset to open"));
    std::vector<TFieldDef> defs;
    defs.reserve(static_cast<std::size_t>(recordset_->fieldCount()));
    for (int i = 0; i < recordset_->fieldCount(); ++i) {
        const FieldInfo& info = recordset_->field(i);
        TFieldDef def;
        def.name = info.name;
        def.dataType = adoFieldType(info);
        def.size = info.definedSize;
        def.precision = info.precision;
        def.numericScale = info.numericScale;
        def.hiddenCol = info.hidden;
        defs.push_back(def);
    }
    // The definitions keep the recordset's column order, so a field's index is also the column
    // index passed to valueAt.
    setFieldDefs(std::move(defs));
    if (recordset_->recordCount() > 0)
        recordset_->moveFirst();
}

// Nothing to release: the recordset stays held, so a later open() can use it again.
void TCustomADODataSet::doClose() {}

// The four moves do not notify; the public first(), last(), next() and prior() do that once the
// move is done.
void TCustomADODataSet::doFirst()
{
    if (recordset_ && recordset_->recordCount() > 0)
        recordset_->moveFirst();
}

void TCustomADODataSet::doLast()
{
    if (recordset_ && recordset_->recordCount() > 0)
        recordset_->moveLast();
}

void TCustomADODataSet::doNext()
{
    if (recordset_ && !recordset_->eof())
        recordset_->moveNext();
}

void TCustomADODataSet::doPrior()
{
    if (recordset_ && !recordset_->bof())
        recordset_->movePrevious();
}

bool TCustomADODataSet::doEof() const
{
    return !recordset_ || recordset_->eof();
}

bool TCustomADODataSet::doBof() const
{
    return !recordset_ || recordset_->bof();
}

// Record 1 is row 0. The recordset is not checked, so callers must make sure that the dataset is
// open.
Variant TCustomADODataSet::valueAt(int recNo, int fieldIndex) const
{
    return recordset_->valueAt(recNo - 1, fieldIndex);
}

TDataSet::TBookmark TCustomADODataSet::bookmarkOf(int recNo) const
{
    return recordset_->bookmarkAt(recNo - 1);
}

int TCustomADODataSet::recNoOf(TBookmark bookmark) const
{
    if (!recordset_)
        return -1;
    // A position of 0 is a valid find and becomes record 1; a negative one means the bookmark has
    // no visible record.
    const int pos = recordset_->positionOf(bookmark);
    return pos >= 0 ? pos + 1 : -1;
}

} // namespace kx
