/*
 * Scales integers with rounding and measures a font once, so that the class's conversions from
 * dialog units to pixels need only its two stored metrics.
 */
#include "kxExportToSun/listframe/DialogUnits.h"

#include <QFontMetrics>
#include <cstdint>
#include <cstdlib>

namespace kx {

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t num = std::llabs(product);
    const std::int64_t den = std::llabs(static_cast<std::int64_t>(c));
    // Adding half the divisor before dividing rounds halves up: 5 * 6 / 4 gives (60 + 4) / 8 = 8.
    const std::int64_t rounded = (2 * num + den) / (2 * den);
    return static_cast<int>(negative ? -rounded : rounded);
}

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    averageWidth_ = metrics.horizontalAdvance(letters) / 52;
    height_ = metrics.height();
}

} // namespace kx
