#pragma once

#include "platform/automation/OleVariant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "kxexportwindow_export.h"

namespace kx {

class TFrmExpVouchersToSun;

// What one run did with the worksheets, each list in sheet order.
struct KXEXPORTWINDOW_EXPORT MappingImportResult {
    // The run reached its final message; false when it stopped early (no path named, or a
    // back-office call failed).
    bool completed = false;
    QStringList imported;
    QStringList noLedgerSet; // no ledger set of the back office has the worksheet's name
    QStringList noRows; // no row from row 6 on has a first cell
};

// The "导入" command of the export window: opens the mapping workbook named in the form's
// file-name edit through spreadsheet automation and sends each worksheet's mapping rows to
// the back office ("Get_fundid" for the ledger-set id, then "Sunkmdz_Import"), one call per
// worksheet, under the wait window and the hourglass. The path is stored in the INI file
// first. Failures of the automation are shown and end the run with the final message;
// failures of the back office end it at once.
// The final message names the imported worksheets, "（无）" when there are none, and the
// worksheets skipped with the reason.
KXEXPORTWINDOW_EXPORT MappingImportResult ImportMappingWorkbook(TFrmExpVouchersToSun& form);

// The pieces of the run, also used by tests and benchmarks.
namespace mapping_import {

// The mapping rows start in this row; the rows above are headings.
constexpr int FirstDataRow = 6;
// Columns 1..9 of a row: kxCode, T1, T2, T3, sunCode, T4, T5, T6, T8.
constexpr int ColumnCount = 9;

// "Get_fundid" request for a worksheet's name.
KXEXPORTWINDOW_EXPORT QString fundIdRequest(const QString& sheetName);
// The "Sunkmdz_Import" request's head with the ledger-set id, and its end tag; the items go
// between them.
KXEXPORTWINDOW_EXPORT QString importRequestHead(const QString& fundId);
inline constexpr QLatin1StringView ImportRequestTail {"</Param>"};
// The worksheet's items appended to request as UTF-8: rows 6 to the last of the used range, a row
// taking part when its first cell's text, trimmed, is not empty; each of its nine cells' text.
// The rows are read a block at a time (Range.Value), the used range asked before each block
// (a workbook does not change while it is read). A cell holding a character the request
// cannot carry raises, naming sheet, row and column.
KXEXPORTWINDOW_EXPORT void appendMappingItems(const OleVariant& sheet, const QString& sheetName, QByteArray& request);
// The names as the final message lists them: "[a]，[b]".
KXEXPORTWINDOW_EXPORT QString sheetList(const QStringList& names);
// The final message of a run that reached it.
KXEXPORTWINDOW_EXPORT QString finalMessage(const MappingImportResult& result);

} // namespace mapping_import

} // namespace kx
