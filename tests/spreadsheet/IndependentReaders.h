#pragma once

#include "platform/core/values/Variant.h"

#include <QString>
#include <optional>
#include <vector>

namespace kx::testing {

// A cell as an independent reader gives it: Null, Bool, Double, String or DateTime, with the
// number format and boldness where the reader reports them.
struct ReadCell {
    Variant value;
    QString format;
    bool bold = false;
};

struct ReadSheet {
    QString name;
    std::vector<std::vector<ReadCell>> rows; // from the sheet's first row and column
    std::vector<std::vector<int>> merged; // [firstRow, lastRow+1, firstCol, lastCol+1]
    std::vector<double> widths; // characters, -1 when not set
    const ReadCell* at(int row0, int col0) const;
};

// xlrd (.xls) or openpyxl (.xlsx) through the system's python3; raises std::runtime_error
// when the reader fails.
std::vector<ReadSheet> readWithPython(const QString& path);
// Gnumeric's importer (ssconvert, .xls or .xlsx), dates told by their cells' formats; the
// widths stay empty. Empty when Gnumeric is not installed; raises std::runtime_error when the
// conversion fails or the importer reports anything while reading.
std::optional<std::vector<ReadSheet>> readWithGnumeric(const QString& path);
// FreeXL (.xls only); the format and boldness stay empty. Raises std::runtime_error when
// FreeXL cannot open the file.
std::vector<ReadSheet> readWithFreeXl(const QString& path);

// The first worksheet as LibreOffice headless converts it to CSV: UTF-8, every text quoted, the
// cells as their formats show them. Empty when LibreOffice is not installed; raises
// std::runtime_error when the conversion fails.
std::optional<QString> csvFromLibreOffice(const QString& path);

// Compares a read cell with the value written: texts exactly, numbers by value, dates by
// date and time, Null as an empty cell. Returns an explanation when they differ.
QString differs(const ReadCell& cell, const Variant& expected);

} // namespace kx::testing
