/*
 * Collects a sheet's values as they are delivered and answers lookups by binary search. setCell
 * and touch both widen the used range through extend, but only non-null values are stored. When
 * positions arrive out of order or repeat, finish must run before the first lookup, because cell
 * relies on a sorted array with one entry per position. CellGridWorkbook owns its sheets and hands
 * them out by zero-based index.
 */
#include "platform/spreadsheet/CellGrid.h"

#include "platform/core/Exception.h"

#include <algorithm>

namespace kx::spreadsheet {

CellGrid::CellGrid(QString name) : name_(std::move(name)) {}

void CellGrid::extend(int row, int column)
{
    if (row < 1 || row > MaxSheetRows || column < 1 || column > MaxSheetColumns)
        throw Exception(QStringLiteral("单元格位置超出工作表范围（第%1行，第%2列）").arg(row).arg(column));
    // The first position sets all four bounds; taking the minimum with the initial 0 would pin the
    // range's start at 0.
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

void CellGrid::setCell(int row, int column, Variant value)
{
    extend(row, column);
    if (value.isNull())
        return; // an empty cell reads as Null anyway; only its place counts
    if (!cells_.empty()) {
        const Entry& last = cells_.back();
        // An equal position also clears the flag, so that finish merges it: after (2, 3), another
        // (2, 3) clears it but (2, 4) does not.
        if (row < last.row || (row == last.row && column <= last.column))
            sorted_ = false;
    }
    cells_.push_back(Entry {row, column, static_cast<std::uint32_t>(cells_.size()), std::move(value)});
}

void CellGrid::touch(int row, int column)
{
    extend(row, column);
}

void CellGrid::finish()
{
    if (sorted_)
        return;
    std::sort(cells_.begin(), cells_.end(), [](const Entry& a, const Entry& b) {
        if (a.row != b.row) return a.row < b.row;
        if (a.column != b.column) return a.column < b.column;
        // std::sort is not stable, so arrival order breaks the tie and the newest value comes
        // last, where the merge below keeps it.
        return a.order < b.order;
    });
    // Keep the last value given to each position.
    std::vector<Entry> unique;
    unique.reserve(cells_.size());
    for (Entry& e : cells_) {
        if (!unique.empty() && unique.back().row == e.row && unique.back().column == e.column)
            unique.back() = std::move(e);
        else
            unique.push_back(std::move(e));
    }
    cells_ = std::move(unique);
    sorted_ = true;
}

Variant CellGrid::cell(int row, int column) const
{
    auto it = std::lower_bound(cells_.begin(), cells_.end(), std::pair {row, column},
                               [](const Entry& e, const std::pair<int, int>& key) {
                                   return e.row < key.first || (e.row == key.first && e.column < key.second);
                               });
    // The search yields the first entry not before the key, which may be a later cell, so the
    // position is checked again.
    if (it != cells_.end() && it->row == row && it->column == column)
        return it->value;
    return {};
}

const Sheet& CellGridWorkbook::sheet(int index0) const
{
    if (index0 < 0 || index0 >= sheetCount())
        throw Exception(QStringLiteral("工作表序号%1超出范围（共%2个）").arg(index0 + 1).arg(sheetCount()));
    return *sheets_[static_cast<std::size_t>(index0)];
}

} // namespace kx::spreadsheet
