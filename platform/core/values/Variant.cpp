/*
 * Converts, compares and hashes values that hold one of several types: null, Boolean, four kinds
 * of number, text, date or array. The conversions switch on the stored type and end in
 * cannotConvert when there is no sensible result. For comparing and hashing, numbers of different
 * kinds are first brought to the common form Number, so that an integer 1, a double 1.0 and a
 * decimal 1.00 are equal. operator==, compare and hash must stay in step: a change to what counts
 * as equal in one of them has to be made in the others too.
 */
#include "platform/core/values/Variant.h"

#include "platform/core/base/Exception.h"

#include <QHash>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kx {

namespace {

// A number in the form in which numbers of every kind are compared and hashed: an exact
// decimal whenever the value has one, else the double itself (NaN, infinities, values
// beyond the decimal range).
struct Number {
    // Tells which of the two fields below counts: dec when true, dbl when false.
    bool exact = true;
    Decimal dec;
    double dbl = 0;
};

// 2^63, the first double above the int64 range; the largest int64 itself has no exact double.
constexpr double kTwo63 = 9223372036854775808.0;

// Whole numbers in the int64 range are cast directly, the rest go through their shortest decimal
// text. So 3.0 becomes 3 with scale 0, and 0.1 becomes 1 with scale 1, which equals a Decimal
// 0.10.
Number numberOfDouble(double d)
{
    Number n;
    // The bounds keep the cast defined. NaN fails the first test because it does not equal itself,
    // and infinities fail the range.
    if (d == std::trunc(d) && d > -kTwo63 && d < kTwo63) {
        n.dec = Decimal(static_cast<std::int64_t>(d), 0);
        return n;
    }
    if (auto dec = Decimal::fromDouble(d)) {
        n.dec = *dec;
        return n;
    }
    n.exact = false;
    n.dbl = d;
    return n;
}

int cmpDouble(double a, double b)
{
    // NaN equals NaN and sorts after every other number.
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
    // -0 and 0 are equal here, which agrees with hash, where both become the decimal 0.
    return a < b ? -1 : (a > b ? 1 : 0);
}

int cmpNumber(const Number& a, const Number& b)
{
    if (a.exact && b.exact) return a.dec.compare(b.dec);
    if (!a.exact && !b.exact) return cmpDouble(a.dbl, b.dbl);
    // One side has no exact decimal: it is NaN, infinite, or beyond the decimal range, so
    // it never equals the other; a tie in double precision is decided by its sign.
    const double x = a.exact ? b.dbl : a.dbl;
    const double y = a.exact ? a.dec.toDouble() : b.dec.toDouble();
    int r = cmpDouble(x, y);
    if (r == 0) r = x > 0 ? 1 : -1;
    // r compares the side without a decimal with the other, so it is turned round when a is the
    // exact one. For the largest int64 against the double 2^63 both are 2^63 as doubles; the tie
    // gives 1, and the integer correctly comes out as the smaller.
    return a.exact ? -r : r;
}

std::size_t mix(std::size_t h, std::size_t v)
{
    // boost::hash_combine's mixing with a 64-bit constant.
    return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 12) + (h >> 4));
}

// Each step can be undone, so different integers never share a 64-bit result, while close ones end
// far apart.
std::size_t hashInt(std::int64_t v)
{
    std::uint64_t x = static_cast<std::uint64_t>(v);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return static_cast<std::size_t>(x);
}

// The order of types in Variant::compare. The four number types share a rank, which makes them
// compare by value; values of different ranks are never equal.
int typeRank(Variant::Type t)
{
    switch (t) {
    case Variant::Type::Null: return 0;
    case Variant::Type::Bool: return 1;
    case Variant::Type::Int32:
    case Variant::Type::Int64:
    case Variant::Type::Double:
    case Variant::Type::Decimal: return 2;
    case Variant::Type::String: return 3;
    case Variant::Type::DateTime: return 4;
    case Variant::Type::Array: return 5;
    }
    return 6;
}

QString typeName(Variant::Type t)
{
    switch (t) {
    case Variant::Type::Null: return QStringLiteral("Null");
    case Variant::Type::Bool: return QStringLiteral("Boolean");
    case Variant::Type::Int32: return QStringLiteral("Integer");
    case Variant::Type::Int64: return QStringLiteral("Int64");
    case Variant::Type::Double: return QStringLiteral("Double");
    case Variant::Type::Decimal: return QStringLiteral("Decimal");
    case Variant::Type::String: return QStringLiteral("String");
    case Variant::Type::DateTime: return QStringLiteral("Date");
    case Variant::Type::Array: return QStringLiteral("Array");
    }
    return QString();
}

