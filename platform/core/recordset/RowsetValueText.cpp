/*
 * Converts the written text of one value into an append to a typed column, with one branch per
 * family of field types. Text that does not parse to its last byte or does not fit the type raises
 * an exception built by a shared helper, which quotes the row, the field and a shortened form of
 * the value. The length limit is checked ahead of the branches, so it holds for plain text as
 * well.
 */
#include "platform/core/recordset/RowsetValueText.h"

#include "platform/core/base/Exception.h"

#include <algorithm>
#include <charconv>
#include <strings.h>

namespace kx {

namespace {

// No field of a result holds more than this in one row; a longer value is hostile input,
// not data, and is refused rather than kept.
constexpr std::size_t kMaxValueBytes = std::size_t(64) << 20;

// Since it does not return, callers go on to use the parsed result right after the check, and the
// Boolean branch needs no start value.
[[noreturn]] void badValue(const FieldInfo& f, std::string_view value, std::uint32_t row, const char* what)
{
    throw Exception(QStringLiteral("Row %1, field '%2': the value '%3' is not %4")
                        .arg(row)
                        .arg(f.name, shownRowsetText(value), QLatin1String(what)));
}

} // namespace

QString shownRowsetText(std::string_view value)
{
    // Long values are cut in messages.
    constexpr std::size_t limit = 60;
    // The cut counts bytes, so it may split a multi-byte character; fromUtf8 then shows a
    // replacement character instead of failing.
    QString s = QString::fromUtf8(value.data(), qsizetype(std::min(value.size(), limit)));
    if (value.size() > limit) s += QStringLiteral("...");
    return s;
}

void appendWrittenValue(Column& col, const FieldInfo& f, std::string_view v, std::uint32_t row)
{
    const std::size_t len = v.size();
    const char* text = v.data();
    if (len > kMaxValueBytes)
        throw Exception(QStringLiteral("Row %1, field '%2': the value is %3 bytes long; a value may hold at most %4 MB")
                            .arg(row)
                            .arg(f.name)
                            .arg(qulonglong(len))
                            .arg(kMaxValueBytes >> 20));
    switch (f.type) {
    case FieldType::String: col.appendText(text, len); return;
    case FieldType::Boolean: {
        // The view need not end in a null byte, so the length is compared first; this also refuses
        // a longer word such as "trueish".
        bool b;
        if (v == "1" || v == "0")
            b = v == "1";
        else if (len == 4 && strncasecmp(text, "true", 4) == 0)
            b = true;
        else if (len == 5 && strncasecmp(text, "false", 5) == 0)
            b = false;
        else
            badValue(f, v, row, "a Boolean (true, false, 1 or 0)");
        col.appendInteger(b ? 1 : 0);
        return;
    }
    case FieldType::Single:
    case FieldType::Double: {
        double x = 0;
        const auto r = std::from_chars(text, text + len, x);
        // from_chars stops at the first character it cannot use, so the end pointer must be
        // checked too: "1.5x" parses as 1.5 but is refused. Empty text fails through the error
        // code.
        if (r.ec != std::errc() || r.ptr != text + len) badValue(f, v, row, "a number");
        col.appendReal(x);
        return;
    }
    case FieldType::Numeric:
    case FieldType::Decimal:
    case FieldType::Currency: {
        const auto d = Decimal::parse(text, len);
        if (!d) badValue(f, v, row, "a decimal number of at most 18 digits");
        // The number can be well formed and still not fit the column; the error is raised anew so
        // that it names the row and the field.
        try {
            col.appendDecimal(*d);
        } catch (const Exception&) {
            badValue(f, v, row, "a decimal number that fits the field");
        }
        return;
    }
    case FieldType::Date:
    case FieldType::DateTime:
    case FieldType::DateTimeTz: {
        const auto d = DateTime::parseIso(v);
        if (!d) badValue(f, v, row, "a date (yyyy-mm-dd or yyyy-mm-ddThh:mm:ss)");
        col.appendInteger(d->packed());
        return;
    }
    // The remaining types are read as a 64-bit integer first and then held to the range of their
    // own type; overflow of the 64 bits gives the same message.
    default: {
        std::int64_t n = 0;
        const auto r = std::from_chars(text, text + len, n);
        if (r.ec != std::errc() || r.ptr != text + len) badValue(f, v, row, "an integer that fits the field");
        if (!integerFits(f.type, n)) badValue(f, v, row, "an integer that fits the field");
        col.appendInteger(n);
        return;
    }
    }
}

} // namespace kx
