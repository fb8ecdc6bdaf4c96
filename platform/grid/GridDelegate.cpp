/*
 * Draws the grid's data cells and answers their tool tips. Painting cuts the line pixels off the
 * item's rectangle, fetches one GridCell through CellRole, draws it, and then passes the same
 * canvas to the grid's drawColumnCell. The tool tip measures text in the same rectangle as the
 * painting does, so both agree on whether a figure fits.
 */
#include "platform/grid/GridDelegate.h"

#include "platform/grid/GridHeaders.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/PaintButtonControlEh.h"
#include "platform/grid/TDBGridEh.h"

#include <QApplication>
#include <QPainter>
#include <QHelpEvent>
#include <QStyle>
#include <QStringList>
#include <QToolTip>

namespace kx::grid_detail {

GridDelegate::GridDelegate(TDBGridEh* grid) : QStyledItemDelegate(grid), grid_(grid) {}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    // The lines take the right and bottom edge of the item: a 64 x 20 item with 1 px lines leaves
    // a 63 x 19 cell.
    const int colLine = grid_->colLineWidth(), rowLine = grid_->rowLineWidth();
    paintCell(*painter, option.rect.adjusted(0, 0, -colLine, -rowLine), index);
    if (colLine || rowLine) {
        const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        // The style hint is an int holding an RGB value, hence the cast before it becomes a
        // colour.
        const QColor lineColor = static_cast<QRgb>(
            style->styleHint(QStyle::SH_Table_GridLineColor, &option, option.widget));
        painter->save();
        painter->setPen(lineColor);
        const QRect r = option.rect;
        if (colLine)
            painter->drawLine(r.right(), r.top(), r.right(), r.bottom());
        if (rowLine)
            painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        painter->restore();
    }
}

void GridDelegate::paintCell(QPainter& painter, const QRect& rect, const QModelIndex& index) const
{
    painter.save();
    try {
        // One CellRole request brings everything needed; asking role by role would run the
        // cell-parameter handlers again for each role.
        const GridCell cell = index.data(GridModel::CellRole).value<GridCell>();
        if (!cell.record) {
            painter.fillRect(rect, Qt::white);
        } else {
            TGridCanvas canvas(painter);
            // The contents go first, so that whatever drawColumnCell draws lies on top and starts
            // with the cell's brush and font set.
            paintContents(canvas, rect, cell);
            grid_->drawColumnCell(canvas, rect, index, cell);
        }
    } catch (const std::exception&) {
        // Covers whatever was drawn before the failure; the restore below still runs, so the next
        // cell gets the painter unchanged.
        painter.fillRect(rect, Qt::white);
    }
    painter.restore();
}

QRect GridDelegate::contentRect(const QRect& rect) const
{
    return (grid_->optionsEh() & dghData3D) ? rect.adjusted(1, 1, -1, -1) : rect;
}

QRect GridDelegate::textRect(const QRect& rect) const
{
    // A flat 63 x 19 cell leaves 59 x 17 for text; with dghData3D the frame takes another pixel
    // per side, leaving 57 x 15.
    return contentRect(rect).adjusted(2, 1, -2, -1);
}

bool GridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                             const QModelIndex& index)
{
    if (event && event->type() == QEvent::ToolTip) {
        // A figure drawn as "###" shows itself in full in its tool tip, above the cell's own
        // tool tip.
        const GridCell cell = index.data(GridModel::CellRole).value<GridCell>();
        const QRect cellRect = option.rect.adjusted(0, 0, -grid_->colLineWidth(), -grid_->rowLineWidth());
        QStringList lines;
        if (cell.record && cell.figure && figureThatFits(cell.text, cell.font, textRect(cellRect).width()) != cell.text)
            lines << cell.text;
        if (cell.record && !cell.hint.isEmpty())
            lines << cell.hint;
        if (!lines.isEmpty()) {
            QToolTip::showText(event->globalPos(), lines.join(u'\n'), view->viewport(), option.rect);
            return true;
        }
        // Removes a tip still showing from another cell; returning true keeps the base class from
        // handling the event as well.
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void GridDelegate::paintContents(TGridCanvas& canvas, const QRect& rect, const GridCell& cell) const
{
    const QRect r = contentRect(rect);
    if (grid_->optionsEh() & dghData3D) {
        QRect frame = rect;
        // The frame covers the full rectangle and must come before the fill, which leaves just its
        // outer pixel visible.
        paintFixedCell(canvas.painter(), frame, true, false);
    }
    canvas.setBrushColor(cell.background);
    canvas.setFont(cell.font);
    canvas.fillRect(r);
    if (cell.checkbox) {
        // The box is at most 13 px a side and centred: in a flat 63 x 19 cell it starts 25 px from
        // the left and 3 px from the top.
        const int bw = std::min(13, r.width()), bh = std::min(13, r.height());
        const QRect box(r.left() + (r.width() - bw) / 2, r.top() + (r.height() - bh) / 2, bw, bh);
        PaintButtonControlEh(canvas, box, cell.background, TDrawButtonControlStyleEh::bcsCheckboxEh,
                             false, grid_->flat(), true, true, cell.checkState);
    } else {
        const QRect tr = textRect(rect);
        canvas.drawText(tr, cell.figure ? figureThatFits(cell.text, cell.font, tr.width()) : cell.text, cell.textFlags);
    }
}

QSize GridDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const int width = index.column() < grid_->columns()->count()
                          ? grid_->columns()->items(index.column())->width()
                          : 64;
    return {width, grid_->dataRowHeight()};
}

} // namespace kx::grid_detail
