/*
 * Splits UTF-8 text into comma-separated records, one per call of next(), working on bytes and
 * decoding each field once it is cut out. The position and the line count carry over from call to
 * call, and both next() and quotedField() move them on through takeLineEnd().
 */
#include "platform/core/files/CsvTokenizer.h"

#include "platform/core/base/Exception.h"

#include <QStringDecoder>
#include <string>

namespace kx {

namespace {

// A field's bytes as text; a U+FEFF at its start is data and stays (QString::fromUtf8 would
// drop it as a byte order mark).
QString fieldText(std::string_view bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

} // namespace

CsvTokenizer::CsvTokenizer(std::string_view utf8) : text_(utf8)
{
    if (text_.substr(0, 3) == "\xEF\xBB\xBF")
        pos_ = 3;
}

bool CsvTokenizer::takeLineEnd()
{
    if (pos_ >= text_.size())
        return false;
    if (text_[pos_] == '\n') {
        ++pos_;
        return true;
    }
    if (text_[pos_] == '\r') {
        ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '\n')
            ++pos_;
        return true;
    }
    return false;
}

QString CsvTokenizer::quotedField()
{
    ++pos_; // the opening quote
    std::string field;
    for (;;) {
        // Byte search cannot cut a character in two: UTF-8 uses no ASCII byte inside a longer
        // sequence.
        const std::size_t stop = text_.find_first_of("\"\r\n", pos_);
        if (stop == std::string_view::npos)
            throw Exception(QStringLiteral("第%1行：引号没有结束").arg(recordLine_));
        field.append(text_.substr(pos_, stop - pos_));
        pos_ = stop;
        if (text_[pos_] == '"') {
            // A doubled quote stands for one: "a""b" yields a"b.
            if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
                field += '"';
                pos_ += 2;
                continue;
            }
            ++pos_;
            break;
        }
        // A line break inside the quotes stays in the field as written.
        const std::size_t start = pos_;
        takeLineEnd();
        field.append(text_.substr(start, pos_ - start));
        ++currentLine_;
    }
    if (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '\n' && text_[pos_] != '\r')
        throw Exception(QStringLiteral("第%1行：引号后面不能再有字符").arg(currentLine_));
    return fieldText(field);
}

bool CsvTokenizer::next(QStringList& fields)
{
    fields.clear();
    quoted_.clear();
    if (pos_ >= text_.size())
        return false;
    // Kept before any field is read, since quoted line breaks move currentLine_ on.
    recordLine_ = currentLine_;
    for (;;) {
        if (pos_ < text_.size() && text_[pos_] == '"') {
            fields << quotedField();
            quoted_ << true;
        } else {
            std::size_t stop = text_.find_first_of(",\r\n", pos_);
            if (stop == std::string_view::npos)
                stop = text_.size();
            fields << fieldText(text_.substr(pos_, stop - pos_));
            quoted_ << false;
            pos_ = stop;
        }
        if (pos_ < text_.size() && text_[pos_] == ',') {
            // After a comma another field always follows, even at the end of the text: "a," gives
            // "a" and an empty field.
            ++pos_;
            continue;
        }
        if (takeLineEnd())
            ++currentLine_;
        return true;
    }
}

} // namespace kx
