#pragma once

#include <QStringList>
#include <cstddef>
#include <string_view>

#include "kxcore_export.h"

namespace kx {

// Comma-separated records as RFC 4180 writes them, the one tokenizer of the product. A field
// in double quotes may hold commas, doubled quotes and line breaks (kept as they are); a
// quote inside an unquoted field is an ordinary character. Every line ending — LF, CR LF and
// a lone CR — ends a record outside quotes and counts as one line inside them. A UTF-8 byte
// order mark at the start is skipped. An empty line is a record of one empty field; the
// line ending after the last record does not start another.
class KXCORE_EXPORT CsvTokenizer {
public:
    // The text stays owned by the caller and must outlive the tokenizer.
    explicit CsvTokenizer(std::string_view utf8);

    // The next record; false at the end. Raises kx::Exception "第N行：..." for a quote left
    // open (N: the line the record begins on) or text after a closing quote (N: that line).
    bool next(QStringList& fields);
    // The line (1-based) on which the record last returned begins.
    int line() const { return recordLine_; }
    // Whether field i of the record last returned was written in double quotes, so that a
    // reader can keep its blanks while it trims unquoted fields.
    bool quoted(qsizetype i) const { return i >= 0 && i < quoted_.size() && quoted_[i]; }

private:
    // Consumes a line ending at pos_ if there is one.
    bool takeLineEnd();
    // The quoted field starting at pos_, which is left after its closing quote.
    QString quotedField();

    std::string_view text_;
    std::size_t pos_ = 0;
    int currentLine_ = 1;
    int recordLine_ = 0;
    QList<bool> quoted_;
};

} // namespace kx
