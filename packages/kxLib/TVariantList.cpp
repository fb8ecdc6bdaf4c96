#include "packages/kxLib/TVariantList.h"

#include "platform/core/base/Exception.h"

#include <algorithm>

namespace kx {

int TVariantList::Add(const Variant& value)
{
    const int index = Count();
    items_.push_back(value);
    if (!indexStale_) {
        int& slot = firstIndex_[value]; // one probe; 0 is a new slot
        if (slot == 0)
            slot = index + 1; // an earlier equal entry keeps its place
    }
    return index;
}

void TVariantList::Delete(int index)
{
    checkIndex(index);
    const bool last = index == Count() - 1;
    if (!indexStale_ && last) {
        // Nothing moves: only this entry leaves the index, unless an earlier equal one holds it.
        const auto it = firstIndex_.find(items_[index]);
        if (it != firstIndex_.end() && it.value() == index + 1)
            firstIndex_.erase(it);
    } else {
        // Later entries move down; the index follows at the next look-up. Deleting already
        // moved them all, so the rebuild costs no more than the deletes before it.
        indexStale_ = true;
    }
    items_.erase(items_.begin() + index);
}

const Variant& TVariantList::Get(int index) const
{
    checkIndex(index);
    return items_[index];
}

int TVariantList::IndexOf(const Variant& value) const
{
    if (indexStale_)
        rebuildIndex();
    const auto it = firstIndex_.constFind(value);
    return it == firstIndex_.cend() ? -1 : it.value() - 1;
}

void TVariantList::Reserve(int count)
{
    items_.reserve(static_cast<std::size_t>(std::max(count, 0)));
    if (!indexStale_)
        firstIndex_.reserve(std::max(count, 0));
}

void TVariantList::Clear()
{
    items_.clear();
    firstIndex_.clear();
    indexStale_ = false;
}

void TVariantList::checkIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw Exception(QStringLiteral("列表索引越界 (%1)").arg(index));
}

void TVariantList::rebuildIndex() const
{
    firstIndex_.clear();
    firstIndex_.reserve(static_cast<qsizetype>(items_.size()));
    for (int i = 0; i < Count(); ++i) {
        int& slot = firstIndex_[items_[i]];
        if (slot == 0)
            slot = i + 1;
    }
    indexStale_ = false;
}

} // namespace kx
