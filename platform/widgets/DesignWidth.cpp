/*
 * Measures a font's digits and scales a design width by their average, rounding up to whole
 * pixels.
 */
#include "platform/widgets/DesignWidth.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <cmath>

namespace kx {

double averageDigitWidth(const QFontMetricsF& metrics)
{
    double sum = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        sum += metrics.horizontalAdvance(QChar(digit));
    return sum / 10.0;
}

int scaledDesignWidth(int designPixels, const QFont& font, const QPaintDevice* device)
{
    if (designPixels <= 0)
        return 0;
    // QFontMetricsF wants a non-const device but only reads its resolution.
    const QFontMetricsF metrics = device ? QFontMetricsF(font, const_cast<QPaintDevice*>(device))
                                         : QFontMetricsF(font);
    const double digit = averageDigitWidth(metrics);
    // Written this way, the test catches NaN as well as 0.
    if (!(digit > 0))
        return designPixels;
    // 72 pixels with 9-pixel digits give 108; the small subtraction keeps rounding noise such as
    // 108.0000000001 from becoming 109.
    return static_cast<int>(std::ceil(designPixels * digit / DesignDigitWidth - 1e-9));
}

} // namespace kx
