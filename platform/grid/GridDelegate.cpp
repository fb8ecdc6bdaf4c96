#include "platform/grid/GridDelegate.h"

#include "platform/grid/TDBGridEh.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace kx::grid_detail {

GridDelegate::GridDelegate(TDBGridEh* grid) : QStyledItemDelegate(grid), grid_(grid) {}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    const int colLine = grid_->colLineWidth(), rowLine = grid_->rowLineWidth();
    const QRect cell = option.rect.adjusted(0, 0, -colLine, -rowLine);
    painter->save();
    try {
        grid_->paintDataCell(*painter, cell, index.row() + 1, index.column());
    } catch (const std::exception&) {
        painter->fillRect(cell, Qt::white);
    }
    painter->restore();
    if (colLine || rowLine) {
        const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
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

QSize GridDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const int width = index.column() < grid_->columns()->count()
                          ? grid_->columns()->items(index.column())->width()
                          : 64;
    return {width, grid_->dataRowHeight()};
}

} // namespace kx::grid_detail
