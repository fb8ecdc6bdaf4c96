#pragma once

#include "platform/core/values/Variant.h"
#include "platform/spreadsheet/writers/SheetWriter.h"

#include <QString>
#include <vector>

namespace kx::testing {

// A small report of typed values: codes with leading zeros, Chinese text, amounts with two
// and six decimals, integers, dates, date-times, Booleans and Nulls.
struct TypedReport {
    std::vector<QString> headers;
    std::vector<spreadsheet::ColumnFormat> columns;
    std::vector<VariantArray> rows;
};
TypedReport typedReport();
// The export of the voucher grid: its 22 columns and lines of every kind the back office hands
// over (base-currency lines leave the foreign amount and rate empty, the last analysis code is
// mostly empty, some descriptions have blanks at both ends).
TypedReport voucherReport(int lines);

// A whole file's bytes, or "(unreadable)".
QByteArray readFile(const QString& path);
// Writes bytes as a whole file; false when that fails.
[[nodiscard]] bool writeFile(const QString& path, const QByteArray& bytes);

// Writes a report through createSheetWriter.
void writeReport(const QString& path, const QString& sheetName, const QString& title,
                 const TypedReport& report);

} // namespace kx::testing
