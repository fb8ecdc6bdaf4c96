#pragma once

#include "platform/core/Variant.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "kxspreadsheet_export.h"

namespace kx::spreadsheet {

class CellBlock;

// How one column's cells are written.
struct KXSPREADSHEET_EXPORT ColumnFormat {
    enum class Kind { Text,
                      Number,
                      Date,
                      DateTime,
                      Boolean };
    Kind kind = Kind::Text;
    int decimals = 0; // number format with this many decimals ("0.00"); Number only;
                      // below 0: the general number format
    double widthChars = 10; // column width in characters; a number or date column is widened
                            // to its longest value in the sheet's format
};

// Streams a report into a workbook file, row by row, never holding all rows. The format
// follows the file's extension (.xlsx or .xls). Rows beyond a worksheet's limit continue on
// further worksheets, which repeat the title and header rows. Every worksheet has the same
// column widths: those given, with number and date columns widened to hold their longest value
// in the whole report (known only after the last row: the writers patch them in place). The
// file is first written to a temporary file beside the target and renamed over it only by
// finish(); a writer destroyed without finish() leaves the target untouched. Failures raise
// kx::Exception; rows are written on threads of the writer's own, so a failure of writing may
// come from a later call than the one of its row (at the latest from finish()).
class KXSPREADSHEET_EXPORT SheetWriter {
public:
    virtual ~SheetWriter() = default;
    // Call once, before any row: the columns, an optional title (bold, merged across the
    // columns; empty = no title row) and the header captions.
    virtual void begin(const QString& sheetName, const QString& title,
                       const std::vector<QString>& headers,
                       const std::vector<ColumnFormat>& columns) = 0;
    // One data row; a Null value leaves the cell empty.
    virtual void addRow(const VariantArray& values) = 0;
    // The next `rows` data rows, which fill puts into the block it is given, on a thread of the
    // writer's own, while the caller goes on: for rows that take work to make. What fill raises
    // ends the report as its failure, raised by a later call.
    using RowsFill = std::function<void(CellBlock& rows)>;
    virtual void addRows(int rows, const RowsFill& fill) = 0;
    virtual void finish() = 0;
    // The worksheets begun so far: 1 after begin(), more once rows passed a worksheet's limit.
    virtual int sheetCount() const = 0;
};

// The columns a report is written with: those given, one more per header beyond them, and one
// for a title that stands alone.
KXSPREADSHEET_EXPORT std::vector<ColumnFormat> reportColumns(const QString& title, const std::vector<QString>& headers,
                                                             std::vector<ColumnFormat> columns);

// Raises kx::Exception for an extension other than .xlsx and .xls.
KXSPREADSHEET_EXPORT std::unique_ptr<SheetWriter> createSheetWriter(const QString& path);

} // namespace kx::spreadsheet
