/*
 * Works out how many characters a value needs in its column, so that number and date columns can
 * be widened to fit. formattedLength goes by the column's kind first and, for numbers with fixed
 * decimals, adds the decimals to the length before the point that wholeLength finds.
 */
#include "platform/spreadsheet/writers/ValueWidth.h"

#include "platform/core/Decimal.h"

#include <cstdint>
#include <cstring>

namespace kx::spreadsheet {

namespace {

// Zero counts as one digit.
int digitCount(std::uint64_t n)
{
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

// The characters before the point of a whole number's or a decimal's text.
int wholeLength(const Variant& value)
{
    switch (value.type()) {
    case Variant::Type::Int32:
    case Variant::Type::Int64: {
        const std::int64_t v = value.toInt64();
        // Negating as unsigned keeps the smallest 64-bit value from overflowing: it gives 19
        // digits, plus 1 for the minus sign.
        return digitCount(v < 0 ? std::uint64_t(0) - std::uint64_t(v) : std::uint64_t(v)) + (v < 0 ? 1 : 0);
    }
    case Variant::Type::Decimal: {
        char text[64];
        const std::size_t n = value.toDecimal().format(text);
        const void* point = std::memchr(text, '.', n);
        return static_cast<int>(point ? static_cast<const char*>(point) - text : static_cast<std::ptrdiff_t>(n));
    }
    default: {
        const QString text = value.toString();
        const qsizetype point = text.indexOf(u'.');
        return static_cast<int>(point < 0 ? text.size() : point);
    }
    }
}

} // namespace

bool widensToValues(const ColumnFormat& format)
{
    return format.kind == ColumnFormat::Kind::Number || format.kind == ColumnFormat::Kind::Date
           || format.kind == ColumnFormat::Kind::DateTime;
}

int formattedLength(const ColumnFormat& format, const Variant& value)
{
    if (value.isNull())
        return 0;
    switch (format.kind) {
    case ColumnFormat::Kind::Number:
        // A double's own text may be in exponent form; the sheet shows fixed decimals.
        if (value.type() == Variant::Type::Double && format.decimals >= 0)
            return static_cast<int>(QString::number(value.toDouble(), 'f', format.decimals).size());
        // Negative decimals mean the general format, so the value's own text is measured, doubles
        // included.
        if (format.decimals < 0)
            return static_cast<int>(value.toString().size());
        // For a decimal -12.5 with 2 decimals: 3 for "-12", 1 for the point and 2 decimals make 6,
        // as in "-12.50".
        return wholeLength(value) + (format.decimals > 0 ? 1 + format.decimals : 0);
    case ColumnFormat::Kind::Date: return 10;
    case ColumnFormat::Kind::DateTime: return 19;
    default: return 0;
    }
}

} // namespace kx::spreadsheet
