/*
 * Renders decimals, doubles and date-times as text under a format string. A number format has up
 * to three sections, for positive, negative and zero values. formatDecimal and formatDouble pass
 * formatMagnitude a function that rounds the absolute value to any number of places; it chooses
 * the section, parsePattern reads that section, and applyPattern lays out the digits. formatDouble
 * takes the decimal route when the value's shortest text parses as a Decimal. formatDateTime
 * shares none of this and walks its format once, run by run.
 */
#include "platform/data/DisplayFormat.h"

#include <QDate>
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace kx {
namespace {

// Splits a format into its ";" sections, leaving quoted text alone.
QStringList splitSections(const QString& format)
{
    // The quote marks stay in the sections because parsePattern needs them to tell literal text
    // from placeholders. There is at least one section, even for an empty format, so
    // sections.at(0) is valid. An unclosed quote takes in the rest, semicolons included.
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            current += c;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            current += c;
        } else if (c == u';') {
            sections << current;
            current.clear();
        } else {
            current += c;
        }
    }
    sections << current;
    return sections;
}

// One section taken apart. #,##0.00# gives minIntDigits 1, minDecimals 2, maxDecimals 3 and
// grouping.
struct NumberPattern {
    QString prefix;
    QString suffix;
    int minIntDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
    bool grouping = false;
    bool hasDigits = false;
};

NumberPattern parsePattern(const QString& section)
{
    NumberPattern p;
    bool inNumber = false;
    bool afterPoint = false;
    bool numberDone = false;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                (numberDone ? p.suffix : p.prefix) += c;
            continue;
        }
        const bool placeholder = c == u'0' || c == u'#';
        // A point may open the number, as in .00, but a comma counts only inside it. Once the
        // number has ended, further 0 and # are literal suffix text.
        if (!numberDone && (placeholder || (inNumber && (c == u',' || c == u'.')) || (!inNumber && c == u'.'))) {
            inNumber = true;
            p.hasDigits = p.hasDigits || placeholder;
            if (c == u'.') {
                afterPoint = true;
            } else if (c == u',') {
                if (!afterPoint)
                    p.grouping = true;
            } else if (afterPoint) {
                ++p.maxDecimals;
                // A 0 makes the places before it compulsory as well: 0.#0 shows at least two
                // decimals.
                if (c == u'0')
                    p.minDecimals = p.maxDecimals;
            } else if (c == u'0') {
                ++p.minIntDigits;
            }
            continue;
        }
        if (inNumber) {
            inNumber = false;
            numberDone = true;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            continue;
        }
        (numberDone ? p.suffix : p.prefix) += c;
    }
    return p;
}

QString groupDigits(const QString& digits)
{
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        // A comma goes where the digits still to come are a multiple of three: 1234567 gets one at
        // i = 1 and i = 4, giving 1,234,567.
        if (i > 0 && (n - i) % 3 == 0)
            out += u',';
        out += digits.at(i);
    }
    return out;
}

// Formats a magnitude given as its rounding: digits(n) is |value| rounded to n decimals,
// as plain digits with a "." when n > 0.
using RoundedDigits = std::function<QString(int decimals)>;

QString applyPattern(const RoundedDigits& digits, const NumberPattern& p)
{
    // A section without placeholders is pure text; the value itself does not appear.
    if (!p.hasDigits)
        return p.prefix + p.suffix;
    const QString text = digits(std::max(p.maxDecimals, 0));
    QString intPart = text;
    QString fracPart;
    const qsizetype dot = text.indexOf(u'.');
    if (dot >= 0) {
        intPart = text.left(dot);
        fracPart = text.mid(dot + 1);
    }
    // Under 0.0# the value 1.5 arrives as "1.50" and is cut to "1.5"; the first decimal is
    // protected by minDecimals.
    while (fracPart.size() > p.minDecimals && fracPart.endsWith(u'0'))
        fracPart.chop(1);
    // Leading zeros: none beyond what the pattern asks for.
    while (intPart.size() > 1 && intPart.startsWith(u'0'))
        intPart.remove(0, 1);
    // Lets #.00 show 0.5 as ".50".
    if (intPart == QStringLiteral("0") && p.minIntDigits == 0)
        intPart.clear();
    while (intPart.size() < p.minIntDigits)
        intPart.prepend(u'0');
    // Comes after the zero fill so that the added zeros are grouped too: 5 under 0,000 becomes
    // 0,005.
    if (p.grouping)
        intPart = groupDigits(intPart);
    QString number = intPart;
    if (!fracPart.isEmpty())
        number += u'.' + fracPart;
    // A zero under # has lost both parts by now; it still shows as 0.
    if (number.isEmpty())
        number = QStringLiteral("0");
    return p.prefix + number + p.suffix;
}

bool allZero(const QString& digits)
{
    for (QChar c : digits) {
        if (c != u'0' && c != u'.')
            return false;
    }
    return true;
}

