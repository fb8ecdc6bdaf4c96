#pragma once

#include <QString>
#include <vector>

namespace kx::spreadsheet {

// Raises kx::Exception when two worksheets share a name (without regard to case, as sheets
// are looked up by name): the one asked for by name would be the first, the other lost.
void requireDistinctSheetNames(const std::vector<QString>& names);

} // namespace kx::spreadsheet
