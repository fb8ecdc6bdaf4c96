#pragma once

#include "platform/spreadsheet/Workbook.h"
#include "platform/spreadsheet/readers/ZipPackage.h"

#include <QString>
#include <memory>

#include "kxspreadsheet_export.h"

namespace kx::spreadsheet {

// An OpenDocument spreadsheet (.ods): every table in document order with its name; floats,
// percentages and currencies as numbers, booleans, dates as DateTime, times as the fraction
// of a day, texts (paragraphs joined by line feeds); formula cells give the result stored
// with them. Repeated rows and cells are expanded where they hold values. The used range
// counts the cells that hold values (the format's repeated style-only cells, which fill
// whole columns, are not taken for content). Read by our own code: the packaged library
// drops boolean cells and accepts malformed content without a word. The archive is checked
// against the limits before and while it is unpacked.
KXSPREADSHEET_EXPORT std::unique_ptr<Workbook> openOdsWorkbook(const QString& path, const ZipLimits& limits = {},
                                                           const ReadOptions& options = {});

} // namespace kx::spreadsheet
