#pragma once

#include "platform/core/Variant.h"
#include "platform/spreadsheet/writers/SheetWriter.h"

namespace kx::spreadsheet {

// Whether a column's width follows its longest value: numbers and dates, which a spreadsheet
// shows as "###" when they do not fit; texts may be cut at the column's edge.
bool widensToValues(const ColumnFormat& format);

// The characters a value takes in its column's number or date format (numbers with the
// column's decimals, dates as yyyy-mm-dd, date-times with hh:mm:ss); 0 for Null and for
// columns that do not widen.
int formattedLength(const ColumnFormat& format, const Variant& value);

} // namespace kx::spreadsheet
