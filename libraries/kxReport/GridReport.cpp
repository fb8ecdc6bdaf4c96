#include "libraries/kxReport/GridReport.h"

#include "platform/core/TStringList.h"
#include "platform/data/TADODataSet.h"
#include "platform/data/TDataSet.h"
#include "platform/grid/TColumnEh.h"
#include "platform/grid/TDBGridEh.h"
#include "platform/spreadsheet/writers/SheetWriter.h"
#include "platform/widgets/DesignWidth.h"

#include <QFontMetricsF>
#include <QPointer>
#include <algorithm>
#include <optional>

namespace kx::report {

using spreadsheet::ColumnFormat;

namespace {

// Room a spreadsheet program leaves around a cell's text, in characters.
constexpr double CellPaddingChars = 1.0;

struct ExportColumn {
    const TColumnEh* column = nullptr;
    const TField* field = nullptr; // null: the dataset lacks the column's field
    int recordsetField = -1;
    bool pickList = false; // shows the pick-list text for the value
};

ColumnFormat formatOf(const TDataSet* dataSet, const ExportColumn& c, double gridDigitWidth)
{
    ColumnFormat f;
    // As many characters as the grid's column shows digits.
    f.widthChars = c.column->width() / gridDigitWidth;
    if (!c.field || c.pickList)
        return f;
    const TFieldDef* def = dataSet->findFieldDef(c.field->fieldName());
    const int scale = def ? def->numericScale : 0;
    switch (c.field->dataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
        f.kind = ColumnFormat::Kind::Number;
        f.decimals = 0;
        break;
    case TFieldType::ftFloat:
        // Without a scale a floating-point field keeps the general format.
        f.kind = ColumnFormat::Kind::Number;
        f.decimals = scale > 0 ? scale : -1;
        break;
    case TFieldType::ftCurrency:
        f.kind = ColumnFormat::Kind::Number;
        f.decimals = scale > 0 ? scale : 2;
        break;
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        f.kind = ColumnFormat::Kind::Number;
        f.decimals = scale;
        break;
    case TFieldType::ftDate:
        f.kind = ColumnFormat::Kind::Date;
        break;
    case TFieldType::ftDateTime:
        f.kind = ColumnFormat::Kind::DateTime;
        break;
    case TFieldType::ftBoolean:
        f.kind = ColumnFormat::Kind::Boolean;
        break;
    default:
        break;
    }
    return f;
}

// Disables the dataset's controls and brings the current record back, however the walk ends.
class CursorGuard {
public:
    explicit CursorGuard(TDataSet* dataSet) : dataSet_(dataSet), bookmark_(dataSet->bookmark())
    {
        dataSet_->disableControls();
    }
    ~CursorGuard()
    {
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

// The characters a value takes in the sheet's number or date format; 0 for texts, which may
// be cut at the column's edge.
int formattedLength(const ColumnFormat& f, const Variant& value)
{
    if (value.isNull())
        return 0;
    switch (f.kind) {
    case ColumnFormat::Kind::Number: {
        // A double's own text may be in exponent form; the sheet shows fixed decimals.
        if (value.type() == Variant::Type::Double && f.decimals >= 0)
            return static_cast<int>(QString::number(value.toDouble(), 'f', f.decimals).size());
        const QString text = value.toString();
        if (f.decimals < 0)
            return static_cast<int>(text.size());
        const qsizetype point = text.indexOf(u'.');
        const qsizetype whole = point < 0 ? text.size() : point;
        return static_cast<int>(whole + (f.decimals > 0 ? 1 + f.decimals : 0));
    }
    case ColumnFormat::Kind::Date: return 10;
    case ColumnFormat::Kind::DateTime: return 19;
    default: return 0;
    }
}

bool widensToValues(const ColumnFormat& f)
{
    return f.kind == ColumnFormat::Kind::Number || f.kind == ColumnFormat::Kind::Date || f.kind == ColumnFormat::Kind::DateTime;
}

} // namespace

GridReportWritten writeGridReport(const TDBGridEh& grid, const QString& path, const QString& sheetName,
                                  const QString& title, const ReportProgress& progress)
{
    GridReportWritten written;
    TDataSet* dataSet = grid.dataSet();
    const bool hasRows = dataSet && dataSet->active();
    auto* adoDataSet = qobject_cast<TCustomADODataSet*>(dataSet);
    const RecordsetPtr recordset = adoDataSet && hasRows ? adoDataSet->recordset() : RecordsetPtr();

    std::vector<ExportColumn> columns;
    for (int i = 0; i < grid.columns()->count(); ++i) {
        const TColumnEh* column = grid.columns()->items(i);
        if (!column->visible())
            continue;
        ExportColumn c;
        c.column = column;
        c.field = hasRows ? dataSet->findField(column->fieldName()) : nullptr;
        c.pickList = c.field && column->keyList()->count() > 0 && !column->checkboxes();
        if (c.field && recordset)
            c.recordsetField = recordset->fieldIndex(c.field->fieldName());
        columns.push_back(c);
    }

    std::vector<QString> headers;
    std::vector<ColumnFormat> formats;
    const double digitWidth = std::max(1.0, averageDigitWidth(QFontMetricsF(grid.font(), const_cast<TDBGridEh*>(&grid))));
    for (const ExportColumn& c : columns) {
        headers.push_back(c.column->title().caption());
        formats.push_back(formatOf(dataSet, c, digitWidth));
    }

    // Numbers and dates never show as "###": their columns are at least as wide as their
    // longest value in the sheet's format.
    const auto measured = [&](std::size_t c) { return widensToValues(formats[c]) && !columns[c].pickList; };
    std::vector<int> longest(columns.size(), 0);
    if (recordset) {
        const int count = recordset->recordCount();
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (!measured(c) || columns[c].recordsetField < 0)
                continue;
            for (int pos = 0; pos < count; ++pos)
                longest[c] = std::max(longest[c], formattedLength(formats[c], recordset->valueAt(pos, columns[c].recordsetField)));
        }
    }
    // One walk of a plain dataset's records measures, the next writes; its controls stay
    // disabled across both.
    std::optional<CursorGuard> walking;
    if (!recordset && hasRows) {
        walking.emplace(dataSet);
        for (dataSet->first(); !dataSet->eof(); dataSet->next()) {
            for (std::size_t c = 0; c < columns.size(); ++c) {
                if (measured(c) && columns[c].field)
                    longest[c] = std::max(longest[c], formattedLength(formats[c], columns[c].field->value()));
            }
        }
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (longest[c] > 0)
            formats[c].widthChars = std::max(formats[c].widthChars, longest[c] + CellPaddingChars);
    }

