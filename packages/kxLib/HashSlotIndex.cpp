#include "packages/kxLib/HashSlotIndex.h"

#include <algorithm>
#include <bit>

namespace kx {

void HashSlotIndex::clear()
{
    slots_.clear();
    mask_ = 0;
    count_ = 0;
}

void HashSlotIndex::reserve(std::size_t count)
{
    const std::size_t wanted = std::bit_ceil(std::max<std::size_t>(16, count * 2));
    if (wanted > slots_.size())
        grow(wanted);
}

void HashSlotIndex::grow(std::size_t capacity)
{
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot {});
    mask_ = capacity - 1;
    for (const Slot& s : old) {
        if (s.position >= 0)
            place(s);
    }
}

void HashSlotIndex::place(const Slot& slot)
{
    std::size_t i = home(slot.hash) & mask_;
    while (slots_[i].position >= 0)
        i = (i + 1) & mask_;
    slots_[i] = slot;
}

void HashSlotIndex::insert(std::size_t hash, int position)
{
    if ((count_ + 1) * 2 > slots_.size())
        grow(std::max<std::size_t>(16, slots_.size() * 2));
    place(Slot {hash, position});
    ++count_;
}

void HashSlotIndex::erase(std::size_t hash, int position)
{
    if (slots_.empty())
        return;
    std::size_t i = home(hash) & mask_;
    for (;; i = (i + 1) & mask_) {
        if (slots_[i].position < 0)
            return;
        if (slots_[i].hash == hash && slots_[i].position == position)
            break;
    }
    // Backward-shift deletion: pull later slots of the run into the gap when their home slot
    // allows it, so that no run is broken and no tombstones are needed.
    std::size_t gap = i;
    for (std::size_t j = (gap + 1) & mask_; slots_[j].position >= 0; j = (j + 1) & mask_) {
        const std::size_t h = home(slots_[j].hash) & mask_;
        // Movable when its home is not inside (gap, j], cyclically.
        const bool homeAfterGap = gap <= j ? (gap < h && h <= j) : (gap < h || h <= j);
        if (!homeAfterGap) {
            slots_[gap] = slots_[j];
            gap = j;
        }
    }
    slots_[gap] = Slot {};
    --count_;
}

} // namespace kx
