#pragma once

#include <QString>
#include <QStringList>
#include <string_view>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// Comma-separated values as RFC 4180 writes them: fields in double quotes may hold commas,
// line breaks and doubled quotes; records end with LF or CRLF; a UTF-8 byte-order mark is
// skipped. Raises kx::Exception naming the line for a quote left open, text after a
// closing quote or bytes that are not UTF-8.
class KXBACKOFFICEENGINE_EXPORT CsvReader {
public:
    explicit CsvReader(std::string_view utf8);
    // The next record; false at the end. line() is then the record's first line (1-based).
    bool next(QStringList& fields);
    int line() const { return recordLine_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    int currentLine_ = 1;
    int recordLine_ = 0;
};

} // namespace kx::backoffice