// Does not return, which is why callers can end a case with it and need no return or break.
[[noreturn]] void cannotConvert(const Variant& v, const char* target)
{
    // Both arguments are passed in one call to arg, so a %1 or %2 inside the quoted text is not
    // taken for a placeholder.
    if (v.isString())
        throw Exception(QStringLiteral("Could not convert the text '%1' to %2")
                            .arg(v.stringRef(), QLatin1String(target)));
    throw Exception(QStringLiteral("Could not convert a value of type %1 to %2")
                        .arg(typeName(v.type()), QLatin1String(target)));
}

QByteArray trimmedUtf8(const QString& s)
{
    return s.trimmed().toUtf8();
}

// The whole trimmed text must be a number. from_chars ignores the locale, so the decimal sign is a
// point and "1,5" is refused; unlike Decimal::parse it takes exponents such as "1e3".
std::optional<double> parseDouble(const QString& s)
{
    const QByteArray b = trimmedUtf8(s);
    if (b.isEmpty()) return std::nullopt;
    const char* first = b.constData();
    const char* last = first + b.size();
    // from_chars does not accept a leading plus sign.
    if (*first == '+') ++first;
    double d = 0;
    const auto r = std::from_chars(first, last, d);
    if (r.ec != std::errc() || r.ptr != last) return std::nullopt;
    return d;
}

// Lets Variant::elements return a reference even when the value is not an array.
const VariantArray& emptyArray()
{
    static const VariantArray empty;
    return empty;
}

} // namespace

// The elements are const and held by a shared pointer, so copies of an array value share them
// instead of copying each one.
Variant::Variant(VariantArray elements) : v_(std::make_shared<const VariantArray>(std::move(elements))) {}

bool Variant::isNumber() const
{
    const Type t = type();
    return t == Type::Int32 || t == Type::Int64 || t == Type::Double || t == Type::Decimal;
}

// Text may be true or false in any case, or a number, so "0.0" gives false and "2" gives true.
// Empty text throws, whereas Null gives false.
bool Variant::toBool() const
{
    switch (type()) {
    case Type::Null: return false;
    case Type::Bool: return std::get<bool>(v_);
    case Type::Int32: return std::get<std::int32_t>(v_) != 0;
    case Type::Int64: return std::get<std::int64_t>(v_) != 0;
    case Type::Double: return std::get<double>(v_) != 0;
    case Type::Decimal: return std::get<Decimal>(v_).unscaled() != 0;
    case Type::String: {
        const QString t = stringRef().trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
        if (auto d = parseDouble(t)) return *d != 0;
        cannotConvert(*this, "Boolean");
    }
    default: cannotConvert(*this, "Boolean");
    }
}

std::int64_t Variant::toInt64() const
{
    switch (type()) {
    case Type::Null: return 0;
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Int32: return std::get<std::int32_t>(v_);
    case Type::Int64: return std::get<std::int64_t>(v_);
    case Type::Double: {
        // Rounds half away from zero, as Decimal::rescaled does, so 2.5 gives 3 whether it is held
        // as a double, a decimal or text.
        const double d = std::round(std::get<double>(v_));
        // Written as a negated range test because every comparison with NaN is false: NaN is
        // refused here and never reaches the cast.
        if (!(d > -kTwo63 - 1 && d < kTwo63)) cannotConvert(*this, "Int64");
        return static_cast<std::int64_t>(d);
    }
    case Type::Decimal: return std::get<Decimal>(v_).rescaled(0).unscaled();
    case Type::String: {
        // Decimal comes first because it is exact: "9007199254740993" read as a double would end
        // in 2. The double is left for forms that Decimal refuses, such as "1e3".
        if (auto dec = Decimal::parse(QStringView(stringRef()))) return dec->rescaled(0).unscaled();
        if (auto d = parseDouble(stringRef())) return Variant(*d).toInt64();
        cannotConvert(*this, "Int64");
    }
    default: cannotConvert(*this, "Int64");
    }
}

// Takes rounding and conversion from toInt64 and then checks the range, so a value too large
// throws instead of being cut to 32 bits.
std::int32_t Variant::toInt() const
{
    const std::int64_t v = toInt64();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        throw Exception(QStringLiteral("The value %1 is out of the range of an integer").arg(v));
    return static_cast<std::int32_t>(v);
}

