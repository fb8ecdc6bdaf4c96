#pragma once

#include "platform/spreadsheet/writers/SheetWriter.h"

#include <memory>

namespace kx::spreadsheet {

// Writes a report as an Office Open XML workbook (.xlsx) through libxlsxwriter in its
// constant-memory mode: each row goes to disk as it arrives, its scratch files lie beside the
// target. A worksheet holds 1,048,576 rows; further rows continue on worksheets "name (2)" …,
// each repeating the title and header.
//
// Cells: texts as texts, numbers with their column's decimals (a negative count keeps the
// general format), dates as date cells ("yyyy-mm-dd", with " hh:mm:ss" when not at midnight),
// Booleans, and Null as an empty cell.
class XlsxWriter final : public SheetWriter {
public:
    explicit XlsxWriter(const QString& path);
    ~XlsxWriter() override;

    void begin(const QString& sheetName, const QString& title, const std::vector<QString>& headers,
               const std::vector<ColumnFormat>& columns) override;
    void addRow(const VariantArray& values) override;
    void finish() override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kx::spreadsheet
