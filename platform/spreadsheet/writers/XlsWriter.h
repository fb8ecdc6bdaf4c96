#pragma once

#include "platform/spreadsheet/writers/SheetWriter.h"

#include <memory>

namespace kx::spreadsheet {

// Writes a report as a BIFF8 workbook (.xls): a compound file holding the "Workbook" stream,
// written in one pass. The worksheets' records go straight into the compound file's sectors
// as the rows arrive; the globals (shared strings, worksheet names and positions), which lead
// the stream but are known only at the end, are written last into sectors of their own that
// the allocation table puts first. A worksheet holds 65,536 rows and 256 columns.
std::unique_ptr<SheetWriter> createXlsWriter(const QString& path);

} // namespace kx::spreadsheet
