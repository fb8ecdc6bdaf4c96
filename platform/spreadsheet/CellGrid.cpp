/*
 * Stores a sheet's cells as parallel arrays with one entry per cell and answers lookups by binary
 * search within a row. The setters first widen the used range through extend, then append kept
 * cells through place, which notes whether they still arrive in order. finish sorts if needed,
 * drops repeated positions and replaces the row array with an index of row starts. Until finish
 * has run, cell finds no index and returns Null for a column it keeps. Texts and other variants
 * lie in side arrays, and values_ holds their index.
 */
#include "platform/spreadsheet/CellGrid.h"

#include "platform/core/base/Exception.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace kx::spreadsheet {

namespace {

// Rearranges values to follow order, which may be shorter than values: entries it leaves out are
// dropped. Each index may occur only once, because its element is moved from.
template<typename T>
void permute(std::vector<T>& values, const std::vector<std::uint32_t>& order)
{
    std::vector<T> out;
    out.reserve(order.size());
    for (const std::uint32_t i : order)
        out.push_back(std::move(values[i]));
    values = std::move(out);
}

} // namespace

// A lastColumn of zero or below ends up as 0, which keeps() takes as no limit.
CellGrid::CellGrid(QString name, int lastColumn, std::shared_ptr<const TextTable> sharedTexts)
    : name_(std::move(name)), lastColumn_(std::max(0, lastColumn)), sharedTexts_(std::move(sharedTexts))
{
}

void CellGrid::extend(int row, int column)
{
    // Checked before anything is stored, so a refused cell leaves the arrays untouched. Rows from
    // 1 up also let hasRange() read a maxRow_ of 0 as no range yet.
    if (row < 1 || row > MaxSheetRows || column < 1 || column > MaxSheetColumns)
        throw Exception(QStringLiteral("单元格位置超出工作表范围（第%1行，第%2列）").arg(row).arg(column));
    if (!hasRange()) {
        minRow_ = maxRow_ = row;
        minColumn_ = maxColumn_ = column;
        return;
    }
    minRow_ = std::min(minRow_, row);
    maxRow_ = std::max(maxRow_, row);
    minColumn_ = std::min(minColumn_, column);
    maxColumn_ = std::max(maxColumn_, column);
}

void CellGrid::place(int row, int column, Kind kind, std::uint64_t value)
{
    // A repeat of the last position also clears sorted_, since only sortByPosition removes
    // duplicates: (2,3) followed by (2,3) needs the sort as much as (2,3) followed by (2,1).
    if (!rows_.empty() && (row < rows_.back() || (row == rows_.back() && column <= columns_.back())))
        sorted_ = false;
    rows_.push_back(row);
    columns_.push_back(static_cast<std::uint16_t>(column));
    kinds_.push_back(kind);
    values_.push_back(value);
}

void CellGrid::setNumber(int row, int column, double value)
{
    // The range grows before keeps() is asked, so a column beyond the limit still counts in it.
    extend(row, column);
    if (keeps(column))
        place(row, column, Kind::Double, std::bit_cast<std::uint64_t>(value));
}

void CellGrid::setSharedText(int row, int column, std::uint32_t index)
{
    extend(row, column);
    if (keeps(column))
        place(row, column, Kind::SharedText, index);
}

void CellGrid::setCell(int row, int column, Variant value)
{
    extend(row, column);
    if (value.isNull() || !keeps(column))
        return; // an empty cell reads as Null anyway; only its place counts
    std::uint64_t stored = 0;
    Kind kind = Kind::Other;
    switch (value.type()) {
    case Variant::Type::Bool:
        kind = Kind::Bool;
        stored = value.toBool() ? 1 : 0;
        break;
    case Variant::Type::Double:
        kind = Kind::Double;
        stored = std::bit_cast<std::uint64_t>(value.toDouble());
        break;
    case Variant::Type::String:
        kind = Kind::Text;
        // The index is taken before the push, so it is that of the new entry. Sorting moves the
        // index along with its cell and leaves texts_ itself in place.
        stored = texts_.size();
        texts_.push_back(value.stringRef());
        break;
    case Variant::Type::DateTime:
        kind = Kind::Date;
        stored = static_cast<std::uint64_t>(value.toDateTime().packed());
        break;
    default:
        stored = others_.size();
        others_.push_back(std::move(value));
        break;
    }
    place(row, column, kind, stored);
}

void CellGrid::touch(int row, int column)
{
    extend(row, column);
}

