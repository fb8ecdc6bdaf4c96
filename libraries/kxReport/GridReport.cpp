/*
 * Writes a grid's records to a workbook by one of two routes. An active ADO dataset with a
 * recordset is read by position, in blocks the writer fills through a callback; any other active
 * dataset is walked with its own cursor, row by row, under a guard that restores it. Both routes
 * share one layout, which settles columns and formats before the writer begins. Without an active
 * dataset the writer still gets its headers and is finished, with no rows.
 */
#include "libraries/kxReport/GridReport.h"

#include "libraries/kxReport/ReportLayout.h"
#include "platform/data/TADODataSet.h"
#include "platform/data/TDataSet.h"
#include "platform/grid/TDBGridEh.h"
#include "platform/spreadsheet/writers/SheetWriter.h"

#include <QPointer>
#include <algorithm>

namespace kx::report {

namespace {

// Rows of the grid's recordset handed to the writer at once.
constexpr int BlockRows = 512;

// Disables the dataset's controls and brings the current record back, however the walk ends.
class CursorGuard {
public:
    // dataSet must not be null: its bookmark is read at once, before the walk can move the cursor.
    explicit CursorGuard(TDataSet* dataSet) : dataSet_(dataSet), bookmark_(dataSet->bookmark())
    {
        dataSet_->disableControls();
    }
    // Runs during unwinding too, so nothing thrown on the way back to the bookmark may escape, and
    // enableControls() still has to follow to balance the constructor.
    ~CursorGuard()
    {
        // A dataset destroyed during the walk has turned the QPointer null, which leaves nothing
        // to restore.
        if (!dataSet_)
            return;
        try {
            if (bookmark_ != TDataSet::NoBookmark && dataSet_->bookmarkValid(bookmark_))
                dataSet_->gotoBookmark(bookmark_);
        } catch (...) {
        }
        dataSet_->enableControls();
    }
    CursorGuard(const CursorGuard&) = delete;
    CursorGuard& operator=(const CursorGuard&) = delete;

private:
    QPointer<TDataSet> dataSet_;
    TDataSet::TBookmark bookmark_;
};

} // namespace

GridReportWritten writeGridReport(const TDBGridEh& grid, const QString& path, const QString& sheetName,
                                  const QString& title, const ReportProgress& progress)
{
    GridReportWritten written;
    TDataSet* dataSet = grid.dataSet();
    const bool hasRows = dataSet && dataSet->active();
    auto* adoDataSet = qobject_cast<TCustomADODataSet*>(dataSet);
    const RecordsetPtr recordset = adoDataSet && hasRows ? adoDataSet->recordset() : RecordsetPtr();

    const ReportLayout layout(grid, [&](const QString& name) -> std::optional<ReportField> {
        const TField* field = hasRows ? dataSet->findField(name) : nullptr;
        if (!field)
            return std::nullopt;
        // Without a field definition the scale counts as 0, which the layout then reads according
        // to the field type.
        const TFieldDef* def = dataSet->findFieldDef(field->fieldName());
        return ReportField {field->dataType(), def ? def->numericScale : 0};
    });
    const std::vector<ReportLayout::Column>& columns = layout.columns();

    auto writer = spreadsheet::createSheetWriter(path);
    writer->begin(sheetName, title, layout.headers(), layout.formats());
    if (recordset) {
        // Read by position on the writer's threads, a block at a time: the cursor and the grid
        // stay where they are.
        const std::vector<int> fields = layout.fieldsIn(*recordset);
        const int count = recordset->recordCount();
        for (int pos = 0; pos < count; pos += BlockRows) {
            if (progress)
                progress(pos, count);
            const int rows = std::min(BlockRows, count - pos);
            // A block may be filled after the loop has moved on, so position, row count, field
            // list and recordset pointer are captured by value; layout is held by reference and
            // must outlive the writer's use of it. With 1300 records the blocks start at 0, 512
            // and 1024, the last holding 276 rows.
            writer->addRows(rows, [&layout, recordset, fields, pos, rows](spreadsheet::CellBlock& cells) {
                layout.fill(cells, *recordset, pos, rows, fields);
            });
        }
        written.rows = count;
    } else if (hasRows) {
        // Fields are looked up once before the walk; a null entry marks a column that stays empty
        // in each row.
        std::vector<const TField*> fields;
        for (const ReportLayout::Column& c : columns)
            fields.push_back(c.hasField ? dataSet->findField(c.fieldName) : nullptr);
        VariantArray row(columns.size());
        const CursorGuard walking(dataSet);
        const qint64 count = dataSet->recordCount();
        qint64 done = 0;
        for (dataSet->first(); !dataSet->eof(); dataSet->next()) {
            if (progress)
                progress(done++, count);
            for (std::size_t c = 0; c < columns.size(); ++c)
                row[c] = fields[c] ? layout.cell(c, fields[c]->value()) : Variant();
            writer->addRow(row);
        }
        written.rows = done;
    }
    writer->finish();
    written.sheets = writer->sheetCount();
    return written;
}

} // namespace kx::report
