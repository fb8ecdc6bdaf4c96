#pragma once

#include "platform/spreadsheet/writers/SheetWriter.h"

#include <memory>

namespace kx::spreadsheet {

// Writes a report as a BIFF8 workbook (.xls): a compound file holding the "Workbook" stream,
// written in one pass. The worksheets' records and the shared strings go straight into the
// compound file's sectors as the rows arrive; the head of the globals (worksheet names and
// positions), which leads the stream but is known only at the end, is written last into
// sectors of its own that the allocation table puts first. Memory stays flat: texts that
// repeat are shared, others are written as they come. A worksheet holds 65,536 rows and 256
// columns.
std::unique_ptr<SheetWriter> createXlsWriter(const QString& path);

} // namespace kx::spreadsheet
