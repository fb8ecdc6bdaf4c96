#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

namespace kx {
class TDBGridEh;
}

namespace kx::report {

// Writes what a grid shows to a workbook file (.xlsx or .xls by the name): the title row when
// a title is given, a header row with the titles of the visible columns in grid order, then
// one row for every record of the grid's dataset in its current order (sort and filter
// applied), not only those on screen. Texts stay texts, numbers are numbers with the field's
// scale as decimals, dates are date cells; a column whose field the dataset lacks stays empty,
// a column with a key list shows its pick-list texts as the grid does. The dataset's current
// record is where it was afterwards. Raises kx::Exception on failure; the target is then
// untouched. The worksheet takes sheetName ("Sheet1" when empty).
//
// Column widths follow the grid's (in characters of the grid's font), widened for number and
// date columns to their longest value in the sheet's format, so that none shows as "###".
// progress, when given, is called as rows go to the writer with the rows so far and the total
// (below 0 when not known). Returns the lines and the worksheets written.
using ReportProgress = std::function<void(qint64 written, qint64 total)>;
struct GridReportWritten {
    qint64 rows = 0;
    int sheets = 0;
};
GridReportWritten writeGridReport(const TDBGridEh& grid, const QString& path, const QString& sheetName,
                                  const QString& title, const ReportProgress& progress = {});

} // namespace kx::report