void CellGrid::sortByPosition()
{
    std::vector<std::uint32_t> order(kinds_.size());
    std::iota(order.begin(), order.end(), 0u);
    // Stable: of the values given to one position, the last stays last.
    std::stable_sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
        return rows_[a] != rows_[b] ? rows_[a] < rows_[b] : columns_[a] < columns_[b];
    });
    // Keep the last value given to each position.
    std::vector<std::uint32_t> kept;
    kept.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        // The end test comes first and keeps order[i + 1] in bounds. With two values for (1,1),
        // entry 0 matches its successor and is skipped, while entry 1 is kept.
        const bool lastOfPosition = i + 1 == order.size() || rows_[order[i]] != rows_[order[i + 1]] || columns_[order[i]] != columns_[order[i + 1]];
        if (lastOfPosition)
            kept.push_back(order[i]);
    }
    permute(rows_, kept);
    permute(columns_, kept);
    permute(kinds_, kept);
    permute(values_, kept);
}

void CellGrid::indexRows()
{
    rowStart_.clear();
    if (rows_.empty()) {
        firstCellRow_ = 0;
        return;
    }
    firstCellRow_ = rows_.front();
    const int last = rows_.back();
    // One entry per row from first to last plus an end mark. Cells in rows 3, 3 and 5 give 0, 2,
    // 2, 3: row 4 begins and ends at 2, so it is empty.
    rowStart_.assign(static_cast<std::size_t>(last - firstCellRow_) + 2, 0);
    std::size_t at = 0;
    for (int r = firstCellRow_; r <= last; ++r) {
        rowStart_[static_cast<std::size_t>(r - firstCellRow_)] = static_cast<std::uint32_t>(at);
        while (at < rows_.size() && rows_[at] == r)
            ++at;
    }
    rowStart_.back() = static_cast<std::uint32_t>(at);
    rows_.clear();
    rows_.shrink_to_fit();
}

void CellGrid::reserve(std::size_t cells)
{
    rows_.reserve(cells);
    columns_.reserve(cells);
    kinds_.reserve(cells);
    values_.reserve(cells);
}

namespace {

// What growing left unused is given back; the little a reservation left over is not worth a
// copy of the cells.
template<typename T>
void fit(std::vector<T>& values)
{
    // With 1600 entries, up to 100 spare places are tolerated; 101 cause the copy.
    if (values.capacity() - values.size() > values.size() / 16)
        values.shrink_to_fit();
}

} // namespace

void CellGrid::finish()
{
    if (!sorted_)
        sortByPosition();
    sorted_ = true;
    // Must follow the sort, as indexRows walks the rows once in ascending order. A second call
    // with no new cells finds rows_ empty and leaves the existing index alone.
    if (!rows_.empty() || rowStart_.empty())
        indexRows();
    fit(columns_);
    fit(kinds_);
    fit(values_);
    fit(texts_);
}

Variant CellGrid::cell(int row, int column) const
{
    if (!keeps(column))
        throw Exception(QStringLiteral("第%1列未读取：打开工作簿时只读取了前%2列").arg(column).arg(lastColumn_));
    // The last entry of rowStart_ is the end mark and not a row, hence the minus one.
    if (rowStart_.empty() || row < firstCellRow_ || row - firstCellRow_ >= static_cast<int>(rowStart_.size()) - 1)
        return {};
    const std::size_t r = static_cast<std::size_t>(row - firstCellRow_);
    const auto begin = columns_.begin() + rowStart_[r];
    const auto end = columns_.begin() + rowStart_[r + 1];
    // The clamp makes the column fit the stored 16 bits; the comparison below uses the column as
    // asked, so 70000 is searched as 65535 and yields Null.
    const auto it = std::lower_bound(begin, end, static_cast<std::uint16_t>(std::clamp(column, 0, 0xFFFF)));
    if (it == end || *it != column)
        return {};
    const std::size_t i = static_cast<std::size_t>(it - columns_.begin());
    const std::uint64_t v = values_[i];
    switch (kinds_[i]) {
    case Kind::Bool: return v != 0;
    case Kind::Double: return std::bit_cast<double>(v);
    case Kind::Text: return texts_[v];
    case Kind::SharedText: return sharedTexts_->at(v);
    case Kind::Date: return DateTime::fromPacked(static_cast<std::int64_t>(v));
    case Kind::Other: return others_[v];
    }
    return {};
}

const Sheet& CellGridWorkbook::sheet(int index0) const
{
    // Indices count from 0 but the message counts from 1: index 2 of two sheets is reported as 3
    // of 2.
    if (index0 < 0 || index0 >= sheetCount())
        throw Exception(QStringLiteral("工作表序号%1超出范围（共%2个）").arg(index0 + 1).arg(sheetCount()));
    return *sheets_[static_cast<std::size_t>(index0)];
}

} // namespace kx::spreadsheet
