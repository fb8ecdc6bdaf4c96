/*
 * Converts between scaled integers and decimal text without floating point, so no digits are lost
 * to rounding. formatFixed fills a buffer from its end, while parseFixed gathers digits and then
 * pads missing decimals; a value survives the round trip only with the same scale on both sides.
 */
#include "backoffice/FixedPoint.h"

namespace kx::backoffice {

QString formatFixed(std::int64_t units, int scale)
{
    char buffer[32];
    char* end = buffer + sizeof buffer;
    char* p = end;
    const bool negative = units < 0;
    // Work on the magnitude as unsigned so that the smallest int64 is handled too.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    // Runs at least scale + 1 times so that a digit stands before the point: -5 at scale 2 writes
    // 5, 0, the point and 0, then the sign.
    for (int digit = 0; digit <= scale || magnitude > 0; ++digit) {
        if (digit == scale && scale > 0)
            *--p = '.';
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    if (negative)
        *--p = '-';
    return QString::fromLatin1(p, end - p);
}

std::optional<std::int64_t> parseFixed(const QString& input, int scale)
{
    const QString text = input.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    std::int64_t value = 0;
    int integerDigits = 0;
    int fractionDigits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (point && ++fractionDigits > scale)
            return std::nullopt;
        if (!point)
            ++integerDigits;
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, c.unicode() - u'0', &value))
            return std::nullopt;
    }
    // Rejects empty text, a lone sign and a lone point, while ".5" and "5." pass.
    if (integerDigits + fractionDigits == 0)
        return std::nullopt;
    // "12.5" at scale 2 has become 125 by now and is padded to 1250.
    for (; fractionDigits < scale; ++fractionDigits)
        if (__builtin_mul_overflow(value, 10, &value))
            return std::nullopt;
    return negative ? -value : value;
}

} // namespace kx::backoffice
