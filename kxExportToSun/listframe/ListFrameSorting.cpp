// Title-click sorting: titles act as buttons, a click sorts the ADO dataset by the column's
// field, alternating the direction, and the row that was current stays current.
#include "kxExportToSun/listframe/Base_ListFrame.h"

#include "platform/core/values/AsciiCase.h"
#include "kxExportToSun/listframe/MouseCaptureScope.h"
#include "platform/data/TADODataSet.h"
#include "platform/data/TDataSource.h"

namespace kx {

void TBaseListFrame::setSortEnabled(bool on)
{
    if (on == FSortEnabled)
        return;
    FSortEnabled = on;
    DBGridEh1->columnDefValues().title.titleButton = on;
    if (on)
        DBGridEh1->OnTitleBtnClick = TTitleEhClickEvent::bind(this, &TBaseListFrame::GridTitleBtnClick);
    else
        DBGridEh1->OnTitleBtnClick.clear();
    DBGridEh1->invalidate();
}

void TBaseListFrame::GridTitleBtnClick(QObject*, int, TColumnEh* column)
{
    MouseCaptureScope capture(this);
    if (!column || !column->field())
        return;
    const Variant nodeID = GetNodeID();
    TDataSet* ds = frameDataSet();
    const bool hasRow = ds && ds->active() && !ds->isEmpty();
    const TDataSet::TBookmark mark = hasRow ? ds->bookmark() : TDataSet::NoBookmark;
    SortGridByField(column->grid(), column->fieldName());
    if (!ds || !ds->active() || ds->isEmpty())
        return;
    // A sort reorders the same records: the current one is found again by its bookmark
    // without a search through every row, also in a list without key fields, whose rows have
    // no NodeID; the key search remains for anything else.
    if (mark != TDataSet::NoBookmark && ds->bookmarkValid(mark))
        ds->gotoBookmark(mark);
    else if (!nodeID.isNull())
        locateNode(ds, nodeID);
}

void SortGridByField(QObject* grid, const QString& fieldName)
{
    if (!grid || fieldName.isEmpty())
        return;
    // Any grid that publishes a data source will do.
    auto* source = qobject_cast<TDataSource*>(grid->property("DataSource").value<QObject*>());
    auto* gridEh = qobject_cast<TDBGridEh*>(grid);
    auto* ado = source ? qobject_cast<TCustomADODataSet*>(source->dataSet()) : nullptr;
    if (!ado || !ado->active())
        return;

    bool ascending = true;
    if (gridEh) {
        TDBGridColumnsEh* columns = gridEh->columns();
        for (int i = 0; i < columns->count(); ++i) {
            TColumnEh* column = columns->items(i);
            TSortMarkerEh marker = column->title().sortMarker();
            if (marker == TSortMarkerEh::smNoneEh)
                continue;
            if (ascii::equalsNoCase(column->fieldName(), fieldName))
                marker = marker == TSortMarkerEh::smUpEh ? TSortMarkerEh::smDownEh : TSortMarkerEh::smUpEh;
            ascending = marker == TSortMarkerEh::smUpEh;
        }
    }
    // Raises for a field the dataset cannot sort by; the markers then keep showing the old order.
    ado->setSort(fieldName + (ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));

    if (gridEh) {
        TDBGridColumnsEh* columns = gridEh->columns();
        for (int i = 0; i < columns->count(); ++i) {
            TColumnEh* column = columns->items(i);
            TSortMarkerEh marker = TSortMarkerEh::smNoneEh;
            if (ascii::equalsNoCase(column->fieldName(), fieldName))
                marker = ascending ? TSortMarkerEh::smUpEh : TSortMarkerEh::smDownEh;
            column->title().setSortMarker(marker);
        }
    }
}

} // namespace kx
