#include "platform/grid/GridDelegate.h"

#include "platform/grid/TDBGridEh.h"

#include <QPainter>

namespace kx::grid_detail {

GridDelegate::GridDelegate(TDBGridEh* grid) : QStyledItemDelegate(grid), grid_(grid) {}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    painter->save();
    try {
        grid_->paintDataCell(*painter, option.rect, index.row() + 1, index.column());
    } catch (const std::exception&) {
        painter->fillRect(option.rect, Qt::white);
    }
    painter->restore();
}

QSize GridDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const int width = index.column() < grid_->columns()->count()
                          ? grid_->columns()->items(index.column())->width()
                          : 64;
    return {width, grid_->dataRowHeight()};
}

} // namespace kx::grid_detail
