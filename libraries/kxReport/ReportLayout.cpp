/*
 * Decides how the visible grid columns become worksheet columns and supplies their cell values.
 * The constructor builds headers, formats and columns in step, so one index addresses the same
 * column in all three. After that the layout is only read: a recordset's field positions are
 * resolved once and then passed back in for each range of rows to fill. Single values go through
 * cell(), which serves both that filling and a caller walking a dataset itself.
 */
#include "libraries/kxReport/ReportLayout.h"

#include "platform/data/TADODataSet.h"
#include "platform/grid/TColumnEh.h"
#include "platform/grid/TDBGridEh.h"
#include "platform/widgets/DesignWidth.h"

#include <QFontMetricsF>
#include <algorithm>

namespace kx::report {

using spreadsheet::ColumnFormat;

namespace {

ColumnFormat formatOf(const ReportLayout::Column& c, const std::optional<ReportField>& field, double gridDigitWidth)
{
    ColumnFormat f;
    // As many characters as the grid's column shows digits.
    f.widthChars = c.column->width() / gridDigitWidth;
    // A pick-list column shows texts, so the numeric type of its key must not format it; it keeps
    // the width alone, as does a column without a field.
    if (!field || c.pickList)
        return f;
    const int scale = field->numericScale;
    switch (field->type) {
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
        // A scale of 2 gives two decimals, while 0 becomes -1 and so fixes no number of them.
        f.decimals = scale > 0 ? scale : -1;
        break;
    case TFieldType::ftCurrency:
        f.kind = ColumnFormat::Kind::Number;
        // Scale 0 falls back to two decimals here, whereas the BCD types below take 0 literally.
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

} // namespace

ReportField reportFieldOf(const FieldInfo& field)
{
    return {adoFieldType(field), field.numericScale};
}

ReportLayout::ReportLayout(const TDBGridEh& grid, const FieldLookup& fieldOf)
{
    // The floor of 1.0 keeps the division in formatOf() away from zero. A column 140 wide with
    // digits 7 wide comes to 20 characters.
    const double digitWidth = std::max(1.0, averageDigitWidth(QFontMetricsF(grid.font(), const_cast<TDBGridEh*>(&grid))));
    for (int i = 0; i < grid.columns()->count(); ++i) {
        const TColumnEh* column = grid.columns()->items(i);
        if (!column->visible())
            continue;
        Column c;
        c.column = column;
        c.fieldName = column->fieldName();
        const std::optional<ReportField> field = fieldOf(c.fieldName);
        c.hasField = field.has_value();
        // A checkbox column keeps its raw value even when it has a key list.
        c.pickList = c.hasField && column->keyList()->count() > 0 && !column->checkboxes();
        // Marks columns whose text can go to the cells without passing through a Variant;
        // pick-list columns are left out because their value must be translated first.
        c.text = c.hasField && !c.pickList
                 && (field->type == TFieldType::ftWideString || field->type == TFieldType::ftString);
        headers_.push_back(column->title().caption());
        formats_.push_back(formatOf(c, field, digitWidth));
        columns_.push_back(std::move(c));
    }
}

Variant ReportLayout::cell(std::size_t c, const Variant& value) const
{
    const Column& column = columns_[c];
    if (!column.hasField)
        return Variant();
    if (column.pickList)
        return Variant(column.column->pickListText(value));
    return value;
}

std::vector<int> ReportLayout::fieldsIn(const Recordset& rows) const
{
    std::vector<int> fields;
    for (const Column& c : columns_)
        fields.push_back(c.hasField ? rows.fieldIndex(c.fieldName) : -1);
    return fields;
}

// fields must come from fieldsIn() for the same recordset, since it is indexed by layout column
// and holds that recordset's positions.
void ReportLayout::fill(spreadsheet::CellBlock& cells, const Recordset& rows, int first, int count,
                        const std::vector<int>& fields) const
{
    for (int pos = first; pos < first + count; ++pos) {
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            const int field = fields[c];
            // Cells are added without a column number, so an absent field still adds an empty one;
            // otherwise later values would shift left.
            if (field < 0)
                cells.add(Variant());
            else if (columns_[c].text && rows.field(field).type == FieldType::String)
                rows.isNullAt(pos, field) ? cells.add(Variant()) : cells.addText(rows.textAt(pos, field));
            else
                cells.add(cell(c, rows.valueAt(pos, field)));
        }
        cells.endRow();
    }
}

} // namespace kx::report
