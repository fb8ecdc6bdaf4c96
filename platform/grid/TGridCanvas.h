#pragma once

#include "platform/grid/GridTypes.h"
#include "platform/grid/TFont.h"

#include <QColor>
#include <QRect>
#include <QString>

#include "kxplatform_export.h"

class QPainter;

namespace kx {

// Text drawing flags of TGridCanvas::drawText. Without dtNoPrefix an ampersand marks the
// next character as a mnemonic (underlined, the "&" itself not drawn); "&&" draws one "&".
enum TDrawTextFlag {
    dtLeft = 0x0000,
    dtCenter = 0x0001,
    dtRight = 0x0002,
    dtVCenter = 0x0004,
    dtBottom = 0x0008,
    dtWordBreak = 0x0010,
    dtSingleLine = 0x0020,
    dtNoPrefix = 0x0800,
};
using TDrawTextFlags = int;

// The drawing surface handed to cell-drawing handlers: a brush colour, a font and a few
// primitives over a QPainter. Drawing is clipped to the rectangle given.
class KXPLATFORM_EXPORT TGridCanvas {
public:
    explicit TGridCanvas(QPainter& painter);

    QPainter& painter() const { return painter_; }

    QColor brushColor() const { return brush_; }
    void setBrushColor(QColor color) { brush_ = color; }
    const TFont& font() const { return font_; }
    void setFont(const TFont& font) { font_ = font; }

    // Fills with the brush colour.
    void fillRect(const QRect& rect);
    // Draws text inside rect with the canvas font and its colour; what does not fit is cut off.
    void drawText(const QRect& rect, const QString& text, TDrawTextFlags flags);

private:
    QPainter& painter_;
    QColor brush_ = Qt::white;
    TFont font_;
};

// The text a cell shows for a figure (a number or a date): the figure itself when it fits the
// width, else "###" as spreadsheets show it, since a figure cut at the cell's edge reads as
// another figure. The full text then belongs in the cell's tool tip.
KXPLATFORM_EXPORT QString figureThatFits(const QString& text, const QFont& font, int width);

} // namespace kx
