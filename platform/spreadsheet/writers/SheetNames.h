#pragma once

#include <QString>

#include "kxspreadsheet_export.h"

namespace kx::spreadsheet {

// A name a spreadsheet accepts for a worksheet: the characters [ ] : * ? / \ replaced by "_",
// no apostrophe at either end, at most 31 characters; "Sheet1" for an empty name.
KXSPREADSHEET_EXPORT QString worksheetName(const QString& requested);

// The name of the index0-th worksheet of a report that runs over several worksheets: the
// name itself, then "name (2)", "name (3)" …, shortened so that the suffix fits.
KXSPREADSHEET_EXPORT QString continuationSheetName(const QString& requested, int index0);

} // namespace kx::spreadsheet
