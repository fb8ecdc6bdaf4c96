#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

#include "kxspreadsheet_export.h"

namespace kx::spreadsheet {

// A workbook's shared strings kept in one buffer, each given out as a string of its own: a
// table of a million codes costs its characters and an offset each, not a string object each.
class KXSPREADSHEET_EXPORT TextTable {
public:
    void add(QStringView text);
    std::size_t size() const { return ends_.size(); }
    QString at(std::size_t index) const;
    void reserve(std::size_t texts) { ends_.reserve(texts); }

private:
    std::vector<char16_t> chars_;
    std::vector<std::size_t> ends_;
};

} // namespace kx::spreadsheet
