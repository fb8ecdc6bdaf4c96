#pragma once

#include "platform/core/values/Variant.h"

#include <QString>
#include <memory>
#include <vector>

#include "kxspreadsheet_export.h"

namespace kx::spreadsheet {

// One worksheet as read from a file: its name, its cells and its used range. Rows and
// columns count from 1. A cell holds Null (empty), a Boolean, a Double (numbers, including
// those stored as integers), a text or a DateTime (numbers in a date style).
class KXSPREADSHEET_EXPORT Sheet {
public:
    virtual ~Sheet() = default;
    virtual QString name() const = 0;
    virtual Variant cell(int row, int column) const = 0;
    // The used range: first row and number of rows, counting cells that hold values or
    // formats; rowCount 0 for an empty sheet.
    virtual int firstRow() const = 0;
    virtual int rowCount() const = 0;
    virtual int firstColumn() const = 0;
    virtual int columnCount() const = 0;
};

class KXSPREADSHEET_EXPORT Workbook {
public:
    virtual ~Workbook() = default;
    virtual int sheetCount() const = 0;
    // A sheet's name, without reading its cells.
    virtual QString sheetName(int index0) const = 0;
    // Raises kx::Exception for an index out of range and, when sheets are read on demand, for a
    // worksheet that is damaged. With sheets on demand the reference holds until another sheet
    // is asked for.
    virtual const Sheet& sheet(int index0) const = 0;
};

// How much of a workbook a caller wants kept. By default every cell of every sheet, read
// when the workbook is opened.
struct KXSPREADSHEET_EXPORT ReadOptions {
    // Cells right of this column are not kept (0: every column): they count for the used
    // range only, and asking a sheet for one raises. Repeated cells are expanded only as far.
    int lastColumn = 0;
    // .xlsx/.xlsm and .xls: each worksheet is read when it is first asked for, and only one
    // is held at a time, so that memory goes with the largest sheet, not the workbook. The
    // workbook's structure is checked on opening; a damaged worksheet is reported when asked
    // for. The other formats are read whole on opening.
    bool sheetsOnDemand = false;
};

// The largest workbook file openWorkbook reads: 512 MiB, far above any mapping workbook.
inline constexpr qint64 MaxWorkbookFileBytes = qint64(512) * 1024 * 1024;

// Opens .xlsx/.xlsm, .xls, .ods, .csv or .dbf by its extension (without regard to case).
// Raises kx::Exception naming the file and the reason when it cannot be opened or is damaged,
// when it is no regular file (a pipe, a device, also behind a link) or is larger than
// MaxWorkbookFileBytes. Two worksheets of one name (without regard to case) are damage.
KXSPREADSHEET_EXPORT std::unique_ptr<Workbook> openWorkbook(const QString& path, const ReadOptions& options = {});

} // namespace kx::spreadsheet
