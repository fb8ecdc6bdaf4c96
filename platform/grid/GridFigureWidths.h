#pragma once

#include <QFont>
#include <vector>

namespace kx {
class TColumnEh;
}

namespace kx::grid_detail {

// The pixels the widest text of each column takes in font, over every record of the columns'
// dataset (all columns on one dataset; 0 for a column without a field or records). Exact
// numbers, integers and dates are measured at their smallest and largest value, whose texts are
// the longest; a floating-point value without a display format at the value of the longest
// plain text as well, since its digits vary with the value. One walk of the records for all
// columns, with the current record left where it is.
std::vector<int> widestFigureWidths(const std::vector<const TColumnEh*>& columns, const QFont& font);

} // namespace kx::grid_detail
