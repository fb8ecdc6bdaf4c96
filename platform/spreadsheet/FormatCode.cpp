/*
 * Decides whether a number format shows a date or time by scanning its code from left to right
 * until something settles the answer. isDateFormat picks the route: a non-empty code is scanned
 * and the index ignored, while an empty one leaves the index to be checked against fixed ranges.
 */
#include "platform/spreadsheet/FormatCode.h"

namespace kx::spreadsheet {

bool isBuiltInDateFormat(std::uint16_t formatIndex)
{
    return (formatIndex >= 14 && formatIndex <= 22) || (formatIndex >= 27 && formatIndex <= 36) || (formatIndex >= 45 && formatIndex <= 47) || (formatIndex >= 50 && formatIndex <= 58);
}

bool isDateFormat(std::uint16_t formatIndex, const QString& code)
{
    return code.isEmpty() ? isBuiltInDateFormat(formatIndex) : isDateFormatCode(code);
}

bool isDateFormatCode(const QString& code)
{
    // Only the first section decides (positive numbers).
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        // A quote that is never closed swallows the rest of the code, which then counts as no
        // date.
        if (quoted) {
            if (c == QLatin1Char('"'))
                quoted = false;
            continue;
        }
        switch (c.unicode()) {
        case '"':
            quoted = true;
            break;
        case '\\':
        case '_':
        case '*':
            ++i; // the next character is literal or a fill
            break;
        case '[': {
            const qsizetype close = code.indexOf(QLatin1Char(']'), i);
            if (close < 0)
                return false;
            // Elapsed time ([h], [mm], [ss]) is a time; colours and locales are not.
            const QString inner = code.mid(i + 1, close - i - 1).toLower();
            // One letter repeated qualifies, so [HH] passes after lower-casing, while [Red] fails
            // on its mixed letters.
            if (!inner.isEmpty() && inner.count(inner.at(0)) == inner.size() && (inner.at(0) == QLatin1Char('h') || inner.at(0) == QLatin1Char('m') || inner.at(0) == QLatin1Char('s')))
                return true;
            // Resuming after the bracket keeps the d of [Red] from being taken for a day.
            i = close;
            break;
        }
        case ';':
            return false;
        case 'y':
        case 'Y':
        case 'm':
        case 'M':
        case 'd':
        case 'D':
        case 'h':
        case 'H':
        case 's':
        case 'S':
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace kx::spreadsheet
