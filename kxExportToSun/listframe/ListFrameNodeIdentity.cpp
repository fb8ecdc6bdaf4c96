/*
 * Turns the key-field text into a list of names and reads a row's identity through it, as a single
 * value or as an array. The parsed names feed the reading, the search and the test whether values
 * must come from the recordset. That test's result is stored by refreshData after a reload and
 * steers nodeID from then on. refreshData takes the identity before it calls the handler and uses
 * it afterwards to return to the record.
 */
#include "kxExportToSun/listframe/ListFrameNodeIdentity.h"

#include "kxExportToSun/listframe/Base_ListFrame.h"
#include "platform/core/values/TStringList.h"

#include "kxExportToSun/listframe/ListSplitting.h"
#include "packages/kxLib/TVariantList.h"
#include "packages/kxmoLib/TpsADOData.h"
#include "platform/core/base/Exception.h"
#include "platform/core/recordset/Recordset.h"
#include "platform/data/TADODataSet.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TDataSource.h"
#include "platform/widgets/Screen.h"

#include <QPointer>

namespace kx {

namespace {

TCustomADODataSet* asAdo(TDataSet* ds) { return qobject_cast<TCustomADODataSet*>(ds); }

// Throws instead of returning null, so callers can use the reference at once.
Recordset& requireRecordset(TCustomADODataSet* ado)
{
    if (!ado->recordset())
        throw Exception(QStringLiteral("The dataset %1 has no recordset").arg(ado->objectName()));
    return *ado->recordset();
}

int recordsetScale(Recordset& rs, const QString& fieldName)
{
    return rs.field(rs.requireField(fieldName)).numericScale;
}

} // namespace

TDataSet* listDataSet(const TBaseListFrame& frame)
{
    return frame.dsData ? frame.dsData->dataSet() : nullptr;
}

ListFrameNodeIdentity::ListFrameNodeIdentity(TBaseListFrame& frame)
    : frame_(frame), keyFields_(new TStringList(&frame))
{
    keyFields_->setDelimiter(',');
}

// The class can't be copied, so no second object deletes the same list.
ListFrameNodeIdentity::~ListFrameNodeIdentity() { delete keyFields_; }

void ListFrameNodeIdentity::setLookField(const QString& text)
{
    // The stored text is the normalised one, so another spelling of the same keys passes this test
    // and is parsed again.
    if (text == lookField_)
        return;
    const QString trimmed = trimListBlanks(text);
    // With blank text only lookField_ becomes empty. Code that asks whether a key is set must
    // therefore test lookField_, not the count of keyFields_.
    lookField_ = trimmed;
    if (trimmed.isEmpty())
        return; // the key-field list keeps its entries
    lookField_ = normaliseKeyFieldText(trimmed);
    keyFields_->assign(lookField_.isEmpty() ? QStringList {} : splitListItems(lookField_, u','));
}

// The recordset wins when both are given; dataSet may be null only if a recordset is passed.
Variant ListFrameNodeIdentity::readKeyValue(TDataSet* dataSet, Recordset* recordset, const QString& name)
{
    if (recordset)
        return TpsADOData::GetFieldValue(*recordset, name);
    return dataSet->fieldByName(name)->value();
}

Variant ListFrameNodeIdentity::recordNodeID(TDataSet* dataSet, Recordset* recordset)
{
    // One key field: its value. The parsed name is used, not the raw text, so that a quoted
    // or blank-padded single name still reads its field.
    if (keyFields_->count() == 1)
        return readKeyValue(dataSet, recordset, keyFields_->at(0));
    // Several keys give an array in the order of keyFields_: values 5 and 8 for keys A and B
    // become [5, 8]. locate names the fields in the same order, so the two must stay in step.
    VariantArray values;
    values.reserve(keyFields_->count());
    for (const QString& name : keyFields_->items())
        values.push_back(readKeyValue(dataSet, recordset, name));
    return Variant(std::move(values));
}

// Returns a null Variant when no row can be identified: dataset missing, closed or empty, or no
// key set.
Variant ListFrameNodeIdentity::nodeID()
{
    TDataSet* ds = listDataSet(frame_);
    if (!ds || !ds->active() || ds->isEmpty() || lookField_.isEmpty())
        return {};
    TCustomADODataSet* ado = asAdo(ds);
    if (keysFromRecordset_ && ado) {
        // A clone on the same record, so the dataset's own cursor never moves. The record is the
        // active one (the row being painted while the grid paints). The clone stands on it by
        // its bookmark: the same record that the dataset's filter and sort put at this number.
        Recordset& rs = requireRecordset(ado);
        const int recNo = ds->activeRecNo();
        if (recNo < 1 || recNo > rs.recordCount())
            return {};
        const std::shared_ptr<Recordset> clone = rs.clone();
        // Record numbers count from 1 and bookmarks here from 0, so record 3 uses entry 2.
        clone->setBookmark(rs.bookmarkAt(recNo - 1));
        return recordNodeID(nullptr, clone.get());
    }
    return recordNodeID(ds, nullptr);
}

// Tells whether key values must be read from the recordset instead of the dataset's fields. One
// such key is enough. A BCD key with scale 4 doesn't count, one with scale 5 does.
bool ListFrameNodeIdentity::keysNeedRecordset(TDataSet* dataSet)
{
    TCustomADODataSet* ado = asAdo(dataSet);
    if (!ado)
        return false;
    // With no key set the first field is judged, because refreshData makes that field the key
    // shortly after this test.
    if (lookField_.isEmpty()) {
        if (dataSet->fieldCount() == 0)
            return false;
        const TField* first = dataSet->field(0);
        return first->dataType() == TFieldType::ftBCD
               && recordsetScale(requireRecordset(ado), first->fieldName()) > 4;
    }
    for (const QString& name : keyFields_->items()) {
        const TFieldDef* def = dataSet->findFieldDef(name);
        if (!def)
            dataSet->fieldByName(name); // raises the dataset's field-not-found error
        if (def->dataType == TFieldType::ftBCD) {
            if (recordsetScale(requireRecordset(ado), name) > 4)
                return true;
        } else if (def->hiddenCol) {
            return true;
        }
    }
    return false;
}

// Moves the dataset's cursor on success, and ignores case: "ab1" also finds "AB1".
bool ListFrameNodeIdentity::locate(TDataSet* dataSet, const Variant& nodeID)
{
    const QString names = keyFields_->items().join(u';');
    return dataSet->locate(names, nodeID, static_cast<int>(LocateOption::CaseInsensitive));
}

// Does nothing at all without a handler. A null nodeID means staying on the current record.
void ListFrameNodeIdentity::refreshData(Variant nodeID)
{
    if (!onRefresh_)
        return;
    TDataSet* d = listDataSet(frame_);
    // The dataset whose controls are suspended is resumed, even when the handler exchanges it.
    QPointer<TDataSet> suspended;
    if (d && d->active()) {
        d->disableControls();
        suspended = d;
    }
    const Qt::CursorShape savedCursor = Screen::cursor();
    Screen::setCursor(Qt::WaitCursor);
    // The destructor undoes the wait cursor and the suspended controls on every way out, including
    // the early returns and an exception from the handler.
    struct Restore {
        QPointer<TDataSet>& suspended;
        Qt::CursorShape cursor;
        ~Restore()
        {
            if (suspended)
                suspended->enableControls();
            Screen::setCursor(cursor);
        }
    } restore {suspended, savedCursor};

    // A record number is kept only when the caller names a node. It is the fall-back if that node
    // isn't found after the reload.
    int savedRecNo = -1;
    if (nodeID.isNull())
        nodeID = this->nodeID();
    else if (d && d->active())
        savedRecNo = d->recNo();

    if (frame_.sortEnabled() && asAdo(d)) {
        // The sort is read before the handler runs and set again after it. The cast is repeated
        // because the handler may have exchanged the dataset.
        const QString sortText = asAdo(d)->sort();
        onRefresh_(d);
        if (!sortText.isEmpty() && asAdo(d))
            asAdo(d)->setSort(sortText);
    } else {
        onRefresh_(d);
    }

    if (frame_.dsData->dataSet() != d)
        frame_.dsData->setDataSet(d);
    // Worked out after the reload, since types and scales belong to the fields now loaded.
    if (d && d->active())
        keysFromRecordset_ = keysNeedRecordset(d);
    // Pruning comes before the record is placed: a prune that locates each id, as
    // ListFrameSelection::prune does, leaves the cursor elsewhere.
    frame_.PruneSelection();
    if (!d || !d->active())
        return;
    if (lookField_.isEmpty()) {
        if (d->fieldCount() > 0)
            setLookField(d->field(0)->fieldName());
        return;
    }
    if (!nodeID.isNull() && !d->isEmpty() && locate(d, nodeID))
        return;
    if (savedRecNo > 0) {
        // Rows may have gone: from record 8 with 5 left the cursor goes to 5, and with none left
        // it isn't set.
        savedRecNo = std::min(savedRecNo, d->recordCount());
        if (d->active() && savedRecNo > 0)
            d->setRecNo(savedRecNo);
    }
}

} // namespace kx
