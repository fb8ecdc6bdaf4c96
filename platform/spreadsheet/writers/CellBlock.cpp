/*
 * Collects report rows into one flat cell array and one shared UTF-8 string. Each added value
 * takes its slot from next(), stores its text through setText() and may widen its column through
 * measure(); endRow() then moves on. Rows or texts that break the limits raise Refused while the
 * cell is being added.
 */
#include "platform/spreadsheet/writers/CellBlock.h"

#include "platform/spreadsheet/writers/Utf8Text.h"
#include "platform/spreadsheet/writers/ValueWidth.h"

#include <algorithm>

namespace kx::spreadsheet {

namespace {
// Room a spreadsheet program leaves around a cell's text, in characters.
constexpr double CellPaddingChars = 1.0;
} // namespace

CellBlock::CellBlock(const std::vector<ColumnFormat>& columns)
    : formats_(&columns), width_(static_cast<int>(columns.size())), widths_(columns.size(), 0.0)
{
}

CellBlock::Cell& CellBlock::next()
{
    if (column_ >= width_)
        throw Refused(QString::fromUtf8("数据有%1列，多于表头的%2列").arg(column_ + 1).arg(width_));
    // The first cell allocates the whole row, so the returned reference holds until the next row
    // begins. With 3 columns, row 2, column 1 is cell 7.
    if (column_ == 0)
        cells_.resize(cells_.size() + static_cast<std::size_t>(width_));
    return cells_[static_cast<std::size_t>(rows_) * width_ + column_++];
}

void CellBlock::measure(int column, const Variant& value)
{
    const ColumnFormat& f = (*formats_)[static_cast<std::size_t>(column)];
    if (!widensToValues(f))
        return;
    // A formatted length of 10 asks for a width of 11; a length of zero or less leaves the width
    // alone.
    const int length = formattedLength(f, value);
    if (length > 0)
        widths_[static_cast<std::size_t>(column)] = std::max(widths_[static_cast<std::size_t>(column)], length + CellPaddingChars);
}

void CellBlock::setText(int column, Cell& cell, std::size_t at, qsizetype chars)
{
    if (chars > MaxTextChars) {
        // Drops the refused text, which the caller has already appended.
        texts_.resize(at);
        throw Refused(QString::fromUtf8("第%1列的文本超过%2个字符").arg(column + 1).arg(MaxTextChars));
    }
    // "é中" is stored as 5 bytes here and as 2 UTF-16 units in value_.
    cell.bits_ = (static_cast<std::uint32_t>(CellValue::Kind::Text) << Cell::KindShift)
                 | static_cast<std::uint32_t>(texts_.size() - at);
    cell.textAt_ = static_cast<std::uint32_t>(at);
    cell.value_ = static_cast<double>(chars);
}

void CellBlock::add(const Variant& value)
{
    // Kept now because next() advances column_.
    const int column = column_;
    Cell& cell = next();
    const CellValue v = CellValue::of(value);
    cell.bits_ = (static_cast<std::uint32_t>(v.kind) << Cell::KindShift) | (v.boolean ? Cell::BooleanBit : 0)
                 | (v.hasTime ? Cell::TimeBit : 0);
    cell.value_ = v.number;
    if (v.kind == CellValue::Kind::Text) {
        const std::size_t at = texts_.size();
        appendUtf8(texts_, v.text);
        setText(column, cell, at, v.text.size());
    }
    measure(column, value);
}

void CellBlock::addText(std::string_view utf8)
{
    const int column = column_;
    Cell& cell = next();
    const std::size_t at = texts_.size();
    texts_.append(utf8);
    setText(column, cell, at, utf16Length(utf8));
    // Tested here too, to avoid building a QString for columns that are not measured.
    if (widensToValues((*formats_)[static_cast<std::size_t>(column)]))
        measure(column, Variant(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))));
}

void CellBlock::endRow()
{
    // No cell was given, so next() has not allocated this row. Cells left untouched are zero,
    // which is Kind::Blank.
    if (column_ == 0)
        cells_.resize(cells_.size() + static_cast<std::size_t>(width_));
    column_ = 0;
    ++rows_;
}

} // namespace kx::spreadsheet
