#pragma once

#include "platform/core/recordset/RecordsetStorage.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace kx {

struct SortKey {
    int column = 0;
    bool descending = false;
};

// "f1 ASC, f2 DESC, [field name]": a missing direction is ascending. Raises naming an
// unknown field or a bad direction.
std::vector<SortKey> parseSortText(const Recordset::Impl& data, const QString& text);

// Orders the row numbers stably by the keys: Null lowest, numbers and dates by value,
// texts byte-wise ignoring ASCII case.
void sortRows(const Recordset::Impl& data, std::vector<std::uint32_t>& rows, const std::vector<SortKey>& keys);

} // namespace kx
