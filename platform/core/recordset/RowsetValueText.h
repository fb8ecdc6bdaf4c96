#pragma once

#include "platform/core/recordset/Recordset.h"
#include "platform/core/recordset/RecordsetStorage.h"

#include <cstdint>
#include <string_view>

namespace kx {

// Appends the value a field's written form stands for (the text of a rowset attribute: decimals
// with their digits, dates as yyyy-mm-dd or yyyy-mm-ddThh:mm:ss, Booleans as true/false/1/0) to
// the field's column. Raises kx::Exception naming the row (1-based) and the field when the text
// is no value of the field. One rule for every road a rowset takes into a recordset.
// A value of a rowset as a message quotes it: its first 60 bytes, "..." after a longer one.
QString shownRowsetText(std::string_view value);

void appendWrittenValue(Column& column, const FieldInfo& field, std::string_view text, std::uint32_t rowNumber);

} // namespace kx
