#pragma once

#include "platform/spreadsheet/Workbook.h"

#include <QString>
#include <memory>

#include "kxspreadsheet_export.h"

namespace kx::spreadsheet {

// A comma-separated text file as one worksheet named after the file (its base name without
// the extension): record n is row n, field m column m. The text is UTF-8, with or without a
// byte order mark, or else GB18030. Every field is text as written ("001" stays "001", a
// 20-digit code keeps every digit): a mapping's codes must arrive as the file spells them.
// An empty field leaves its cell empty.
KXSPREADSHEET_EXPORT std::unique_ptr<Workbook> openCsvWorkbook(const QString& path, const ReadOptions& options = {});

} // namespace kx::spreadsheet
