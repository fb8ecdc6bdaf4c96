#pragma once

#include "platform/spreadsheet/writers/SheetWriter.h"

#include <memory>

#include "kxspreadsheet_export.h"

namespace kx::spreadsheet {

// Writes a report as an Office Open XML workbook (.xlsx), streaming: each worksheet's XML is
// formatted block by block, deflated on all cores and written into the package as it goes, so
// memory stays flat in the number of rows. Repeated texts are shared strings; numbers are
// written in their shortest exact form. A worksheet holds 1,048,576 rows and 16,384 columns.
KXSPREADSHEET_EXPORT std::unique_ptr<SheetWriter> createXlsxWriter(const QString& path);

} // namespace kx::spreadsheet
