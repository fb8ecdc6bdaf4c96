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

    // Tool tips: a figure shown as "###" has its full text as tip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    // One data cell inside rect (its lines excluded).
    void paintCell(QPainter& painter, const QRect& rect, const QModelIndex& index) const;
    void paintContents(TGridCanvas& canvas, const QRect& rect, const GridCell& cell) const;
    // The cell inside its 3-D frame (when the grid draws one), and its text's rectangle.
    QRect contentRect(const QRect& rect) const;
    QRect textRect(const QRect& rect) const;

    TDBGridEh* grid_;
};

} // namespace kx::grid_detail
