#pragma once

#include "platform/spreadsheet/writers/SheetWriter.h"

#include <memory>

namespace kx::spreadsheet {

// Writes a report as a BIFF8 workbook (.xls): a compound file holding the "Workbook" stream.
// The shared-string table must precede the worksheets in the stream, so the cell records are
// kept in a scratch file beside the target while the rows arrive, already in their compact
// record form, and the stream is assembled by finish(). A worksheet holds 65,536 rows; further
// rows continue on worksheets "name (2)", "name (3)" …, each repeating the title and header.
//
// Cells: texts as texts, numbers with their column's decimals (a negative count keeps the
// general format), dates as date cells ("yyyy-mm-dd", with " hh:mm:ss" when not at midnight),
// Booleans, and Null as an empty cell.
class XlsWriter final : public SheetWriter {
public:
    explicit XlsWriter(const QString& path);
    ~XlsWriter() override;

    void begin(const QString& sheetName, const QString& title, const std::vector<QString>& headers,
               const std::vector<ColumnFormat>& columns) override;
    void addRow(const VariantArray& values) override;
    void finish() override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kx::spreadsheet
