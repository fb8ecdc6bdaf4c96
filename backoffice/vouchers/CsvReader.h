#pragma once

#include "platform/core/files/CsvTokenizer.h"

#include <QByteArray>
#include <QStringList>
#include <string_view>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// The records of a voucher file: its bytes decoded by the product's one rule (UTF-8 with or
// without a byte order mark when it is well-formed, else GB18030), then split by the shared
// CSV tokenizer. Raises kx::Exception naming the line for a quote left open or text after a
// closing quote. Fields come as written; the loader decides what to trim.
class KXBACKOFFICEENGINE_EXPORT CsvReader {
public:
    explicit CsvReader(std::string_view bytes);
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // The next record; false at the end. line() is then the record's first line (1-based).
    bool next(QStringList& fields) { return tokenizer_.next(fields); }
    int line() const { return tokenizer_.line(); }

private:
    QByteArray text_;
    CsvTokenizer tokenizer_;
};

} // namespace kx::backoffice
