#pragma once

#include "platform/spreadsheet/TextTable.h"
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
// to a position wins. A cell costs its place and an 8-byte value (a text also its string),
// kept in arrays sorted by row and column once the sheet is finished, with the start of every
// row indexed, so that a sheet of millions of cells stays small and a cell is found at once.
// With lastColumn set, cells right of that column are not kept: they count for the used
// range only, and asking for one raises.
class KXSPREADSHEET_EXPORT CellGrid final : public Sheet {
public:
    // sharedTexts: the workbook's table of shared strings, which setSharedText refers to.
    explicit CellGrid(QString name, int lastColumn = 0, std::shared_ptr<const TextTable> sharedTexts = nullptr);

    // A value for a cell (a Null value still counts for the used range: an empty cell that
    // is formatted).
    void setCell(int row, int column, Variant value);
    // The same for the kinds readers give most, without a Variant on the way.
    void setNumber(int row, int column, double value);
    // Entry index of the shared strings (the caller checked it is in range).
    void setSharedText(int row, int column, std::uint32_t index);
    // A cell that holds no value but a format: it counts for the used range only.
    void touch(int row, int column);
    // Room for that many cells at once, for a reader that knows how many to expect (a sheet's
    // used range, bounded by the bytes it was read from): the cells are then not copied as the
    // sheet grows.
    void reserve(std::size_t cells);
    // Sorts the cells; call once after the last setCell.
    void finish();

    // Whether cells of that column are kept.
    bool keeps(int column) const { return lastColumn_ == 0 || column <= lastColumn_; }

    QString name() const override { return name_; }
    Variant cell(int row, int column) const override;
    int firstRow() const override { return hasRange() ? minRow_ : 1; }
    int rowCount() const override { return hasRange() ? maxRow_ - minRow_ + 1 : 0; }
    int firstColumn() const override { return hasRange() ? minColumn_ : 1; }
    int columnCount() const override { return hasRange() ? maxColumn_ - minColumn_ + 1 : 0; }

    std::size_t filledCells() const { return kinds_.size(); }

private:
    enum class Kind : std::uint8_t { Bool,
                                     Double,
                                     Text,
                                     SharedText,
                                     Date,
                                     Other };
    bool hasRange() const { return maxRow_ > 0; }
    void extend(int row, int column);
    void place(int row, int column, Kind kind, std::uint64_t value);
    void sortByPosition();
    void indexRows();

    QString name_;
    int lastColumn_;
    // The kept cells, one entry a cell in each array.
    std::vector<std::int32_t> rows_; // until finish(); then rowStart_ says where each row begins
    std::vector<std::uint16_t> columns_;
    std::vector<Kind> kinds_;
    std::vector<std::uint64_t> values_; // Boolean, double bits, date packed, or an index
    std::vector<QString> texts_;
    std::shared_ptr<const TextTable> sharedTexts_;
    std::vector<Variant> others_;
    std::vector<std::uint32_t> rowStart_; // for rows firstCellRow_ .. lastCellRow_, and one past
    int firstCellRow_ = 0;
    bool sorted_ = true;
    int minRow_ = 0, maxRow_ = 0, minColumn_ = 0, maxColumn_ = 0;
};

// The worksheets a reader produced, in file order.
class KXSPREADSHEET_EXPORT CellGridWorkbook final : public Workbook {
public:
    void add(std::unique_ptr<CellGrid> sheet) { sheets_.push_back(std::move(sheet)); }
    int sheetCount() const override { return static_cast<int>(sheets_.size()); }
    QString sheetName(int index0) const override { return sheet(index0).name(); }
    const Sheet& sheet(int index0) const override;

private:
    std::vector<std::unique_ptr<CellGrid>> sheets_;
};

} // namespace kx::spreadsheet
