#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

class QObject;
class QWidget;

namespace kx {
class TDBGridEh;
}

namespace kx::report {

// What a report entry is asked to write: the first data grid of the view, the file, and the
// action's "ReportTitle" (the sheet's name; the title row too when "ShowTitle" is set). Both
// entries read it here, so that they write the same file of the same grid.
struct ExportRequest {
    const TDBGridEh* grid = nullptr;
    QString path;
    QString sheetName;
    QString title; // empty: no title row
};

// The request, or nullopt with why there is none in the user's words in refusal.
std::optional<ExportRequest> exportRequest(QObject* action, QWidget* view, const char* fileName, QString& refusal);

// Once the file is written: its lines and worksheets on the action, as its properties
// "ExportedRows" and "ExportedSheets".
void setExported(QObject* action, qint64 rows, int sheets);

} // namespace kx::report