    auto writer = spreadsheet::createSheetWriter(path);
    writer->begin(sheetName, title, headers, formats);
    if (hasRows) {
        VariantArray row(columns.size());
        if (recordset) {
            // Read by position: the cursor and the grid stay where they are.
            const int count = recordset->recordCount();
            for (int pos = 0; pos < count; ++pos) {
                if (progress)
                    progress(pos, count);
                for (std::size_t c = 0; c < columns.size(); ++c) {
                    const ExportColumn& col = columns[c];
                    if (col.pickList)
                        row[c] = col.column->displayText(pos + 1);
                    else if (col.recordsetField >= 0)
                        row[c] = recordset->valueAt(pos, col.recordsetField);
                    else
                        row[c] = Variant();
                }
                writer->addRow(row);
            }
            written.rows = count;
        } else {
            const qint64 count = dataSet->recordCount();
            qint64 done = 0;
            for (dataSet->first(); !dataSet->eof(); dataSet->next()) {
                if (progress)
                    progress(done++, count);
                for (std::size_t c = 0; c < columns.size(); ++c) {
                    const ExportColumn& col = columns[c];
                    if (col.pickList)
                        row[c] = col.column->displayText();
                    else
                        row[c] = col.field ? col.field->value() : Variant();
                }
                writer->addRow(row);
            }
            written.rows = done;
        }
    }
    writer->finish();
    written.sheets = writer->sheetCount();
    return written;
}

} // namespace kx::report
