#pragma once

#include "platform/spreadsheet/writers/SheetWriter.h"

#include <memory>

namespace kx::bench {

// The former .xls writer, the baseline of the .xls benchmark.
std::unique_ptr<spreadsheet::SheetWriter> createLegacyXlsWriter(const QString& path);

} // namespace kx::bench
