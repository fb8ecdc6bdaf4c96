#pragma once

#include "platform/spreadsheet/Workbook.h"

#include <QString>
#include <memory>

#include "kxspreadsheet_export.h"

namespace kx::spreadsheet {

// Opens a BIFF8 workbook (.xls, the compound file's "Workbook" stream): every worksheet in
// file order with its name, cells and used range. Numbers in a date style are dates (in the
// workbook's 1900 or 1904 date system); formula cells give their cached results; error values
// read as their text ("#DIV/0!"). A file that is not a compound file, lacks the workbook
// stream, is encrypted, is of an older format or is damaged raises kx::Exception naming the
// file and the reason.
KXSPREADSHEET_EXPORT std::unique_ptr<Workbook> openXlsWorkbook(const QString& path, const ReadOptions& options = {});

} // namespace kx::spreadsheet
