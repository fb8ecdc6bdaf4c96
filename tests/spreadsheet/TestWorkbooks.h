#pragma once

#include "platform/core/values/Variant.h"

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

// Workbook files made by the tests themselves with the libraries other programs write them
// with, so that the readers meet the files real users bring.
namespace kx::testing {

struct CellSpec {
    int row; // from 1
    int column; // from 1
    Variant value; // Null: an empty cell with a format
};

struct SheetSpec {
    QString name;
    std::vector<CellSpec> cells;
};

// An .xlsx by libxlsxwriter: constantMemory writes inline strings, otherwise shared strings.
// Dates get a date format, Null values a formatted blank cell.
void writeXlsx(const QString& path, const std::vector<SheetSpec>& sheets, bool constantMemory);

// A zip archive with the entries in order (stored when store is true, else deflated).
struct ZipEntry {
    QString name;
    QByteArray data;
    bool store = false;
};
void writeZip(const QString& path, const std::vector<ZipEntry>& entries);

// A worksheet part's opening up to <sheetData>, and its end.
inline constexpr char WorksheetHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
inline constexpr char WorksheetTail[] = "</sheetData></worksheet>";
// A worksheet part around the given <row> elements; a prolog (a document type declaration)
// goes before the root element.
QByteArray worksheetXml(const QByteArray& rows, const QByteArray& prolog = {});

// A minimal .xlsx package around the given worksheet parts (xl/worksheets/sheetN.xml) and
// an optional shared-strings and styles part; sheet names in order.
void writeRawXlsx(const QString& path, const std::vector<std::pair<QString, QByteArray>>& sheets,
                  const QByteArray& sharedStrings = {}, const QByteArray& styles = {},
                  const QByteArray& workbookPrAttributes = {});

// An OpenDocument spreadsheet: mimetype stored first, the given content.xml, a manifest.
void writeOds(const QString& path, const QByteArray& contentXml);
// content.xml for simple sheets: strings as text cells, numbers as floats, Booleans,
// DateTimes as dates; Null cells left empty.
QByteArray odsContent(const std::vector<SheetSpec>& sheets);

// A dBASE table by shapelib with the given code page ("LDID/77" and the like, or empty).
// Fields: 'C' text, 'N' numbers (with decimals), 'L' logical, 'D' dates; records as rows of
// Variants (Null leaves the field empty), deleted marks the records to flag as deleted.
struct DbfField {
    QString name;
    char type;
    int width;
    int decimals = 0;
};
void writeDbf(const QString& path, const QString& codePage, const std::vector<DbfField>& fields,
              const std::vector<VariantArray>& records, const std::vector<int>& deleted = {});

// Text in GB18030 bytes (for tables and CSV files written by Chinese programs).
QByteArray toGb18030(const QString& text);

} // namespace kx::testing
