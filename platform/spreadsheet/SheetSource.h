#pragma once

#include "platform/spreadsheet/CellGrid.h"
#include "platform/spreadsheet/Workbook.h"

#include <QString>
#include <memory>
#include <vector>

namespace kx::spreadsheet {

// What a format's reader knows of an opened workbook file: its sheet names, and each sheet's
// cells read when asked for (raising kx::Exception naming the file for a damaged one).
class SheetSource {
public:
    virtual ~SheetSource() = default;
    virtual const std::vector<QString>& names() const = 0;
    virtual std::unique_ptr<CellGrid> read(int index0) = 0;
};

// The workbook of a source: every sheet read now, or each when first asked for (one held at a
// time), as the options say.
std::unique_ptr<Workbook> workbookFrom(std::unique_ptr<SheetSource> source, const ReadOptions& options);

} // namespace kx::spreadsheet
