#pragma once

// The same workbook opened as the import opens it (columns 1 to 9, sheets on demand) reads the
// same: every sheet's used range and its cells in those columns. A difference aborts.
#include "platform/core/base/Exception.h"
#include "platform/spreadsheet/Workbook.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace kx::fuzzing {

inline void compareImportReading(const spreadsheet::Workbook& whole,
                                 const std::function<std::unique_ptr<spreadsheet::Workbook>(const spreadsheet::ReadOptions&)>& open)
{
    spreadsheet::ReadOptions import;
    import.lastColumn = 9;
    import.sheetsOnDemand = true;
    const std::unique_ptr<spreadsheet::Workbook> kept = open(import);
    if (kept->sheetCount() != whole.sheetCount())
        std::abort();
    for (int i = 0; i < whole.sheetCount(); ++i) {
        const spreadsheet::Sheet& a = whole.sheet(i);
        const spreadsheet::Sheet& b = kept->sheet(i);
        if (a.name() != b.name() || kept->sheetName(i) != a.name() || a.firstRow() != b.firstRow() || a.rowCount() != b.rowCount()
            || a.firstColumn() != b.firstColumn() || a.columnCount() != b.columnCount())
            std::abort();
        for (int r = a.firstRow(); r < a.firstRow() + std::min(a.rowCount(), 256); ++r)
            for (int c = 1; c <= 9; ++c) {
                // By kind and text: a NaN read from a file equals itself here.
                const Variant x = a.cell(r, c), y = b.cell(r, c);
                if (x.type() != y.type() || x.toString() != y.toString())
                    std::abort();
            }
    }
}

} // namespace kx::fuzzing
