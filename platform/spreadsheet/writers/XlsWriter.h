#pragma once

#include "platform/spreadsheet/writers/SheetWriter.h"

#include <memory>

namespace kx::spreadsheet {

// Writes a report as a BIFF8 workbook (.xls): a compound file holding the "Workbook" stream.
// The shared-string table must precede the worksheets in the stream, so the cell records are
// kept in a scratch file beside the target while the rows arrive, already in their compact
// record form, and the stream is assembled when the rows are done. A worksheet holds 65,536
// rows and 256 columns.
std::unique_ptr<SheetWriter> createXlsWriter(const QString& path);

} // namespace kx::spreadsheet
