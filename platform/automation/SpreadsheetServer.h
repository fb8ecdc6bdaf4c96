#pragma once

#include "platform/automation/OleVariant.h"

#include "kxplatform_export.h"

namespace kx {

// A fresh instance of our spreadsheet automation server ("Excel.application"), an
// application object over the workbook readers of platform/spreadsheet:
//   application: WorkBooks[i], ActiveWorkBook, Visible, DisplayAlerts, Quit, and two
//     properties of our own for the workbooks opened afterwards: ReadColumns (only the first
//     n columns are kept, 0 = all; a cell further right raises) and ReadSheetsOnDemand (each
//     worksheet read when first used, one held at a time; a damaged one raises then)
//   workbook collection: Open(path), Close, Count, Item(i)
//   workbook: Sheets[i] / WorkSheets[i], Saved, Name, FullName, Close
//   sheet collection: Count, Item(i or name)
//   worksheet: Name, Index, UsedRange, Cells(row, column) -> the cell's value,
//     Range("A6:I1005") -> a range
//   range: Row, Column, Rows.Count, Columns.Count, Count, Value (one cell's value; for more
//     cells an array of the rows, each an array of the row's values)
// Indices count from 1. After Quit every object of the instance is released and raises
// on use; so do the workbook and its sheets after the workbook was closed.
KXPLATFORM_EXPORT OleVariant createSpreadsheetApplication();

} // namespace kx
