#pragma once

#include "platform/spreadsheet/Workbook.h"

#include <QString>
#include <memory>

#include "kxspreadsheet_export.h"

namespace kx::spreadsheet {

// A comma-separated text file as one worksheet named after the file (its base name without
// the extension). The text is UTF-8, with or without a byte order mark, or else GB18030.
// Read through liborcus into its document model: values that read as numbers become
// numbers (as spreadsheet applications do, so "001" reads as 1), everything else text.
KXSPREADSHEET_EXPORT std::unique_ptr<Workbook> openCsvWorkbook(const QString& path);

} // namespace kx::spreadsheet
