#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx::spreadsheet {

// The texts an .xlsx workbook stores once and refers to by number (and an .xls one shares).
// Only texts that repeat pay: a column whose texts turn out mostly unique (digests, voucher
// numbers) stops adding to the table and writes its texts in the cell, and the table stops
// growing at a fixed size, so that memory stays flat however many rows there are. Texts are
// UTF-8, each with its hash (hashOf) made beforehand, where the text was.
class SharedStringTable {
public:
    explicit SharedStringTable(int columns);

    static std::uint64_t hashOf(std::string_view utf8);

    // The text's index, or -1 when the cell should carry the text itself. chars: its length in
    // UTF-16 units.
    int indexOf(int column, std::string_view utf8, std::uint64_t hash, std::size_t chars);

    // Whether a text that long is never shared: the cell always carries it.
    static bool tooLong(std::size_t chars);

    // The sharedStrings part.
    std::string xml() const;
    bool empty() const { return texts_.empty(); }

private:
    struct ColumnStats {
        std::uint32_t lookups = 0;
        std::uint32_t hits = 0;
        bool inlineOnly = false;
    };
    struct Slot {
        std::uint64_t hash = 0;
        std::int32_t index = -1;
    };
    int find(std::string_view utf8, std::uint64_t hash, std::size_t& slot) const;

    std::vector<ColumnStats> stats_;
    std::vector<Slot> slots_; // open addressing, a power of two, at most half full
    std::vector<std::string> texts_;
    std::size_t chars_ = 0;
    std::uint64_t references_ = 0;
};

} // namespace kx::spreadsheet
