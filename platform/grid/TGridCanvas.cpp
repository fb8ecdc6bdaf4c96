/*
 * Paints cell backgrounds and text through a borrowed QPainter, holding brush and font in the
 * canvas until a call uses them. drawText translates the dt flags into Qt's and leaves the
 * painter's state as it found it, while figureThatFits only measures.
 */
#include "platform/grid/TGridCanvas.h"

#include <QFontMetrics>
#include <QPainter>

namespace kx {

TGridCanvas::TGridCanvas(QPainter& painter) : painter_(painter), font_(painter.font()) {}

void TGridCanvas::fillRect(const QRect& rect)
{
    painter_.fillRect(rect, brush_);
}

void TGridCanvas::drawText(const QRect& rect, const QString& text, TDrawTextFlags flags)
{
    if (rect.isEmpty())
        return;
    int qtFlags = 0;
    // Centre wins over right; left is the fallback because dtLeft is zero and cannot be tested as
    // a bit.
    if (flags & dtCenter)
        qtFlags |= Qt::AlignHCenter;
    else if (flags & dtRight)
        qtFlags |= Qt::AlignRight;
    else
        qtFlags |= Qt::AlignLeft;
    if (flags & dtVCenter)
        qtFlags |= Qt::AlignVCenter;
    else if (flags & dtBottom)
        qtFlags |= Qt::AlignBottom;
    else
        qtFlags |= Qt::AlignTop;
    if (flags & dtWordBreak)
        qtFlags |= Qt::TextWordWrap;
    if (flags & dtSingleLine)
        qtFlags |= Qt::TextSingleLine;
    if (!(flags & dtNoPrefix))
        qtFlags |= Qt::TextShowMnemonic;

    painter_.save();
    // Intersecting keeps a clip the painter already has; replacing it could let text spill outside
    // that area.
    painter_.setClipRect(rect, Qt::IntersectClip);
    painter_.setFont(font_);
    painter_.setPen(font_.color());
    painter_.drawText(rect, qtFlags, text);
    painter_.restore();
}

QString figureThatFits(const QString& text, const QFont& font, int width)
{
    if (text.isEmpty() || QFontMetrics(font).horizontalAdvance(text) <= width)
        return text;
    return QStringLiteral("###");
}

} // namespace kx