double Variant::toDouble() const
{
    switch (type()) {
    case Type::Null: return 0;
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Int32: return std::get<std::int32_t>(v_);
    case Type::Int64: return double(std::get<std::int64_t>(v_));
    case Type::Double: return std::get<double>(v_);
    case Type::Decimal: return std::get<Decimal>(v_).toDouble();
    // Dates convert to a double, as the serial day number, but not to Boolean, integer or decimal,
    // where they fall to the default case and throw.
    case Type::DateTime: return std::get<DateTime>(v_).toSerial();
    case Type::String: {
        if (auto d = parseDouble(stringRef())) return *d;
        cannotConvert(*this, "Double");
    }
    default: cannotConvert(*this, "Double");
    }
}

Decimal Variant::toDecimal() const
{
    switch (type()) {
    case Type::Null: return Decimal();
    case Type::Bool: return Decimal(std::get<bool>(v_) ? 1 : 0, 0);
    case Type::Int32: return Decimal(std::get<std::int32_t>(v_), 0);
    case Type::Int64: return Decimal(std::get<std::int64_t>(v_), 0);
    case Type::Double: {
        // Goes through the shortest decimal of the double, so 0.1 becomes exactly 0.1. NaN,
        // infinities and values outside the decimal range throw.
        if (auto d = Decimal::fromDouble(std::get<double>(v_))) return *d;
        cannotConvert(*this, "Decimal");
    }
    case Type::Decimal: return std::get<Decimal>(v_);
    case Type::String: {
        if (auto d = Decimal::parse(QStringView(stringRef()))) return *d;
        cannotConvert(*this, "Decimal");
    }
    default: cannotConvert(*this, "Decimal");
    }
}

DateTime Variant::toDateTime() const
{
    switch (type()) {
    // Null becomes day 0 of the serial count, 1899-12-30, and is not an error. Numbers are read on
    // the same count, with the fraction as the time of day.
    case Type::Null: return DateTime::fromSerial(0);
    case Type::DateTime: return std::get<DateTime>(v_);
    case Type::Int32:
    case Type::Int64:
    case Type::Double:
    case Type::Decimal: return DateTime::fromSerial(toDouble());
    case Type::String: {
        if (auto d = DateTime::parseIso(QStringView(stringRef()))) return *d;
        cannotConvert(*this, "Date");
    }
    default: cannotConvert(*this, "Date");
    }
}

QString Variant::toString() const
{
    switch (type()) {
    case Type::Null: return QString();
    case Type::Bool: return std::get<bool>(v_) ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Int32: return QString::number(std::get<std::int32_t>(v_));
    case Type::Int64: return QString::number(std::get<std::int64_t>(v_));
    case Type::Double: {
        const double d = std::get<double>(v_);
        if (d == 0) return QStringLiteral("0"); // also -0
        char buf[64];
        // Whole numbers a double holds exactly are written out in full: a code 92000000 read
        // from a number cell must not turn into "9.2e+07".
        constexpr double exactIntegers = 9007199254740992.0; // 2^53
        // Below 2^53 a whole number has at most 16 digits, so buf has room to spare; other values
        // take the shortest form, which may have an exponent.
        const bool whole = std::abs(d) < exactIntegers && d == std::trunc(d);
        const auto r = whole ? std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed)
                             : std::to_chars(buf, buf + sizeof buf, d);
        return QString::fromLatin1(buf, qsizetype(r.ptr - buf));
    }
    case Type::Decimal: return std::get<Decimal>(v_).toString();
    case Type::String: return stringRef();
    case Type::DateTime: return std::get<DateTime>(v_).toString();
    case Type::Array: {
        QString out;
        const VariantArray& e = elements();
        for (std::size_t i = 0; i < e.size(); ++i) {
            // Elements are joined without quotes or escapes, so a comma inside an element cannot
            // be told from a separator. A Null element leaves an empty place: 1, Null, 2 gives
            // "1,,2".
            if (i) out += u',';
            out += e[i].toString();
        }
        return out;
    }
    }
    return QString();
}

int Variant::count() const
{
    return isArray() ? static_cast<int>(elements().size()) : 0;
}

const Variant& Variant::at(int index) const
{
    // A value that is not an array has no elements here, so any index throws.
    const VariantArray& e = elements();
    if (index < 0 || std::size_t(index) >= e.size())
        throw Exception(QStringLiteral("Variant array index %1 is out of bounds (0..%2)")
                            .arg(index)
                            .arg(int(e.size()) - 1));
    return e[std::size_t(index)];
}

const VariantArray& Variant::elements() const
{
    if (!isArray()) return emptyArray();
    return *std::get<std::shared_ptr<const VariantArray>>(v_);
}

