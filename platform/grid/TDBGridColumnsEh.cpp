/*
 * Keeps the grid's columns in display order and tells the grid when that order or a column
 * changes. A new column is put in the list and connected by attach; detach takes a single deleted
 * column out again and announces it, while bulk deletion sets clearing_ and empties the list
 * first, so listeners hear at most one structureChanged.
 */
#include "platform/grid/TDBGridColumnsEh.h"

#include "platform/grid/TColumnEh.h"
#include "platform/grid/TDBGridEh.h"

#include <algorithm>

namespace kx {

TDBGridColumnsEh::TDBGridColumnsEh(TDBGridEh* grid) : QObject(grid), grid_(grid) {}

TDBGridColumnsEh::~TDBGridColumnsEh()
{
    clearing_ = true;
    // The loop walks a copy because items_ is emptied beforehand; a detach made while a column is
    // deleted then finds no position and returns.
    const auto items = items_;
    items_.clear();
    for (TColumnEh* c : items)
        delete c;
}

int TDBGridColumnsEh::indexOf(const TColumnEh* column) const
{
    const auto it = std::find(items_.begin(), items_.end(), column);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TColumnEh* TDBGridColumnsEh::add() { return insert(count()); }

TColumnEh* TDBGridColumnsEh::insert(int index)
{
    auto* column = new TColumnEh(this);
    attach(column, std::clamp(index, 0, count()));
    return column;
}

void TDBGridColumnsEh::attach(TColumnEh* column, int index)
{
    items_.insert(items_.begin() + index, column);
    connect(column, &TColumnEh::changed, this, [this, column] { emit columnChanged(column); });
    emit structureChanged();
}

void TDBGridColumnsEh::detach(TColumnEh* column)
{
    const int at = indexOf(column);
    if (at < 0)
        return;
    items_.erase(items_.begin() + at);
    if (!clearing_)
        emit structureChanged();
}

void TDBGridColumnsEh::move(int from, int to)
{
    if (from < 0 || from >= count() || to < 0 || to >= count() || from == to)
        return;
    // The target counts positions after the removal, so it is the column's final index: in A B C
    // D, move(0, 2) leaves B C D, then B C A D.
    TColumnEh* column = items_[from];
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, column);
    emit structureChanged();
}

void TDBGridColumnsEh::remove(int index)
{
    if (index >= 0 && index < count())
        delete items_[index];
}

void TDBGridColumnsEh::clear()
{
    if (items_.empty())
        return;
    clearing_ = true;
    const auto items = items_;
    items_.clear();
    for (TColumnEh* c : items)
        delete c;
    clearing_ = false;
    emit structureChanged();
}

} // namespace kx
