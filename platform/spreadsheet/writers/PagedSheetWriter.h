#pragma once

#include "platform/core/FileReplacement.h"
#include "platform/spreadsheet/writers/CellBlock.h"
#include "platform/spreadsheet/writers/SheetWriter.h"

#include <functional>
#include <memory>

#include "kxspreadsheet_export.h"

namespace kx::spreadsheet {

class OrderedWork;

// What both workbook formats do alike: the begin/rows/finish order, the column limit, the text
// limit, and paging: a worksheet that reaches the format's row limit is continued on
// "name (2)", "name (3)" …, each starting with the title and header rows again. The file is
// written through a FileReplacement and committed when the format has written it.
//
// Cells: texts as texts, numbers with their column's decimals (a negative count keeps the
// general format), dates as date cells ("yyyy-mm-dd", with " hh:mm:ss" when not at midnight),
// Booleans, and Null as an empty cell.
//
// Rows go in blocks (CellBlock) to worker threads, which render them for their worksheet at
// once (render(), many blocks at a time); a thread of the writer's own then writes the
// rendered rows in their order (write()), so that neither the caller nor the order waits on
// the rendering. The hooks that write are called in this order, one at a time: prepare() once,
// then per worksheet startSheet(), writeTitle() and writeHeader() where there are such rows,
// write() for its rows, endSheet(); last writeWorkbook(). Column widths grow while rows are
// written (columnWidths()); a format writes them where it can overwrite them, and
// writeWorkbook() gives every worksheet the final ones.
//
// A format's destructor calls abandon() first: the writer's threads may still use its members.
class KXSPREADSHEET_EXPORT PagedSheetWriter : public SheetWriter {
public:
    // Rows of a block as a format renders them for its worksheet.
    struct Rendered {
        virtual ~Rendered() = default;
    };

    ~PagedSheetWriter() override;

    void begin(const QString& sheetName, const QString& title, const std::vector<QString>& headers,
               const std::vector<ColumnFormat>& columns) final;
    void addRow(const VariantArray& values) final;
    void addRows(int rows, const RowsFill& fill) final;
    void finish() final;
    int sheetCount() const final;

protected:
    PagedSheetWriter(const QString& path, int maxRows, int maxColumns);

    // Stops the writer's threads; what they had not written is dropped.
    void abandon();

    FileReplacement& file() { return file_; }
    const FileReplacement& file() const { return file_; }
    const QString& title() const { return title_; }
    const std::vector<ColumnFormat>& columns() const { return columns_; }
    int columnCount() const { return static_cast<int>(columns_.size()); }
    // The widths in characters as far as the rows written so far go.
    const std::vector<double>& columnWidths() const { return widths_; }

    // The columns are known: set up formats.
    virtual void prepare() = 0;
    // On worker threads, for several blocks at once: the rows first … first + count - 1 of
    // cells, which are the worksheet's rows from sheetRow (0-based) on. Reads only what
    // prepare() set up; a Rendered may keep cells.
    virtual std::unique_ptr<Rendered> render(const std::shared_ptr<const CellBlock>& cells, int first, int count,
                                             int sheetRow) const = 0;
    virtual void startSheet(const QString& name) = 0;
    // Row 0, across all columns.
    virtual void writeTitle(const QString& title) = 0;
    // A caption for every column.
    virtual void writeHeader(int row, const std::vector<QString>& captions) = 0;
    virtual void write(Rendered& rows) = 0;
    virtual void endSheet(int rows) = 0;
    // Writes the whole workbook to file(); the base commits it.
    virtual void writeWorkbook() = 0;

private:
    struct Block;
    void checkText(int column, const QString& text) const;
    void openSheet();
    void submit(std::shared_ptr<const CellBlock> cells);
    // Hands rows to the threads, which get their cells from cellsOf.
    void hand(int rows, std::function<std::shared_ptr<const CellBlock>()> cellsOf);
    void writeBlock(Block& block);

    enum class State { New,
                       Rows,
                       Finished };
    FileReplacement file_;
    const int maxRows_;
    const int maxColumns_;
    State state_ = State::New;
    QString sheetName_;
    QString title_;
    std::vector<QString> headers_;
    std::vector<ColumnFormat> columns_;
    std::vector<double> widths_;
    int headerRows_ = 0; // title and header rows atop every worksheet
    int sheets_ = 0;
    int row_ = 0; // next row of the current worksheet
    std::int64_t rowsGiven_ = 0; // data rows handed to the threads
    std::unique_ptr<CellBlock> filling_; // rows of addRow() not yet handed over
    std::unique_ptr<OrderedWork> work_;
};

} // namespace kx::spreadsheet
