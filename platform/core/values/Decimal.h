#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "kxcore_export.h"

namespace kx {

// Exact fixed-point number: unscaled integer and the count of digits after the point.
// 18 significant digits at least; arithmetic that would overflow raises kx::Exception.
class KXCORE_EXPORT Decimal {
public:
    static constexpr int MaxScale = 38;

    constexpr Decimal() = default;
    constexpr Decimal(std::int64_t unscaled, int scale) : unscaled_(unscaled), scale_(scale) {}

    // "123.45", "-0.1", "7", "1e3" is refused. Returns nullopt for text that is not a number
    // or does not fit.
    static std::optional<Decimal> parse(QStringView text);
    static std::optional<Decimal> parse(const char* text, std::size_t length);
    // Text with at most `scale` decimals, at exactly that scale: "1234.5" at scale 2 gives
    // 1234.50, "1.234" at scale 2 is refused. nullopt for text that is not such a number or
    // does not fit.
    static std::optional<Decimal> parseAtScale(QStringView text, int scale);
    // The shortest decimal that reads back as the same double (0.1 gives 0.1, not
    // 0.1000000000000000055...); nullopt for NaN, infinities and values that do not fit.
    static std::optional<Decimal> fromDouble(double value);

    std::int64_t unscaled() const { return unscaled_; }
    int scale() const { return scale_; }

    // The same value with another scale; rounds half away from zero when digits are dropped.
    Decimal rescaled(int scale) const;
    // The same value with trailing zero decimals removed: 1.50 gives 1.5, 2.00 gives 2.
    Decimal normalized() const;
    // True when rescaled(scale) loses no digit.
    bool fitsScale(int scale) const;
    double toDouble() const;
    // Digits with exactly scale() decimals: Decimal(10, 2) gives "0.10".
    QString toString() const;
    std::string toStdString() const;
    // Writes the text of toString() into buf (at least 64 bytes); returns the length.
    std::size_t format(char* buf) const;

    // Compare by value, whatever the scales.
    int compare(const Decimal& other) const;
    bool operator==(const Decimal& other) const { return compare(other) == 0; }
    bool operator!=(const Decimal& other) const { return compare(other) != 0; }
    bool operator<(const Decimal& other) const { return compare(other) < 0; }
    bool operator>(const Decimal& other) const { return compare(other) > 0; }
    bool operator<=(const Decimal& other) const { return compare(other) <= 0; }
    bool operator>=(const Decimal& other) const { return compare(other) >= 0; }

    // Exact sums; the result has the larger of the two scales.
    Decimal operator+(const Decimal& other) const;
    Decimal operator-(const Decimal& other) const;
    Decimal operator-() const;

private:
    std::int64_t unscaled_ = 0;
    int scale_ = 0;
};

} // namespace kx
