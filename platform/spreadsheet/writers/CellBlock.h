#pragma once

#include "platform/core/Exception.h"
#include "platform/core/Variant.h"
#include "platform/spreadsheet/writers/CellValue.h"
#include "platform/spreadsheet/writers/SheetWriter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kxspreadsheet_export.h"

namespace kx::spreadsheet {

// Consecutive rows of a report as the workbook writers take them, filled on any thread and
// handed over whole (SheetWriter::addRows). A value becomes a cell as CellValue::of makes it;
// texts are held as UTF-8; the widths that number and date columns need (the longest value in
// the sheet's format) are measured on the way.
class KXSPREADSHEET_EXPORT CellBlock {
public:
    // A row the writers refuse (more cells than columns, a text too long): the reason, without
    // the file's name.
    class KXSPREADSHEET_EXPORT Refused : public Exception {
    public:
        using Exception::Exception;
    };

    // Sixteen bytes a cell, so that a block of a wide report stays small.
    class Cell {
    public:
        CellValue::Kind kind() const { return static_cast<CellValue::Kind>(bits_ >> KindShift); }
        double number() const { return value_; } // Number; Date: the serial
        bool boolean() const { return bits_ & BooleanBit; }
        bool hasTime() const { return bits_ & TimeBit; } // Date
        // Text: its UTF-8 in the block, and its length in UTF-16 units as the formats count it.
        std::uint32_t textAt() const { return textAt_; }
        std::uint32_t textBytes() const { return bits_ & BytesMask; }
        std::uint32_t textChars() const { return static_cast<std::uint32_t>(value_); }

    private:
        friend class CellBlock;
        static constexpr std::uint32_t BytesMask = (1u << 20) - 1; // a text's bytes: below 4 × 32,767
        static constexpr std::uint32_t BooleanBit = 1u << 20;
        static constexpr std::uint32_t TimeBit = 1u << 21;
        static constexpr int KindShift = 24;

        double value_ = 0; // the number, or a text's length in UTF-16 units
        std::uint32_t textAt_ = 0;
        std::uint32_t bits_ = 0; // kind, flags, a text's bytes
    };
    // The longest text a cell may hold, in UTF-16 units: the same in both formats.
    static constexpr int MaxTextChars = 32767;

    // columns: the writer's, which must outlive the block.
    explicit CellBlock(const std::vector<ColumnFormat>& columns);

    // The next cell of the row being filled: a report's value.
    void add(const Variant& value);
    // The next cell: a text as well-formed UTF-8 (as a recordset holds it).
    void addText(std::string_view utf8);
    // Ends the row; cells not given are empty. Raises Refused for a row of more cells than
    // columns or a text too long.
    void endRow();

    int rows() const { return rows_; }
    int columns() const { return width_; }
    const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
    // A cell by its place in the block, row by row.
    std::size_t index(int row, int column) const { return static_cast<std::size_t>(row) * width_ + column; }
    const Cell& cell(std::size_t index) const { return cells_[index]; }
    int columnOf(std::size_t index) const { return static_cast<int>(index % static_cast<std::size_t>(width_)); }
    std::string_view text(const Cell& c) const { return std::string_view(texts_.data() + c.textAt(), c.textBytes()); }
    // Per column, the width in characters its values need; 0 where none was measured.
    const std::vector<double>& widths() const { return widths_; }

private:
    Cell& next();
    void measure(int column, const Variant& value);
    // The cell's text is texts_ from at on.
    void setText(int column, Cell& cell, std::size_t at, qsizetype chars);

    const std::vector<ColumnFormat>* formats_;
    int width_;
    std::vector<Cell> cells_;
    std::string texts_;
    std::vector<double> widths_;
    int rows_ = 0;
    int column_ = 0; // of the row being filled
};

} // namespace kx::spreadsheet
