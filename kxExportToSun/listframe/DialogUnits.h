#pragma once

#include <QFont>

#include "kxlistframe_export.h"

namespace kx {

// a * b / c without overflow, rounded to the nearest integer with halves away from zero;
// -1 when c is 0.
KXLISTFRAME_EXPORT int MulDiv(int a, int b, int c);

// Dialog units of a font: a horizontal unit is a quarter of the average character width, a
// vertical unit an eighth of the character height. The average width is that of the letters
// A to Z and a to z, divided by 52 in integers.
class KXLISTFRAME_EXPORT DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int height() const { return height_; }
    int h(int units) const { return MulDiv(units, averageWidth_, 4); }
    int v(int units) const { return MulDiv(units, height_, 8); }

private:
    int averageWidth_;
    int height_;
};

} // namespace kx
