#pragma once

#include "kxplatform_export.h"

class QFont;
class QFontMetricsF;
class QPaintDevice;

namespace kx {

// Widths in the window layouts are pixels for the original 9-point font, whose digits are
// 6 pixels wide at 96 pixels per inch. Fonts substituted on this platform are wider, so such a
// width is scaled by the ratio of the actual font's average digit width to those 6 pixels;
// since the actual font is measured at the device's resolution, the scale covers the
// resolution too (a 72-pixel column is 108 pixels at 144 PPI for a font of the same shape).
constexpr double DesignDigitWidth = 6.0;

// The mean advance of the digits 0 to 9.
KXPLATFORM_EXPORT double averageDigitWidth(const QFontMetricsF& metrics);

// designPixels scaled for font as drawn on device (the screen when null); never below 0.
KXPLATFORM_EXPORT int scaledDesignWidth(int designPixels, const QFont& font, const QPaintDevice* device = nullptr);

} // namespace kx
