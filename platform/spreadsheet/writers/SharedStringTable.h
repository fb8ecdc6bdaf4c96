#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace kx::spreadsheet {

// The texts an .xlsx workbook stores once and refers to by number. Only texts that repeat pay:
// a column whose texts turn out mostly unique (digests, voucher numbers) stops adding to the
// table and writes its texts in the cell, and the table stops growing at a fixed size, so that
// memory stays flat however many rows there are.
class SharedStringTable {
public:
    explicit SharedStringTable(int columns);

    // The text's index, or -1 when the cell should carry the text itself.
    int indexOf(int column, const QString& text);

    // The sharedStrings part.
    std::string xml() const;
    bool empty() const { return texts_.empty(); }

private:
    struct ColumnStats {
        std::uint32_t lookups = 0;
        std::uint32_t hits = 0;
        bool inlineOnly = false;
    };
    std::vector<ColumnStats> stats_;
    QHash<QString, int> index_;
    std::vector<QString> texts_;
    std::size_t chars_ = 0;
    std::uint64_t references_ = 0;
};

} // namespace kx::spreadsheet
