#pragma once

#include "platform/spreadsheet/writers/SheetWriter.h"

#include <memory>

namespace kx::spreadsheet {

// Writes a report as an Office Open XML workbook (.xlsx) through libxlsxwriter in its
// constant-memory mode: each row goes to disk as it arrives, its scratch files lie beside the
// target. A worksheet holds 1,048,576 rows and 16,384 columns.
std::unique_ptr<SheetWriter> createXlsxWriter(const QString& path);

} // namespace kx::spreadsheet
