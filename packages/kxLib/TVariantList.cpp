#include "packages/kxLib/TVariantList.h"

#include "platform/core/Exception.h"

namespace kx {

int TVariantList::Add(const Variant& value)
{
    const int index = Count();
    const std::size_t h = value.hash();
    items_.push_back(value);
    hashes_.push_back(h);
    if (!indexStale_)
        index_.insert(h, index);
    return index;
}

void TVariantList::Delete(int index)
{
    checkIndex(index);
    const bool last = index == Count() - 1;
    if (!indexStale_ && last) {
        // Nothing moves: only this entry leaves the index.
        index_.erase(hashes_[index], index);
    } else {
        // Later entries move down; the index follows at the next look-up. Deleting already
        // moved them all, so the rebuild costs no more than the deletes before it.
        indexStale_ = true;
    }
    items_.erase(items_.begin() + index);
    hashes_.erase(hashes_.begin() + index);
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
    return index_.findFirst(value.hash(), [&](int i) { return items_[i] == value; });
}

void TVariantList::Clear()
{
    items_.clear();
    hashes_.clear();
    index_.clear();
    indexStale_ = false;
}

void TVariantList::checkIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw Exception(QStringLiteral("列表索引越界 (%1)").arg(index));
}

void TVariantList::rebuildIndex() const
{
    index_.clear();
    index_.reserve(hashes_.size());
    for (int i = 0; i < static_cast<int>(hashes_.size()); ++i)
        index_.insert(hashes_[i], i);
    indexStale_ = false;
}

} // namespace kx
