#pragma once

#include "backoffice/contract/Model.h"
#include "backoffice/mapping/MappingRows.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// The rules a replacement stores its rows by, one item after the other (numbered from 1):
// every code trimmed (trimCode); the account code not empty, within its length and given once;
// every other code within its length. The first rule an item breaks raises the text naming the
// item and, for a code given twice, the code and the item that gave it first. Entries and
// UTF-8 rows are checked alike and may not be mixed in one check.
class KXBACKOFFICEENGINE_EXPORT MappingRowCheck {
public:
    explicit MappingRowCheck(std::size_t expectedRows = 0);

    // Trims the entry's codes in place and checks them.
    void check(MappingEntry& entry);
    // The same for a row's texts: each view is narrowed to its trimmed part.
    void check(MappingRowTexts& row);

    std::size_t rows() const { return static_cast<std::size_t>(items_); }

private:
    template<typename Row>
    void checkRow(Row& row);
    // The item that gave the code before, or 0 once the code is taken as this item's.
    int take(std::string_view code);
    void grow();

    int items_ = 0;
    // The account codes so far, one after the other, with the end of each.
    std::string codes_;
    std::vector<std::uint32_t> ends_;
    // Open addressing over the items: 0 is a free slot, otherwise an item's number.
    std::vector<std::uint32_t> slots_;
};

} // namespace kx::backoffice
