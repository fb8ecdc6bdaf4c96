#pragma once

#include "platform/core/values/Variant.h"

#include <QHash>
#include <vector>

#include "kxLib_export.h"

namespace kx {

inline size_t qHash(const Variant& value, size_t seed = 0) noexcept
{
    return value.hash() ^ seed;
}

// Variants in insertion order, compared by value (arrays element by element, 1 == 1.0).
// IndexOf answers in constant average time through a hash (Qt's open-addressing QHash, no
// allocation per entry) from each value to its first position; the map follows Add at once and is rebuilt lazily after Delete, so any mix of
// operations stays correct. With duplicates the first occurrence wins.
class KXLIB_EXPORT TVariantList {
public:
    TVariantList() = default;

    // Appends value and returns its index.
    int Add(const Variant& value);
    // Removes the entry at index; later entries move down by one. Raises kx::Exception for an
    // index out of range.
    void Delete(int index);
    // The entry at index; raises kx::Exception for an index out of range.
    const Variant& Get(int index) const;
    // Index of the first entry equal to value, -1 when there is none.
    int IndexOf(const Variant& value) const;
    int Count() const { return static_cast<int>(items_.size()); }
    void Clear();
    // Makes room for count entries, so that a bulk fill does not grow the storage step by step.
    void Reserve(int count);

    const std::vector<Variant>& items() const { return items_; }

private:
    void checkIndex(int index) const;
    void rebuildIndex() const;

    std::vector<Variant> items_;
    mutable QHash<Variant, int> firstIndex_; // value -> first position + 1
    mutable bool indexStale_ = false;
};

} // namespace kx
