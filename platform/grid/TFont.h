#pragma once

#include <QColor>
#include <QFont>

#include "kxplatform_export.h"

namespace kx {

// A font with its colour, as cells and titles carry it. Height follows the component
// convention: negative = character height in pixels at the screen's resolution.
class KXPLATFORM_EXPORT TFont : public QFont {
public:
    TFont() = default;
    TFont(const QFont& font, QColor color = Qt::black) : QFont(font), color_(color) {}

    QColor color() const { return color_; }
    void setColor(QColor color) { color_ = color; }

    // -11 at 96 pixels per inch is 8 points.
    int height() const;
    void setHeight(int height);

    bool operator==(const TFont& other) const
    {
        return QFont::operator==(other) && color_ == other.color_;
    }

private:
    QColor color_ = Qt::black;
};

} // namespace kx
