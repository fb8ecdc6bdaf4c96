#pragma once

#include "platform/spreadsheet/Workbook.h"

#include <QString>
#include <memory>

#include "kxspreadsheet_export.h"

namespace kx::spreadsheet {

// A dBASE table (.dbf) as one worksheet named after the file, the way spreadsheet
// applications show it: the field names in row 1, the records from row 2 (deleted records
// left out). Character fields are converted from the table's code page (its language driver
// id or .cpg file; GB18030 when neither names one) to text, numeric fields become numbers,
// logical fields Booleans and date fields DateTime. A missing or damaged table raises
// kx::Exception naming the file and the reason.
KXSPREADSHEET_EXPORT std::unique_ptr<Workbook> openDbfWorkbook(const QString& path, const ReadOptions& options = {});

// The iconv name of the code page a table declares (shapelib's "LDID/n" or the text of a
// .cpg file); empty for UTF-8 and "GB18030" when the table names none.
KXSPREADSHEET_EXPORT QByteArray dbfCodePageName(const char* declared);

} // namespace kx::spreadsheet
