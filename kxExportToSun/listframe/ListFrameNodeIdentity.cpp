// Node identity and refresh of TBaseListFrame: the key-field list, NodeIDs of records and
// recordset clones, where key values come from, and the reload that every node action ends with.
#include "kxExportToSun/listframe/Base_ListFrame.h"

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

TDataSet* TBaseListFrame::frameDataSet() const { return dsData ? dsData->dataSet() : nullptr; }

void TBaseListFrame::setLookField(const QString& text)
{
    if (text == FLookField)
        return;
    const QString trimmed = trimListBlanks(text);
    FLookField = trimmed;
    if (trimmed.isEmpty())
        return; // the key-field list keeps its entries
    FLookField = normaliseKeyFieldText(trimmed);
    FKeyFields->assign(FLookField.isEmpty() ? QStringList {} : splitListItems(FLookField, u','));
}

Variant TBaseListFrame::ReadKeyValue(TDataSet* dataSet, Recordset* recordset, const QString& name)
{
    if (recordset)
        return TpsADOData::GetFieldValue(*recordset, name);
    return dataSet->fieldByName(name)->value();
}

Variant TBaseListFrame::GetRecordNodeID(TDataSet* dataSet, Recordset* recordset)
{
    // One key field: its value. The parsed name is used, not the raw text, so that a quoted
    // or blank-padded single name still reads its field.
    if (FKeyFields->count() == 1)
        return ReadKeyValue(dataSet, recordset, FKeyFields->at(0));
    VariantArray values;
    values.reserve(FKeyFields->count());
    for (const QString& name : FKeyFields->items())
        values.push_back(ReadKeyValue(dataSet, recordset, name));
    return Variant(std::move(values));
}

Variant TBaseListFrame::GetNodeID()
{
    TDataSet* ds = frameDataSet();
    if (!ds || !ds->active() || ds->isEmpty() || FLookField.isEmpty())
        return {};
    TCustomADODataSet* ado = asAdo(ds);
    if (FKeysFromRecordset && ado) {
        // A clone on the same record, so the dataset's own cursor never moves. The record is the
        // active one (the row being painted while the grid paints). The clone stands on it by
        // its bookmark: the same record that the dataset's filter and sort put at this number.
        Recordset& rs = requireRecordset(ado);
        const int recNo = ds->activeRecNo();
        if (recNo < 1 || recNo > rs.recordCount())
            return {};
        const std::shared_ptr<Recordset> clone = rs.clone();
        clone->setBookmark(rs.bookmarkAt(recNo - 1));
        return GetRecordNodeID(nullptr, clone.get());
    }
    return GetRecordNodeID(ds, nullptr);
}

bool TBaseListFrame::KeysNeedRecordset(TDataSet* dataSet)
{
    TCustomADODataSet* ado = asAdo(dataSet);
    if (!ado)
        return false;
    if (FLookField.isEmpty()) {
        if (dataSet->fieldCount() == 0)
            return false;
        const TField* first = dataSet->field(0);
        return first->dataType() == TFieldType::ftBCD
               && recordsetScale(requireRecordset(ado), first->fieldName()) > 4;
    }
    for (const QString& name : FKeyFields->items()) {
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

bool TBaseListFrame::locateNode(TDataSet* dataSet, const Variant& nodeID)
{
    const QString names = FKeyFields->items().join(u';');
    return dataSet->locate(names, nodeID, static_cast<int>(LocateOption::CaseInsensitive));
}

bool TBaseListFrame::askCanSelect(const Variant& nodeID)
{
    bool canSelect = true;
    if (FOnCanSelect)
        FOnCanSelect(nodeID, canSelect);
    return canSelect;
}

void TBaseListFrame::RefreshData(Variant nodeID)
{
    if (!FOnRefresh)
        return;
    TDataSet* d = frameDataSet();
    // The dataset whose controls are suspended is resumed, even when the handler exchanges it.
    QPointer<TDataSet> suspended;
    if (d && d->active()) {
        d->disableControls();
        suspended = d;
    }
    const Qt::CursorShape savedCursor = Screen::cursor();
    Screen::setCursor(Qt::WaitCursor);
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

    int savedRecNo = -1;
    if (nodeID.isNull())
        nodeID = GetNodeID();
    else if (d && d->active())
        savedRecNo = d->recNo();

    if (FSortEnabled && asAdo(d)) {
        const QString sortText = asAdo(d)->sort();
        FOnRefresh(d);
        if (!sortText.isEmpty() && asAdo(d))
            asAdo(d)->setSort(sortText);
    } else {
        FOnRefresh(d);
    }

    if (dsData->dataSet() != d)
        dsData->setDataSet(d);
    if (d && d->active())
        FKeysFromRecordset = KeysNeedRecordset(d);
    PruneSelection();
    if (!d || !d->active())
        return;
    if (FLookField.isEmpty()) {
        if (d->fieldCount() > 0)
            setLookField(d->field(0)->fieldName());
        return;
    }
    if (!nodeID.isNull() && !d->isEmpty() && locateNode(d, nodeID))
        return;
    if (savedRecNo > 0) {
        savedRecNo = std::min(savedRecNo, d->recordCount());
        if (d->active() && savedRecNo > 0)
            d->setRecNo(savedRecNo);
    }
}

void TBaseListFrame::RefreshList()
{
    RefreshData(Variant());
    if (multiSelect() && FSelectList->Count() == 0) {
        const Variant id = GetNodeID();
        if (!id.isNull())
            FSelectList->Add(id);
    }
}

void TBaseListFrame::PruneSelection()
{
    if (!multiSelect())
        return;
    TDataSet* ds = frameDataSet();
    if (!ds || !ds->active() || FLookField.isEmpty()) {
        FSelectList->Clear();
        return;
    }
    for (int i = FSelectList->Count() - 1; i >= 0; --i) {
        const Variant id = FSelectList->Get(i);
        if (!locateNode(ds, id) || !askCanSelect(id))
            FSelectList->Delete(i);
    }
}

} // namespace kx
