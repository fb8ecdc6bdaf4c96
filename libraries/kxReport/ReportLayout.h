#pragma once

#include "platform/core/Recordset.h"
#include "platform/core/Variant.h"
#include "platform/data/TField.h"
#include "platform/spreadsheet/writers/CellBlock.h"
#include "platform/spreadsheet/writers/SheetWriter.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kx {
class TColumnEh;
class TDBGridEh;
} // namespace kx

namespace kx::report {

// A field of the rows a report is written from, as a dataset over them types it.
struct ReportField {
    TFieldType type = TFieldType::ftUnknown;
    int numericScale = 0;
};

// A recordset's field as a dataset over it types it.
ReportField reportFieldOf(const FieldInfo& field);

// What a report writes of a grid: the grid's visible columns in grid order, each with its title,
// its field and how its cells are written (texts, numbers with the field's scale as decimals,
// dates; a width in characters of the grid's font). One layout whether the rows come from the
// grid's dataset or from a producer, so that the two reports cannot differ.
class ReportLayout {
public:
    struct Column {
        const TColumnEh* column = nullptr;
        QString fieldName;
        bool hasField = false; // false: the rows lack the field and the column stays empty
        bool pickList = false; // shows the pick-list text for the value
        bool text = false; // shows a text field's value as it is
    };
    // fieldOf gives the rows' field of a name (without regard to case), or nullopt.
    using FieldLookup = std::function<std::optional<ReportField>(const QString& name)>;

    ReportLayout(const TDBGridEh& grid, const FieldLookup& fieldOf);

    const std::vector<Column>& columns() const { return columns_; }
    const std::vector<QString>& headers() const { return headers_; }
    const std::vector<spreadsheet::ColumnFormat>& formats() const { return formats_; }

    // What column c's cell holds for a value of its field: the pick-list text where it has one.
    Variant cell(std::size_t c, const Variant& value) const;

    // The field of a recordset each column shows, -1 where it lacks it.
    std::vector<int> fieldsIn(const Recordset& rows) const;
    // The cells of rows first … first + count - 1 of a recordset (in its order), with fields as
    // fieldsIn gives them: texts as the recordset holds them, other values as cell() makes
    // them. The one way both reports make their cells. Safe on any thread while the recordset
    // and the grid do not change.
    void fill(spreadsheet::CellBlock& cells, const Recordset& rows, int first, int count,
              const std::vector<int>& fields) const;

private:
    std::vector<Column> columns_;
    std::vector<QString> headers_;
    std::vector<spreadsheet::ColumnFormat> formats_;
};

} // namespace kx::report