QString formatMagnitude(const RoundedDigits& digits, bool negative, const QString& format)
{
    const QStringList sections = splitSections(format);
    const NumberPattern positive = parsePattern(sections.at(0));
    // Stands in for the value once it counts as zero, so a zero section with more places shows no
    // remainder: 0.004 under 0.00;;0.000 gives 0.000.
    const RoundedDigits zeroDigits = [](int n) {
        return n > 0 ? QStringLiteral("0.") + QString(n, u'0') : QStringLiteral("0");
    };
    // Zero is judged after rounding to the first section's places, and before the sign, so -0.004
    // under 0.00 gives 0.00 without a minus.
    if (allZero(digits(std::max(positive.maxDecimals, 0)))) {
        if (sections.size() >= 3 && !sections.at(2).isEmpty())
            return applyPattern(zeroDigits, parsePattern(sections.at(2)));
        return applyPattern(zeroDigits, positive);
    }
    if (negative) {
        // A negative section brings its own sign, so none is added: -1.5 under 0.00;(0.00) gives
        // (1.50).
        if (sections.size() >= 2 && !sections.at(1).isEmpty())
            return applyPattern(digits, parsePattern(sections.at(1)));
        // The minus goes before the prefix: -5 under $0 gives -$5.
        return u'-' + applyPattern(digits, positive);
    }
    return applyPattern(digits, positive);
}

} // namespace

QString formatDecimal(const Decimal& value, const QString& format)
{
    if (format.isEmpty())
        return value.toString();
    // The sign is removed here and passed on separately, since the layout code expects bare
    // digits.
    const Decimal magnitude =
        value.unscaled() < 0 ? Decimal(-value.unscaled(), value.scale()) : value;
    const RoundedDigits digits = [magnitude](int n) { return magnitude.rescaled(n).toString(); };
    return formatMagnitude(digits, value.unscaled() < 0, format);
}

QString formatDouble(double value, const QString& format)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // Rounding then starts from the digits a user would see: 1.005 is held in binary as slightly
    // less, but its shortest text is exactly "1.005".
    const QString shortest = QString::number(std::fabs(value), 'g', QLocale::FloatingPointShortest);
    std::optional<Decimal> exact;
    if (!shortest.contains(u'e') && !shortest.contains(u'E'))
        exact = Decimal::parse(shortest);
    if (exact)
        return formatDecimal(value < 0 ? Decimal(-exact->unscaled(), exact->scale()) : *exact, format);
    // Beyond the exact range: the binary value's own rounding.
    const double magnitude = std::fabs(value);
    // The 'f' form has no exponent, which applyPattern could not split into integer and decimal
    // digits.
    const RoundedDigits digits = [magnitude](int n) { return QString::number(magnitude, 'f', n); };
    return formatMagnitude(digits, value < 0, format);
}

QString formatDateTime(const DateTime& value, const QString& format)
{
    if (format.isEmpty())
        return value.toString();
    const QDate date = value.date();
    const int ms = value.msecsOfDay();
    // 3723004 ms splits into 1 h, 2 min, 3 s and 4 ms.
    const int hour = ms / 3600000;
    const int minute = ms / 60000 % 60;
    const int second = ms / 1000 % 60;
    const int milli = ms % 1000;

    QString out;
    // Decides whether m means month or minute. Separators and quoted text leave it set, so in
    // yyyy-mm-dd hh:mm the first mm is the month and the second the minute. Minutes without an
    // hour before them are written n.
    bool lastWasHour = false;
    const int n = format.size();
    int i = 0;
    // Counts equal letters from i, ignoring case; c must be lower case. Called with the letter at
    // i itself, it gives at least 1, which keeps the main loop moving.
    auto runOf = [&](QChar c) {
        int k = i;
        while (k < n && format.at(k).toLower() == c)
            ++k;
        return k - i;
    };
    while (i < n) {
        const QChar c = format.at(i);
        const QChar lc = c.toLower();
        if (c == u'"' || c == u'\'') {
            const qsizetype end = format.indexOf(c, i + 1);
            // Without a closing quote the literal runs to the end of the format, and i ends up
            // past n, which stops the loop.
            const qsizetype stop = end < 0 ? n : end;
            out += format.mid(i + 1, stop - i - 1);
            i = static_cast<int>(stop) + 1;
            continue;
        }
        const int run = runOf(lc);
        if (lc == u'y') {
            // Three or more y give four digits, fewer give two: 2024 becomes 24 under yy.
            out += run >= 3 ? QString::number(date.year()).rightJustified(4, u'0')
                            : QString::number(date.year() % 100).rightJustified(2, u'0');
            lastWasHour = false;
        } else if (lc == u'm') {
            const int v = lastWasHour ? minute : date.month();
            out += run >= 2 ? QString::number(v).rightJustified(2, u'0') : QString::number(v);
            lastWasHour = false;
        } else if (lc == u'd') {
            out += run >= 2 ? QString::number(date.day()).rightJustified(2, u'0')
                            : QString::number(date.day());
            lastWasHour = false;
        } else if (lc == u'h') {
            out += run >= 2 ? QString::number(hour).rightJustified(2, u'0') : QString::number(hour);
            lastWasHour = true;
        } else if (lc == u'n') {
            out += run >= 2 ? QString::number(minute).rightJustified(2, u'0')
                            : QString::number(minute);
            lastWasHour = false;
        } else if (lc == u's') {
            out += run >= 2 ? QString::number(second).rightJustified(2, u'0')
                            : QString::number(second);
            lastWasHour = false;
        } else if (lc == u'z') {
            // 4 ms is "004" under zzz but plain "4" under z or zz.
            out += run >= 3 ? QString::number(milli).rightJustified(3, u'0') : QString::number(milli);
            lastWasHour = false;
        } else {
            out += QString(run, c);
        }
        i += run;
    }
    return out;
}

} // namespace kx
