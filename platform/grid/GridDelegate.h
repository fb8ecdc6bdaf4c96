#pragma once

#include <QStyledItemDelegate>

namespace kx {
class TDBGridEh;
}

namespace kx::grid_detail {

// Paints data cells through the grid (cell parameters, own drawing, OnDrawColumnCell). A
// failure while a cell is painted leaves that cell blank; painting goes on with the others.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(TDBGridEh* grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TDBGridEh* grid_;
};

} // namespace kx::grid_detail
