/*
 * Decides for each text whether it goes into a shared table, and writes that table as XML.
 * indexOf() returns the text's position, or -1 when the table does not take it. index_ finds a
 * text's position and texts_ keeps the order xml() writes; entries are never removed, so a
 * returned index stays valid.
 */
#include "platform/spreadsheet/writers/SharedStringTable.h"

#include "platform/spreadsheet/writers/OoxmlText.h"

namespace kx::spreadsheet {

namespace {
constexpr std::size_t MaxEntries = 65536;
constexpr std::size_t MaxChars = 2u << 20;
// A column is judged after this many texts: shared when at least half of them repeated.
constexpr std::uint32_t Sample = 512;
// Longer texts are hardly ever repeated and would fill the table.
constexpr qsizetype MaxSharedLength = 256;
} // namespace

SharedStringTable::SharedStringTable(int columns)
    : stats_(static_cast<std::size_t>(columns))
{
}

int SharedStringTable::indexOf(int column, const QString& text)
{
    ColumnStats& s = stats_[static_cast<std::size_t>(column)];
    if (s.inlineOnly || text.size() > MaxSharedLength)
        return -1;
    ++s.lookups;
    const auto found = index_.constFind(text);
    if (found != index_.constEnd()) {
        ++s.hits;
        ++references_;
        return found.value();
    }
    // Tested at each miss once the sample is reached: 255 hits in 512 lookups end sharing for the
    // column, 256 do not. Indexes given out earlier remain in use.
    if (s.lookups >= Sample && s.hits * 2 < s.lookups) {
        s.inlineOnly = true;
        return -1;
    }
    // A full table still answers for texts it already holds, since the search comes first.
    if (texts_.size() >= MaxEntries || chars_ + static_cast<std::size_t>(text.size()) > MaxChars)
        return -1;
    const int index = static_cast<int>(texts_.size());
    index_.insert(text, index);
    texts_.push_back(text);
    chars_ += static_cast<std::size_t>(text.size());
    ++references_;
    return index;
}

std::string SharedStringTable::xml() const
{
    std::string out;
    out.reserve(chars_ * 2 + texts_.size() * 16 + 256);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"";
    // References count every index handed out: "a", "b", "a" gives count 3 and uniqueCount 2.
    out += std::to_string(references_);
    out += "\" uniqueCount=\"";
    out += std::to_string(texts_.size());
    out += "\">";
    for (const QString& t : texts_) {
        out += needsSpacePreserved(t) ? "<si><t xml:space=\"preserve\">" : "<si><t>";
        appendOoxmlText(out, t);
        out += "</t></si>";
    }
    out += "</sst>";
    return out;
}

} // namespace kx::spreadsheet
