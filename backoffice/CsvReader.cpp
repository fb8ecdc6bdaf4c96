/*
 * Turns a UTF-8 buffer into records, one per call of next(), in a single forward pass over the
 * bytes. The position and line count persist between calls, so records come strictly in order. The
 * buffer is only viewed, not copied, and must outlive the reader.
 */
#include "backoffice/CsvReader.h"

#include "platform/core/Exception.h"

#include <QStringDecoder>
#include <string>

namespace kx::backoffice {

CsvReader::CsvReader(std::string_view utf8) : text_(utf8)
{
    if (text_.substr(0, 3) == "\xEF\xBB\xBF")
        pos_ = 3;
}

bool CsvReader::next(QStringList& fields)
{
    fields.clear();
    if (pos_ >= text_.size())
        return false;
    recordLine_ = currentLine_;
    std::string field;
    bool quoted = false;
    bool afterQuote = false;
    auto endField = [&] {
        // A file saved in another encoding would otherwise load as replacement characters.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString decoded = utf8.decode(QByteArrayView(field.data(), static_cast<qsizetype>(field.size())));
        if (utf8.hasError())
            throw Exception(QStringLiteral("第%1行：文本不是UTF-8编码，请把文件另存为UTF-8").arg(recordLine_));
        fields << std::move(decoded);
        field.clear();
        quoted = afterQuote = false;
    };
    while (pos_ < text_.size()) {
        const char c = text_[pos_++];
        if (quoted) {
            if (c == '"') {
                // A doubled quote stands for one quote character, so "x""y" in the input gives
                // x"y; a single one closes the field.
                if (pos_ < text_.size() && text_[pos_] == '"') {
                    field += '"';
                    ++pos_;
                } else {
                    quoted = false;
                    afterQuote = true;
                }
            } else {
                if (c == '\n')
                    ++currentLine_;
                field += c;
            }
            continue;
        }
        if (c == ',') {
            endField();
        } else if (c == '\n' || c == '\r') {
            // CR followed by LF is one line end. Taken separately, the LF would produce an extra
            // record with one empty field.
            if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n')
                ++pos_;
            ++currentLine_;
            endField();
            return true;
        } else if (afterQuote) {
            throw Exception(QStringLiteral("第%1行：引号后面不能再有字符").arg(currentLine_));
        } else if (c == '"' && field.empty()) {
            // Only a quote at the start of a field opens quoting; in 5"x it is ordinary text.
            quoted = true;
        } else {
            field += c;
        }
    }
    if (quoted)
        throw Exception(QStringLiteral("第%1行：引号没有结束").arg(recordLine_));
    // The last record may end without a line break.
    endField();
    return true;
}

} // namespace kx::backoffice
