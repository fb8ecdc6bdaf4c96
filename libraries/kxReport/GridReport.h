#pragma once

#include <QString>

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
void writeGridReport(const TDBGridEh& grid, const QString& path, const QString& sheetName,
                     const QString& title);

} // namespace kx::report
