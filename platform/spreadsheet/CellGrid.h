#pragma once

#include "platform/spreadsheet/Workbook.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "kxspreadsheet_export.h"

namespace kx::spreadsheet {

// Largest sheet a spreadsheet application accepts; references beyond it are damaged input.
constexpr int MaxSheetRows = 1'048'576;
constexpr int MaxSheetColumns = 16'384;

// A worksheet held in memory, filled by a reader: cells in any order, the last value given
// to a position wins. Cells are kept in one array sorted by row and column once the sheet
// is finished, so a sheet costs about one Variant per filled cell whatever its shape.
class KXSPREADSHEET_EXPORT CellGrid final : public Sheet {
public:
    explicit CellGrid(QString name);

    // A value for a cell (a Null value still counts for the used range: an empty cell that
    // is formatted).
    void setCell(int row, int column, Variant value);
    // A cell that holds no value but a format: it counts for the used range only.
    void touch(int row, int column);
    // Sorts the cells; call once after the last setCell.
    void finish();

    QString name() const override { return name_; }
    Variant cell(int row, int column) const override;
    int firstRow() const override { return hasRange() ? minRow_ : 1; }
    int rowCount() const override { return hasRange() ? maxRow_ - minRow_ + 1 : 0; }
    int firstColumn() const override { return hasRange() ? minColumn_ : 1; }
    int columnCount() const override { return hasRange() ? maxColumn_ - minColumn_ + 1 : 0; }

    std::size_t filledCells() const { return cells_.size(); }

private:
    struct Entry {
        std::int32_t row;
        std::int32_t column;
        std::uint32_t order; // arrival, so that the last value of a position wins
        Variant value;
    };
    bool hasRange() const { return maxRow_ > 0; }
    void extend(int row, int column);

    QString name_;
    std::vector<Entry> cells_;
    bool sorted_ = true;
    int minRow_ = 0, maxRow_ = 0, minColumn_ = 0, maxColumn_ = 0;
};

// The worksheets a reader produced, in file order.
class KXSPREADSHEET_EXPORT CellGridWorkbook final : public Workbook {
public:
    void add(std::unique_ptr<CellGrid> sheet) { sheets_.push_back(std::move(sheet)); }
    int sheetCount() const override { return static_cast<int>(sheets_.size()); }
    const Sheet& sheet(int index0) const override;

private:
    std::vector<std::unique_ptr<CellGrid>> sheets_;
};

} // namespace kx::spreadsheet
