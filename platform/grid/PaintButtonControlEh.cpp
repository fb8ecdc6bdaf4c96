/*
 * Draws check boxes, either straight onto the canvas or, with the cache on, as a pixmap painted
 * once for each combination of size, colour and state and then copied. Both ways go through
 * paintBox. The cache is one for the whole process and keeps its boxes until it is switched off.
 * It has no lock and holds QPixmaps, so calls belong on the GUI thread.
 */
#include "platform/grid/PaintButtonControlEh.h"

#include "platform/grid/TGridCanvas.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace kx {

namespace {

bool g_cacheOn = true;

// Whatever changes the picture has to be a field here, or a box painted for one state would be
// shown for another. A field left out of qHash would only cost collisions, as equality still
// compares it.
struct BoxKey {
    int w, h;
    QRgb background;
    bool down, flat, active, enabled;
    TCheckBoxState state;
    bool operator==(const BoxKey&) const = default;
};

size_t qHash(const BoxKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.w, k.h, k.background, k.down, k.flat, k.active, k.enabled,
                      static_cast<int>(k.state));
}

QHash<BoxKey, QPixmap>& cache()
{
    static QHash<BoxKey, QPixmap> boxes;
    return boxes;
}

const QColor kShadow(0xA0, 0xA0, 0xA0);
const QColor kDarkShadow(0x69, 0x69, 0x69);
const QColor kLight(0xE3, 0xE3, 0xE3);
const QColor kHighlight(0xFF, 0xFF, 0xFF);
const QColor kFace(0xF0, 0xF0, 0xF0);

void paintBox(QPainter& p, const QRect& r, QColor background, bool down, bool flat,
              bool enabled, TCheckBoxState state)
{
    // Covers the whole rectangle first, which a new pixmap needs because its pixels start
    // undefined. The pen is left changed, so a caller with a shared painter must save and restore
    // it.
    p.fillRect(r, background);
    QRect face = r;
    if (flat) {
        p.setPen(enabled ? kDarkShadow : kShadow);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        face = r.adjusted(1, 1, -1, -1);
    } else {
        // Sunken two-pixel frame: shadow and dark shadow top-left, highlight and light
        // bottom-right.
        const QRect o = r.adjusted(0, 0, -1, -1);
        p.setPen(kShadow);
        p.drawLine(o.topLeft(), o.topRight());
        p.drawLine(o.topLeft(), o.bottomLeft());
        p.setPen(kHighlight);
        p.drawLine(o.bottomLeft(), o.bottomRight());
        p.drawLine(o.topRight(), o.bottomRight());
        const QRect i = o.adjusted(1, 1, -1, -1);
        p.setPen(kDarkShadow);
        p.drawLine(i.topLeft(), i.topRight());
        p.drawLine(i.topLeft(), i.bottomLeft());
        p.setPen(kLight);
        p.drawLine(i.bottomLeft(), i.bottomRight());
        p.drawLine(i.topRight(), i.bottomRight());
        face = r.adjusted(2, 2, -2, -2);
    }
    // The frame can use up the whole box: a flat one of 2 pixels or a three-dimensional one of 4
    // has no face left.
    if (face.isEmpty())
        return;
    // A pressed box gets the grey face of a disabled one, but its mark stays black while it is
    // enabled.
    p.fillRect(face, enabled && !down ? QColor(Qt::white) : kFace);
    if (state == TCheckBoxState::cbUnchecked)
        return;
    QColor mark = enabled ? QColor(Qt::black) : kShadow;
    if (state == TCheckBoxState::cbGrayed)
        mark = kShadow;
    // A tick scaled to the face: down-stroke from the left third, up-stroke to the right.
    const qreal w = face.width(), h = face.height();
    // For a flat 12 by 12 box the face starts at 1,1 and is 10 wide, so the tick runs from (2.8,
    // 6) down to (5.2, 8.5) and up to (9.5, 3.2), with a pen about 1.7 wide.
    const QPointF a(face.left() + w * 0.18, face.top() + h * 0.50);
    const QPointF b(face.left() + w * 0.42, face.top() + h * 0.75);
    const QPointF c(face.left() + w * 0.85, face.top() + h * 0.22);
    QPen pen(mark);
    pen.setWidthF(std::max<qreal>(1.0, w / 6.0));
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // Keeps the ends of a thick pen off the frame; the restore below lifts the clip again.
    p.setClipRect(face);
    p.setPen(pen);
    p.drawLine(a, b);
    p.drawLine(b, c);
    p.restore();
}

} // namespace

void PaintButtonControlEh(TGridCanvas& canvas, const QRect& rect, QColor background,
                          TDrawButtonControlStyleEh /*style*/, bool downButton, bool flat,
                          bool active, bool enabled, TCheckBoxState state)
{
    if (rect.isEmpty())
        return;
    QPainter& p = canvas.painter();
    if (!g_cacheOn) {
        p.save();
        paintBox(p, rect, background, downButton, flat, enabled, state);
        p.restore();
        return;
    }
    // The position is not part of the key: boxes are painted at the origin and copied to where
    // they are needed.
    const BoxKey key {rect.width(), rect.height(), background.rgba(), downButton, flat, active,
                      enabled, state};
    auto it = cache().find(key);
    if (it == cache().end()) {
        QPixmap pm(rect.size());
        QPainter pp(&pm);
        paintBox(pp, QRect(QPoint(0, 0), rect.size()), background, downButton, flat, enabled,
                 state);
        // The painter has to let go of the pixmap before it is copied into the cache.
        pp.end();
        it = cache().insert(key, pm);
    }
    p.drawPixmap(rect.topLeft(), *it);
}

bool buttonsBitmapCache() { return g_cacheOn; }

void setButtonsBitmapCache(bool on)
{
    g_cacheOn = on;
    if (!on)
        cache().clear();
}

} // namespace kx
