/*
 * Converts between the font's own size, held in points or pixels, and one signed height: negative
 * for points, positive for pixels.
 */
#include "platform/grid/TFont.h"

#include "platform/widgets/Screen.h"

#include <cmath>

namespace kx {

namespace {
// a * b / c rounded half away from zero.
int mulDiv(int a, int b, int c)
{
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}
} // namespace

int TFont::height() const
{
    if (pixelSize() > 0)
        return pixelSize();
    const double points = pointSizeF() > 0 ? pointSizeF() : 0;
    // Fractional points are rounded first: 8.5 becomes 9, and 9 * 96 / 72 gives -12 at 96 pixels
    // per inch.
    return -mulDiv(static_cast<int>(std::lround(points)), Screen::pixelsPerInch(), 72);
}

void TFont::setHeight(int height)
{
    const int ppi = Screen::pixelsPerInch();
    if (height < 0)
        setPointSize(std::max(1, mulDiv(-height, 72, ppi)));
    else if (height > 0)
        setPixelSize(height);
}

} // namespace kx