namespace {

// Expects one of the four number types. Integers and decimals keep their exact value; only doubles
// may end up without a decimal.
Number numberOf(const Variant& v)
{
    switch (v.type()) {
    case Variant::Type::Int32:
    case Variant::Type::Int64: {
        Number n;
        n.dec = Decimal(v.toInt64(), 0);
        return n;
    }
    case Variant::Type::Decimal: {
        Number n;
        n.dec = v.toDecimal();
        return n;
    }
    default: return numberOfDouble(v.toDouble());
    }
}

} // namespace

bool Variant::operator==(const Variant& other) const
{
    const Type a = type(), b = other.type();
    if (a == b) {
        switch (a) {
        case Type::Null: return true;
        case Type::Bool: return std::get<bool>(v_) == std::get<bool>(other.v_);
        case Type::Int32: return std::get<std::int32_t>(v_) == std::get<std::int32_t>(other.v_);
        case Type::Int64: return std::get<std::int64_t>(v_) == std::get<std::int64_t>(other.v_);
        case Type::String: return stringRef() == other.stringRef();
        case Type::DateTime: return std::get<DateTime>(v_) == std::get<DateTime>(other.v_);
        case Type::Array: {
            const VariantArray& x = elements();
            const VariantArray& y = other.elements();
            // Copies of one array share their elements, so the same address means equal without a
            // walk. This agrees with the loop, since even NaN equals NaN here.
            if (&x == &y) return true;
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i)
                if (!(x[i] == y[i])) return false;
            return true;
        }
        case Type::Double: return cmpDouble(std::get<double>(v_), std::get<double>(other.v_)) == 0;
        default: break; // Decimal through the numeric form below
        }
    }
    // Reached by two decimals or by values of different types. Booleans and dates are not numbers
    // in this sense, so True does not equal 1.
    if (isNumber() && other.isNumber()) return cmpNumber(numberOf(*this), numberOf(other)) == 0;
    return false;
}

int Variant::compare(const Variant& other) const
{
    const int ra = typeRank(type()), rb = typeRank(other.type());
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (type()) {
    case Type::Null: return 0;
    case Type::Bool: return int(std::get<bool>(v_)) - int(std::get<bool>(other.v_));
    case Type::String: {
        const int c = stringRef().compare(other.stringRef(), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case Type::DateTime: {
        const auto& x = std::get<DateTime>(v_);
        const auto& y = std::get<DateTime>(other.v_);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case Type::Array: {
        const VariantArray& x = elements();
        const VariantArray& y = other.elements();
        // The first differing element decides, and if there is none, the shorter array comes
        // first: [1, 2] sorts before [1, 3], and [1] before [1, 0].
        const std::size_t n = std::min(x.size(), y.size());
        for (std::size_t i = 0; i < n; ++i)
            if (const int c = x[i].compare(y[i])) return c;
        return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
    }
    default:
        // Two doubles are compared directly, without building decimals.
        if (type() == Type::Double && other.type() == Type::Double)
            return cmpDouble(std::get<double>(v_), std::get<double>(other.v_));
        return cmpNumber(numberOf(*this), numberOf(other));
    }
}

std::size_t Variant::hash() const
{
    switch (type()) {
    case Type::Null: return 0x4e756c6cULL;
    case Type::Bool: return std::get<bool>(v_) ? 0x54727565ULL : 0x46616c73ULL;
    case Type::Int32:
    case Type::Int64:
    case Type::Double:
    case Type::Decimal: {
        const Number n = numberOf(*this);
        if (!n.exact) {
            // NaN can have many bit patterns, but all of them compare equal, so they need one
            // common hash.
            if (std::isnan(n.dbl)) return 0x4e614eULL;
            std::uint64_t bits;
            std::memcpy(&bits, &n.dbl, sizeof bits);
            return hashInt(static_cast<std::int64_t>(bits));
        }
        // Equal numbers must hash alike whatever their type and scale. 2.00 is reduced to 2 with
        // scale 0 and hashes as the integer 2 does; 1.50 and 1.5 both become 15 with scale 1.
        const Decimal d = n.dec.normalized();
        if (d.scale() == 0) return hashInt(d.unscaled());
        return mix(hashInt(d.unscaled()), std::size_t(d.scale()));
    }
    case Type::String: return mix(0x537472ULL, qHash(stringRef()));
    case Type::DateTime: return mix(0x446174ULL, hashInt(std::get<DateTime>(v_).packed()));
    case Type::Array: {
        // The start value is also the hash of an empty array. Each element is mixed into the
        // result so far, so the order of the elements matters.
        std::size_t h = 0x417272ULL;
        for (const Variant& e : elements())
            h = mix(h, e.hash());
        return h;
    }
    }
    return 0;
}

} // namespace kx
