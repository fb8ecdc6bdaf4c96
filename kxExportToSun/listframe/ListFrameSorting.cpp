#include "kxExportToSun/listframe/ListFrameSorting.h"

#include "kxExportToSun/listframe/Base_ListFrame.h"
#include "kxExportToSun/listframe/ListFrameNodeIdentity.h"

#include "platform/core/values/AsciiCase.h"
#include "kxExportToSun/listframe/MouseCaptureScope.h"
#include "platform/data/TADODataSet.h"
#include "platform/data/TDataSource.h"

namespace kx {

ListFrameSorting::ListFrameSorting(TBaseListFrame& frame, ListFrameNodeIdentity& identity)
    : frame_(frame), identity_(identity)
{
}

void ListFrameSorting::setOn(bool on)
{
    if (on == on_)
        return;
    on_ = on;
    TDBGridEh* grid = frame_.DBGridEh1;
    grid->columnDefValues().title.titleButton = on;
    if (on)
        grid->OnTitleBtnClick = TTitleEhClickEvent::bind(&frame_, &TBaseListFrame::GridTitleBtnClick);
    else
        grid->OnTitleBtnClick.clear();
    grid->invalidate();
}

void ListFrameSorting::titleButtonClick(TColumnEh* column)
{
    MouseCaptureScope capture(&frame_);
    if (!column || !column->field())
        return;
    const Variant nodeID = identity_.nodeID();
    TDataSet* ds = listDataSet(frame_);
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
        identity_.locate(ds, nodeID);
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
