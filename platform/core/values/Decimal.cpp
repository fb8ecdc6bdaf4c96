/*
 * Parses, prints, rescales, compares, adds and subtracts decimal numbers, each held as a 64-bit
 * integer and a count of decimals, so 123.45 is 12345 with scale 2. Text goes through split, which
 * finds the runs of digits, and then build, which turns them into the integer; fromDouble takes
 * the same path after printing the double. Sums and comparisons first bring both operands to the
 * larger scale. Input that cannot be represented gives nullopt when parsing, while arithmetic
 * throws an Exception.
 */
#include "platform/core/values/Decimal.h"

#include "platform/core/base/Exception.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kx {

namespace {

using i128 = __int128;

constexpr i128 pow10i(int n)
{
    i128 r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

struct Pow10Table {
    i128 v[Decimal::MaxScale + 1];
    constexpr Pow10Table() : v()
    {
        for (int i = 0; i <= Decimal::MaxScale; ++i)
            v[i] = pow10i(i);
    }
};
// v[n] is 10^n, worked out at compile time. 10^38 is the largest power of ten a signed 128-bit
// integer holds, so MaxScale cannot grow without a wider type here.
constexpr Pow10Table kPow10;

bool fitsInt64(i128 v)
{
    return v >= std::numeric_limits<std::int64_t>::min() && v <= std::numeric_limits<std::int64_t>::max();
}

// Digits of the text without sign and point; false when the text is not a plain decimal.
struct Parsed {
    bool negative = false;
    // The pointers refer into the caller's text, so a Parsed is valid only as long as that text
    // is.
    const char* intBegin = nullptr;
    const char* intEnd = nullptr;
    const char* fracBegin = nullptr;
    const char* fracEnd = nullptr;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Blanks are skipped at the two ends only, so "1 000" and "- 5" are refused. Digits on one side of
// the point are enough: ".5" and "5." pass, "." does not.
bool split(const char* p, const char* end, Parsed& out)
{
    while (p < end && isBlank(*p))
        ++p;
    while (end > p && isBlank(end[-1]))
        --end;
    if (p < end && (*p == '-' || *p == '+')) {
        out.negative = *p == '-';
        ++p;
    }
    out.intBegin = p;
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    out.intEnd = p;
    // Without a point the fraction is an empty range, from which build gets scale 0.
    out.fracBegin = out.fracEnd = p;
    if (p < end && *p == '.') {
        ++p;
        out.fracBegin = p;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
        out.fracEnd = p;
    }
    if (p != end) return false;
    return out.intEnd > out.intBegin || out.fracEnd > out.fracBegin;
}

// Reads all digits as one integer and takes the number of fraction digits as the scale: "-12.50"
// gives 1250, then -1250 with scale 2. Written trailing zeros therefore stay in the scale unless
// the first attempt fails.
std::optional<Decimal> build(const Parsed& d)
{
    const char* fracEnd = d.fracEnd;
    // Trailing zero decimals carry no value: drop them only when they would not fit.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int scale = static_cast<int>(fracEnd - d.fracBegin);
        bool ok = scale <= Decimal::MaxScale;
        i128 v = 0;
        // One above the largest int64, because 2^63 is a valid magnitude after a minus sign; for a
        // positive number fitsInt64 refuses it afterwards. Stopping at the first digit that passes
        // this limit also keeps v well inside 128 bits, however long the text is.
        const i128 limit = i128(std::numeric_limits<std::int64_t>::max()) + 1;
        for (const char* q = d.intBegin; ok && q < d.intEnd; ++q) {
            v = v * 10 + (*q - '0');
            if (v > limit) ok = false;
        }
        for (const char* q = d.fracBegin; ok && q < fracEnd; ++q) {
            v = v * 10 + (*q - '0');
            if (v > limit) ok = false;
        }
        if (ok) {
            if (d.negative) v = -v;
            if (fitsInt64(v)) return Decimal(static_cast<std::int64_t>(v), scale);
        }
        while (fracEnd > d.fracBegin && fracEnd[-1] == '0')
            --fracEnd;
        // Nothing was stripped, so a second attempt would fail in the same way. With "5." and 40
        // zeros the first attempt has too many decimals, and the second gives 5 with scale 0.
        if (fracEnd == d.fracEnd) break;
    }
    return std::nullopt;
}

} // namespace

std::optional<Decimal> Decimal::parse(const char* text, std::size_t length)
{
    Parsed d;
    if (!split(text, text + length, d)) return std::nullopt;
    return build(d);
}

std::optional<Decimal> Decimal::parse(QStringView text)
{
    char buf[128];
    if (text.size() >= qsizetype(sizeof buf)) {
        const QByteArray latin = text.toLatin1();
        return parse(latin.constData(), std::size_t(latin.size()));
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Must come before the narrowing cast: U+0131 would otherwise be cut to 0x31 and read as
        // the digit 1.
        if (c > 0x7f) return std::nullopt;
        buf[i] = static_cast<char>(c);
    }
    return parse(buf, std::size_t(text.size()));
}

std::optional<Decimal> Decimal::parseAtScale(QStringView text, int scale)
{
    const std::optional<Decimal> d = parse(text.trimmed());
    // The first scale test counts written decimals, so "1.20" at scale 1 is refused although its
    // value would fit. fitsScale also turns down a scale above MaxScale, for which rescaled would
    // throw.
    if (!d || d->scale() > scale || !d->fitsScale(scale)) return std::nullopt;
    return d->rescaled(scale);
}

std::optional<Decimal> Decimal::fromDouble(double value)
{
    if (!std::isfinite(value)) return std::nullopt;
    if (value == 0) return Decimal(0, 0);
    char buf[512];
    // Fixed notation is needed because split accepts no exponent. A value that prints with too
    // many digits, such as 1e300, or with more than 38 decimals, such as 1e-39, comes back from
    // parse as nullopt.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (res.ec != std::errc()) return std::nullopt;
    return parse(buf, std::size_t(res.ptr - buf));
}

Decimal Decimal::rescaled(int scale) const
{
    if (scale < 0 || scale > MaxScale)
        throw Exception(QStringLiteral("Decimal scale %1 is out of range").arg(scale));
    if (scale == scale_) return *this;
    if (scale > scale_) {
        const i128 v = i128(unscaled_) * kPow10.v[scale - scale_];
        if (!fitsInt64(v))
            throw Exception(QStringLiteral("Decimal overflow: %1 does not fit with %2 decimals")
                                .arg(toString())
                                .arg(scale));
        return Decimal(static_cast<std::int64_t>(v), scale);
    }
    // 1.25 to scale 1 gives 125 / 10 = 12 remainder 5, and 5 * 2 >= 10 moves it to 13, that is
    // 1.3. The direction comes from unscaled_ and not from q, since q may be 0: -0.5 to scale 0
    // must become -1.
    const i128 div = kPow10.v[scale_ - scale];
    i128 q = i128(unscaled_) / div;
    const i128 r = i128(unscaled_) % div;
    const i128 absR = r < 0 ? -r : r;
    if (absR * 2 >= div) q += unscaled_ < 0 ? -1 : 1;
    return Decimal(static_cast<std::int64_t>(q), scale);
}

// Equal values end as the same pair of integer and scale, whatever scale they came with;
// Variant::hash depends on this.
Decimal Decimal::normalized() const
{
    std::int64_t u = unscaled_;
    int s = scale_;
    if (u == 0) return Decimal(0, 0);
    while (s > 0 && u % 10 == 0) {
        u /= 10;
        --s;
    }
    return Decimal(u, s);
}

// Going up asks whether the longer integer still fits, going down whether the dropped digits are
// all zero: 1.50 fits scale 1, 1.25 does not.
bool Decimal::fitsScale(int scale) const
{
    if (scale >= scale_) {
        if (scale > MaxScale) return false;
        return fitsInt64(i128(unscaled_) * kPow10.v[scale - scale_]);
    }
    if (scale < 0) return false;
    return i128(unscaled_) % kPow10.v[scale_ - scale] == 0;
}

double Decimal::toDouble() const
{
    // Both operands exact in a double: one correctly rounded division.
    constexpr std::int64_t exactLimit = std::int64_t(1) << 53;
    if (unscaled_ > -exactLimit && unscaled_ < exactLimit && scale_ <= 22) {
        static constexpr double p10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        return double(unscaled_) / p10[scale_];
    }
    // Outside those limits a division could round more than once, so the exact text is converted
    // instead, with a single rounding.
    char buf[64];
    const std::size_t n = format(buf);
    double d = 0;
    std::from_chars(buf, buf + n, d);
    return d;
}

std::size_t Decimal::format(char* buf) const
{
    // Magnitude as unsigned, so that the most negative value prints too.
    std::uint64_t mag = unscaled_ < 0 ? std::uint64_t(0) - std::uint64_t(unscaled_) : std::uint64_t(unscaled_);
    char digits[48];
    int n = 0;
    do {
        digits[n++] = char('0' + mag % 10);
        mag /= 10;
    } while (mag);
    // For 10 at scale 2 the digits are '0', '1' in reverse order; one more '0' makes three, and
    // the loop below writes "0.10".
    while (n <= scale_)
        digits[n++] = '0'; // at least one digit before the point
    std::size_t len = 0;
    if (unscaled_ < 0) buf[len++] = '-';
    for (int i = n - 1; i >= 0; --i) {
        buf[len++] = digits[i];
        if (i == scale_ && scale_ > 0) buf[len++] = '.';
    }
    return len;
}

QString Decimal::toString() const
{
    char buf[64];
    const std::size_t n = format(buf);
    return QString::fromLatin1(buf, qsizetype(n));
}

std::string Decimal::toStdString() const
{
    char buf[64];
    return std::string(buf, format(buf));
}

int Decimal::compare(const Decimal& other) const
{
    if (scale_ == other.scale_)
        return unscaled_ < other.unscaled_ ? -1 : (unscaled_ > other.unscaled_ ? 1 : 0);
    // Bring both to the larger scale; beyond 19 extra digits a non-zero value outgrows
    // any int64, so the sign decides.
    const bool mineScaled = scale_ < other.scale_;
    const int k = mineScaled ? other.scale_ - scale_ : scale_ - other.scale_;
    const std::int64_t small = mineScaled ? unscaled_ : other.unscaled_; // the one to scale up
    const std::int64_t big = mineScaled ? other.unscaled_ : unscaled_;
    int r;
    // Zero has to be taken out before the next branch, because it stays zero at any scale and has
    // no sign to decide by.
    if (small == 0) {
        r = big > 0 ? -1 : (big < 0 ? 1 : 0); // 0 compared with big
    } else if (k >= 19) {
        r = small > 0 ? 1 : -1;
    } else {
        const i128 a = i128(small) * kPow10.v[k];
        r = a < big ? -1 : (a > big ? 1 : 0);
    }
    // r compares the scaled-up side with the other one, so it is turned round when that side is
    // other. For 1.5 against 1.25, small is 15 and k is 1: 150 > 125 gives 1.
    return mineScaled ? r : -r;
}

// Bringing an operand to the larger scale can itself throw, before the sum is formed.
Decimal Decimal::operator+(const Decimal& other) const
{
    const int s = scale_ > other.scale_ ? scale_ : other.scale_;
    const Decimal a = rescaled(s);
    const Decimal b = other.rescaled(s);
    std::int64_t sum;
    if (__builtin_add_overflow(a.unscaled_, b.unscaled_, &sum))
        throw Exception(QStringLiteral("Decimal overflow adding %1 and %2").arg(toString(), other.toString()));
    return Decimal(sum, s);
}

Decimal Decimal::operator-() const
{
    // The most negative int64 has no positive counterpart.
    if (unscaled_ == std::numeric_limits<std::int64_t>::min())
        throw Exception(QStringLiteral("Decimal overflow negating %1").arg(toString()));
    return Decimal(-unscaled_, scale_);
}

// Subtracts directly instead of adding -other, which would throw for the most negative integer
// even where the difference fits.
Decimal Decimal::operator-(const Decimal& other) const
{
    const int s = scale_ > other.scale_ ? scale_ : other.scale_;
    const Decimal a = rescaled(s);
    const Decimal b = other.rescaled(s);
    std::int64_t diff;
    if (__builtin_sub_overflow(a.unscaled_, b.unscaled_, &diff))
        throw Exception(QStringLiteral("Decimal overflow subtracting %2 from %1").arg(toString(), other.toString()));
    return Decimal(diff, s);
}

} // namespace kx
