/*
 * Trims, measures and checks texts, both as QString and as raw UTF-8. The UTF-8 functions work on
 * the bytes in place and rely on valid input, since characterAt reads as many bytes as the lead
 * byte announces. The checks are chained: requireText tests for emptiness and calls checkLength,
 * which calls requireCarried before it counts, so the first failing rule decides the message.
 */
#include "backoffice/contract/TextRules.h"
#include "platform/core/values/ShownValue.h"

#include "platform/core/base/Exception.h"
#include "platform/core/xml/XmlAttributeText.h"

#include <QList>

namespace kx::backoffice {
namespace {

bool isTrimmed(char32_t c)
{
    // U+FEFF is a format character, neither space nor control, so it has to be named.
    return QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control || c == 0xFEFF;
}

bool isTrimmed(QChar c)
{
    return isTrimmed(char32_t(c.unicode()));
}

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The character whose encoding starts at text[at] (valid UTF-8).
char32_t characterAt(std::string_view text, std::size_t at, std::size_t& bytes)
{
    // Through unsigned char, because a plain char may be signed and a byte above 0x7F would then
    // widen to a huge value.
    const auto b = [&](std::size_t i) { return char32_t(static_cast<unsigned char>(text[at + i])); };
    const char32_t lead = b(0);
    if (lead < 0x80) {
        bytes = 1;
        return lead;
    }
    if (lead < 0xE0) {
        bytes = 2;
        return ((lead & 0x1F) << 6) | (b(1) & 0x3F);
    }
    // The full-width space is E3 80 80: 3 shifted by 12, with two zero continuation parts, gives
    // U+3000.
    if (lead < 0xF0) {
        bytes = 3;
        return ((lead & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    }
    bytes = 4;
    return ((lead & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

} // namespace

QString trimCode(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// The result is a view into the caller's bytes and is valid only as long as they are.
std::string_view trimCode(std::string_view text)
{
    std::size_t begin = 0, end = text.size(), bytes = 0;
    while (begin < end) {
        const unsigned char c = static_cast<unsigned char>(text[begin]);
        // Codes are mostly ASCII: a printable one ends the trimming at once.
        if (c > 0x20 && c < 0x7F)
            break;
        if (!isTrimmed(characterAt(text, begin, bytes)))
            break;
        begin += bytes;
    }
    while (end > begin) {
        const unsigned char c = static_cast<unsigned char>(text[end - 1]);
        if (c > 0x20 && c < 0x7F)
            break;
        // Steps back from the last byte to the one that starts its character, two steps for E3 80
        // 80. Since begin sits on a character boundary, the walk cannot end inside an earlier
        // character.
        std::size_t start = end - 1;
        while (start > begin && isContinuation(text[start]))
            --start;
        if (!isTrimmed(characterAt(text, start, bytes)))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::size_t characterCount(std::string_view text)
{
    std::size_t count = 0;
    // Each character has exactly one byte that is no continuation, so the six bytes of “科目” count
    // as 2.
    for (const char c : text)
        count += !isContinuation(c);
    return count;
}

QString requireCarried(const QString& text, const QString& what)
{
    if (xmlCanCarry(text))
        return text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is tested as one character, because either half alone would be refused.
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const QStringView character = QStringView(text).mid(i, pair ? 2 : 1);
        if (!xmlCanCarry(character))
            throw Exception(QStringLiteral("%1含有不能保存的字符U+%2")
                                .arg(what, QStringLiteral("%1").arg(character[0].unicode(), 4, 16, QLatin1Char('0')).toUpper()));
        if (pair)
            ++i;
    }
    return text;
}

QString checkLength(const QString& text, int maxLength, const QString& what)
{
    requireCarried(text, what);
    // Lengths count characters as the databases do, not UTF-16 units.
    if (text.toUcs4().size() > maxLength)
        throw Exception(QStringLiteral("%1[%2]超过%3个字符").arg(what, shownValue(text)).arg(maxLength));
    return text;
}

QString requireText(const QString& text, int maxLength, const QString& what)
{
    if (text.isEmpty())
        throw Exception(QStringLiteral("%1不能为空").arg(what));
    return checkLength(text, maxLength, what);
}

QString requireCurrency(const QString& text)
{
    QString c = text.trimmed().toUpper();
    // Only A to Z pass, so full-width or accented letters are refused; “ usd ” comes back as
    // “USD”.
    bool ok = c.size() == 3;
    for (QChar ch : c)
        ok = ok && ch >= u'A' && ch <= u'Z';
    if (!ok)
        throw Exception(QStringLiteral("币种代码[%1]无效，应为三位字母").arg(shownValue(text)));
    return c;
}

} // namespace kx::backoffice
