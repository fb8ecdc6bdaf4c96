#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kxLib_export.h"

namespace kx {

// An index from hash values to list positions in one flat array (open addressing, linear
// probing, at most half full), so that a look-up touches one slot run and then the entry
// itself. Several positions may share a hash; the caller decides which candidate is equal.
class KXLIB_EXPORT HashSlotIndex {
public:
    void clear();
    void reserve(std::size_t count);
    void insert(std::size_t hash, int position);
    // Removes the slot holding exactly this hash and position, if there is one.
    void erase(std::size_t hash, int position);

    // The smallest candidate position with this hash for which equal(position) holds; -1 when
    // none does.
    template<typename Equal>
    int findFirst(std::size_t hash, Equal&& equal) const
    {
        if (slots_.empty())
            return -1;
        int found = -1;
        for (std::size_t i = home(hash) & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.position < 0)
                return found;
            if (s.hash == hash && (found < 0 || s.position < found) && equal(s.position))
                found = s.position;
        }
    }

    std::size_t size() const { return count_; }

private:
    struct Slot {
        std::size_t hash = 0;
        std::int32_t position = -1; // -1: empty
    };
    // Spreads the hash over the low bits that pick the slot, whatever hash the caller has.
    static std::size_t home(std::size_t hash) { return hash ^ (hash >> 29) ^ (hash >> 47); }
    void grow(std::size_t capacity);
    void place(const Slot& slot);

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
};

} // namespace kx
