/*
 * Paints the grid's fixed cells: the title row and the indicator column. Both headers draw the
 * face with paintFixedCell and put their own content on top, reading captions, options and the
 * current record from the grid at each paint, so a repaint is enough to show a change. The pressed
 * title is remembered from mouse press to release.
 */
#include "platform/grid/GridHeaders.h"

#include "platform/data/TDataSet.h"
#include "platform/grid/TDBGridEh.h"
#include "platform/grid/TGridCanvas.h"

#include <QMouseEvent>
#include <QPainter>

namespace kx::grid_detail {

namespace {
const QColor kFace(0xF0, 0xF0, 0xF0);
const QColor kShadow(0xA0, 0xA0, 0xA0);
const QColor kDarkShadow(0x69, 0x69, 0x69);
} // namespace

void paintFixedCell(QPainter& p, const QRect& r, bool raised, bool pressed)
{
    // A flat cell ignores pressed and gets only a bottom and a right line. A raised one swaps its
    // light and dark edges when pressed.
    p.fillRect(r, kFace);
    const QRect o = r.adjusted(0, 0, -1, -1);
    if (!raised) {
        p.setPen(kShadow);
        p.drawLine(o.bottomLeft(), o.bottomRight());
        p.drawLine(o.topRight(), o.bottomRight());
        return;
    }
    p.setPen(pressed ? kDarkShadow : QColor(Qt::white));
    p.drawLine(o.topLeft(), o.topRight());
    p.drawLine(o.topLeft(), o.bottomLeft());
    p.setPen(pressed ? QColor(Qt::white) : kDarkShadow);
    p.drawLine(o.bottomLeft(), o.bottomRight());
    p.drawLine(o.topRight(), o.bottomRight());
}

// ---- title row ----------------------------------------------------------------------------

GridTitleHeader::GridTitleHeader(TDBGridEh* grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid)
{
    setSectionsClickable(true);
    setHighlightSections(false);
}

QSize GridTitleHeader::sizeHint() const
{
    const QFontMetrics fm(grid_->titleFont());
    return {length(), fm.height() + 6};
}

void GridTitleHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // The model holds its column count until its next reset, so a section can be painted after its
    // column has gone.
    if (logicalIndex < 0 || logicalIndex >= grid_->columns()->count())
        return;
    const TColumnEh* column = grid_->columns()->items(logicalIndex);
    const bool raised = (grid_->optionsEh() & dghFixed3D) && !grid_->flat();
    // pressed_ is set for a press on any title; only titles that act as buttons show it.
    const bool pressed = pressed_ == logicalIndex && column->title().titleButton();
    // Pen and brush change below; without this save and the restore at the end they would carry
    // over to whatever is painted next.
    painter->save();
    paintFixedCell(*painter, rect, raised, pressed);

    QRect text = rect.adjusted(2, 1, -2, -1);
    const TSortMarkerEh marker = column->title().sortMarker();
    if (marker != TSortMarkerEh::smNoneEh) {
        // The marker sits 3 pixels in from the right edge and the text ends before it. In a
        // section from 0 to 99, mx is 89, the triangle spans 89 to 96 and the text stops at 87.
        const int mw = 7;
        const int mx = rect.right() - 3 - mw;
        const int my = rect.center().y();
        QPolygon tri;
        if (marker == TSortMarkerEh::smUpEh)
            tri << QPoint(mx, my + 2) << QPoint(mx + mw, my + 2) << QPoint(mx + mw / 2, my - 2);
        else
            tri << QPoint(mx, my - 2) << QPoint(mx + mw, my - 2) << QPoint(mx + mw / 2, my + 2);
        painter->setPen(kDarkShadow);
        painter->setBrush(kDarkShadow);
        painter->drawPolygon(tri);
        text.setRight(mx - 2);
    }
    if (pressed)
        text.translate(1, 1);

    TGridCanvas canvas(*painter);
    canvas.setFont(grid_->titleFont());
    TDrawTextFlags flags = dtVCenter | dtSingleLine | dtNoPrefix;
    switch (column->title().alignment()) {
    case TAlignment::taCenter: flags |= dtCenter; break;
    case TAlignment::taRightJustify: flags |= dtRight; break;
    case TAlignment::taLeftJustify: break;
    }
    canvas.drawText(text, column->title().caption(), flags);
    painter->restore();
}

void GridTitleHeader::mousePressEvent(QMouseEvent* event)
{
    // Set before the base class runs, so a slot on sectionPressed already finds it in
    // pressedSection(). A press beside the sections gives -1.
    if (event->button() == Qt::LeftButton)
        pressed_ = logicalIndexAt(event->position().toPoint());
    QHeaderView::mousePressEvent(event);
    viewport()->update();
}

void GridTitleHeader::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class emits sectionClicked from here, so pressed_ is cleared only afterwards and
    // slots can still read it.
    QHeaderView::mouseReleaseEvent(event);
    pressed_ = -1;
    viewport()->update();
}

// ---- indicator column ---------------------------------------------------------------------

GridIndicatorHeader::GridIndicatorHeader(TDBGridEh* grid)
    : QHeaderView(Qt::Vertical, grid), grid_(grid)
{
    setSectionsClickable(false);
    setHighlightSections(false);
}

QSize GridIndicatorHeader::sizeHint() const { return {Width, length()}; }

void GridIndicatorHeader::paintSection(QPainter* painter, const QRect& rect,
                                       int logicalIndex) const
{
    painter->save();
    paintFixedCell(*painter, rect, (grid_->optionsEh() & dghFixed3D) && !grid_->flat(), false);
    const TDataSet* ds = grid_->dataSet();
    // Record numbers start at 1 and sections at 0: record 5 is marked on section 4.
    if (ds && ds->active() && ds->recNo() == logicalIndex + 1) {
        const QPoint c = rect.center();
        QPolygon tri;
        tri << QPoint(c.x() - 2, c.y() - 4) << QPoint(c.x() + 2, c.y())
            << QPoint(c.x() - 2, c.y() + 4);
        painter->setPen(Qt::black);
        painter->setBrush(Qt::black);
        painter->drawPolygon(tri);
    }
    painter->restore();
}

} // namespace kx::grid_detail
