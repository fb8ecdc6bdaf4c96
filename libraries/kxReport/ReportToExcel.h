#pragma once

#include <QString>

#include "kxReport_export.h"

class QObject;
class QWidget;

// The report library's entry, looked up by name at run time: the library defines it, the
// export action and the tests look it up as ReportToExcelFunc. Writes the first data grid
// found in view (the view itself or a child, depth first) to fileName (UTF-8; .xlsx or .xls by
// its extension). The action's Qt properties "ReportTitle" (text) and "ShowTitle" (Boolean)
// give the title row; once the file is written its properties "ExportedRows" (the lines) and
// "ExportedSheets" (the worksheets they took) are set. Returns true when the file was written;
// false with the reason in errorText otherwise, leaving an existing file of that name untouched.
using ReportToExcelEntry = bool(QObject* action, QWidget* view, const char* fileName, QString* errorText);
using ReportToExcelFunc = ReportToExcelEntry*;

extern "C" KXREPORT_EXPORT ReportToExcelEntry ReportToExcel;

// The names of those two properties, for the library that sets them and the action that reads them.
inline constexpr char ReportExportedRowsProperty[] = "ExportedRows";
inline constexpr char ReportExportedSheetsProperty[] = "ExportedSheets";
