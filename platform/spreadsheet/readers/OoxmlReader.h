#pragma once

#include "platform/spreadsheet/Workbook.h"
#include "platform/spreadsheet/readers/ZipPackage.h"

#include <QString>
#include <memory>

#include "kxspreadsheet_export.h"

namespace kx::spreadsheet {

// Opens an Office Open XML workbook (.xlsx, .xlsm): the worksheets in the workbook's order
// with their names; shared, inline and rich-text strings, numbers, booleans, errors (their
// text), formula results as cached in the file, and numbers in a date style as DateTime (in
// the workbook's 1900 or 1904 date system). The used range is computed from the cells, a
// cell with a style but no value counting; the file's own dimension record is not trusted.
// The archive is checked against limits before and while it is unpacked. Failures raise
// kx::Exception naming the file and the reason.
KXSPREADSHEET_EXPORT std::unique_ptr<Workbook> openOoxmlWorkbook(const QString& path, const ZipLimits& limits = {},
                                                             const ReadOptions& options = {});

} // namespace kx::spreadsheet
