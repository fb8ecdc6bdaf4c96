#pragma once

#include <QStyledItemDelegate>

namespace kx {
class TDBGridEh;
class TGridCanvas;
} // namespace kx

namespace kx::grid_detail {

struct GridCell;

// Paints data cells from the model's roles: background, text or check box, the grid lines;
// then hands the cell to the grid's OnDrawColumnCell with the canvas set up from the same
// roles. A failure while a cell is painted leaves that cell blank; painting goes on with the
// others.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(TDBGridEh* grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // One data cell inside rect (its lines excluded).
    void paintCell(QPainter& painter, const QRect& rect, const QModelIndex& index) const;

private:
    void paintContents(TGridCanvas& canvas, const QRect& rect, const GridCell& cell) const;

    TDBGridEh* grid_;
};

} // namespace kx::grid_detail
