#pragma once

#include "platform/core/FileReplacement.h"
#include "platform/spreadsheet/writers/CellValue.h"
#include "platform/spreadsheet/writers/SheetWriter.h"

#include "kxspreadsheet_export.h"

namespace kx::spreadsheet {

// What both workbook formats do alike: the begin/rows/finish order, the column limit, the text
// limit, and paging: a worksheet that reaches the format's row limit is continued on
// "name (2)", "name (3)" …, each starting with the title and header rows again. The file is
// written through a FileReplacement and committed when the format has written it.
//
// Cells: texts as texts, numbers with their column's decimals (a negative count keeps the
// general format), dates as date cells ("yyyy-mm-dd", with " hh:mm:ss" when not at midnight),
// Booleans, and Null as an empty cell.
//
// A format supplies the hooks, called in this order: prepare() once, then per worksheet
// startSheet(), writeTitle() and writeHeader() where there are such rows, writeCell() for every
// column of every row, endSheet(); last writeWorkbook(). Column widths grow while rows come
// (columnWidths()); a format writes them where it can overwrite them, and writeWorkbook() gives
// every worksheet the final ones.
class KXSPREADSHEET_EXPORT PagedSheetWriter : public SheetWriter {
public:
    void begin(const QString& sheetName, const QString& title, const std::vector<QString>& headers,
               const std::vector<ColumnFormat>& columns) final;
    void addRow(const VariantArray& values) final;
    void finish() final;

protected:
    PagedSheetWriter(const QString& path, int maxRows, int maxColumns);

    FileReplacement& file() { return file_; }
    const QString& title() const { return title_; }
    const std::vector<ColumnFormat>& columns() const { return columns_; }
    int columnCount() const { return static_cast<int>(columns_.size()); }
    // The widths in characters as far as the rows so far go.
    const std::vector<double>& columnWidths() const { return widths_; }

    // The columns are known: set up formats.
    virtual void prepare() = 0;
    virtual void startSheet(const QString& name) = 0;
    // Row 0, across all columns.
    virtual void writeTitle(const QString& title) = 0;
    virtual void writeHeader(int row, int column, const QString& caption) = 0;
    // Every column of a row: a missing or Null value is Blank.
    virtual void writeCell(int row, int column, const CellValue& cell) = 0;
    virtual void endSheet(int rows) = 0;
    // Writes the whole workbook to file(); the base commits it.
    virtual void writeWorkbook() = 0;

private:
    void checkText(int column, const QString& text) const;
    void openSheet();
    void widenTo(const VariantArray& values);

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
    std::vector<int> widening_; // the columns whose width follows their values
    int sheets_ = 0;
    int row_ = 0; // next row of the current worksheet
};

} // namespace kx::spreadsheet
