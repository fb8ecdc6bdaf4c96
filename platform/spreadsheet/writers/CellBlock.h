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

    struct Cell {
        double number = 0; // Number; Date: the serial
        std::uint32_t textAt = 0; // Text: its UTF-8 in the block
        std::uint32_t textBytes = 0;
        std::uint16_t textChars = 0; // in UTF-16 units, as the formats count them
        CellValue::Kind kind = CellValue::Kind::Blank;
        bool boolean = false;
        bool hasTime = false; // Date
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
    const Cell& cell(int row, int column) const { return cells_[static_cast<std::size_t>(row) * width_ + column]; }
    std::string_view text(const Cell& c) const { return std::string_view(texts_.data() + c.textAt, c.textBytes); }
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

// Appends a text as UTF-8; a lone surrogate, which no UTF-8 can carry, becomes U+FFFD.
void appendUtf8(std::string& out, QStringView text);
// A text's length in UTF-16 units from its well-formed UTF-8.
qsizetype utf16Length(std::string_view utf8);

} // namespace kx::spreadsheet
