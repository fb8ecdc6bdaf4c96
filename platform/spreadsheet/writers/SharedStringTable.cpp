/*
 * Decides whether a text cell refers to a shared entry or carries its own text. indexOf counts the
 * lookup for its column, probes the slots through find and, on a miss, adds the text if the column
 * and the limits allow. Slots point into the list of texts, which xml writes in index order.
 */
#include "platform/spreadsheet/writers/SharedStringTable.h"

#include "platform/spreadsheet/writers/OoxmlText.h"

#include <cstring>

namespace kx::spreadsheet {

namespace {
constexpr std::size_t MaxEntries = 65536;
constexpr std::size_t MaxChars = 2u << 20;
// A column is judged after this many texts: shared when at least half of them repeated.
constexpr std::uint32_t Sample = 512;
// Longer texts are hardly ever repeated and would fill the table.
constexpr std::size_t MaxSharedLength = 256;
// Room for every entry with the table at most half full.
constexpr std::size_t SlotCount = 2 * MaxEntries;

std::uint64_t mix(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}
} // namespace

SharedStringTable::SharedStringTable(int columns)
    : stats_(static_cast<std::size_t>(columns)), slots_(SlotCount)
{
}

// Whole 8-byte words are mixed in first, then the last 0 to 7 bytes padded with zeros. The length
// in the seed tells "a" from "a" followed by a zero byte.
std::uint64_t SharedStringTable::hashOf(std::string_view utf8)
{
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ utf8.size();
    std::size_t i = 0;
    for (; i + 8 <= utf8.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, utf8.data() + i, 8);
        h = mix(h ^ word);
    }
    std::uint64_t rest = 0;
    std::memcpy(&rest, utf8.data() + i, utf8.size() - i);
    return mix(h ^ rest ^ 0x1234567ull);
}

bool SharedStringTable::tooLong(std::size_t chars) { return chars > MaxSharedLength; }

// On a miss, slot is left at the free slot that indexOf then fills. The probe ends because free
// slots remain: at most 65536 of 131072 are taken.
int SharedStringTable::find(std::string_view utf8, std::uint64_t hash, std::size_t& slot) const
{
    const std::size_t mask = slots_.size() - 1;
    for (slot = hash & mask;; slot = (slot + 1) & mask) {
        const Slot& s = slots_[slot];
        if (s.index < 0)
            return -1;
        if (s.hash == hash && texts_[static_cast<std::size_t>(s.index)] == utf8)
            return s.index;
    }
}

int SharedStringTable::indexOf(int column, std::string_view utf8, std::uint64_t hash, std::size_t chars)
{
    ColumnStats& s = stats_[static_cast<std::size_t>(column)];
    if (s.inlineOnly || tooLong(chars))
        return -1;
    ++s.lookups;
    std::size_t slot = 0;
    const int found = find(utf8, hash, slot);
    if (found >= 0) {
        ++s.hits;
        ++references_;
        return found;
    }
    // Judged only on a miss: at 512 lookups, 255 hits (510 < 512) turn the column inline for good,
    // while 256 keep it sharing.
    if (s.lookups >= Sample && s.hits * 2 < s.lookups) {
        s.inlineOnly = true;
        return -1;
    }
    if (texts_.size() >= MaxEntries || chars_ + chars > MaxChars)
        return -1;
    // Indexes run from 0 without gaps; XlsWorkbook::intern knows a new text by an index equal to
    // its own list's size.
    const int index = static_cast<int>(texts_.size());
    slots_[slot] = {hash, index};
    texts_.emplace_back(utf8);
    chars_ += chars;
    ++references_;
    return index;
}

std::string SharedStringTable::xml() const
{
    std::string out;
    out.reserve(chars_ * 2 + texts_.size() * 16 + 256);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"";
    // Counts every index handed out, repeats included.
    out += std::to_string(references_);
    out += "\" uniqueCount=\"";
    out += std::to_string(texts_.size());
    out += "\">";
    for (const std::string& t : texts_) {
        out += needsSpacePreserved(std::string_view(t)) ? "<si><t xml:space=\"preserve\">" : "<si><t>";
        appendOoxmlText(out, std::string_view(t));
        out += "</t></si>";
    }
    out += "</sst>";
    return out;
}

} // namespace kx::spreadsheet
