#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

#include "kxReport_export.h"

class QObject;
class QWidget;

namespace kx {
class RowsetSink;
}

// What ReportRowsToExcel did with the rows.
struct KXREPORT_EXPORT ReportRowsResult {
    enum class Outcome { Written, // the file holds the rows
                         NoRows, // the producer gave none: nothing written
                         ProducerFailed, // the producer failed or gave what cannot be read: nothing written
                         NotWritten }; // the file could not be written
    Outcome outcome = Outcome::NotWritten;
    qint64 rows = 0;
    QString error; // the producer's text (possibly empty), or why the file was not written
    int sheets = 0; // the worksheets the rows took, once written
};

// Puts a rowset into the sink it is given, as it makes it; returns a status, below 0 with a
// text in error when it failed.
using ReportRowsProducer = std::function<int(kx::RowsetSink& rows, QString& error)>;

// The report library's entry for rows that are not in a grid: writes what produce makes into
// fileName (UTF-8; .xlsx or .xls by its extension) as it comes, never holding the rows, with the
// columns of the first data grid found in view and the action's "ReportTitle" and "ShowTitle",
// so that the file is the one ReportToExcel writes of that grid once it shows the same rows.
// The target is replaced only when the producer succeeded with at least one row; otherwise it
// stays as it was. Once the file is written the action's properties "ExportedRows" and
// "ExportedSheets" are set, as ReportToExcel sets them. Returns true when the file was written;
// result says what happened.
using ReportRowsToExcelEntry = bool(QObject* action, QWidget* view, const char* fileName,
                                    const ReportRowsProducer* produce, ReportRowsResult* result);
using ReportRowsToExcelFunc = ReportRowsToExcelEntry*;

extern "C" KXREPORT_EXPORT ReportRowsToExcelEntry ReportRowsToExcel;
