#pragma once

#include <QHeaderView>

namespace kx {
class TDBGridEh;
}

namespace kx::grid_detail {

// The title row: captions in the title font and alignment, sort markers, a pressed look for
// titles that act as buttons, raised or flat as the grid is set.
class GridTitleHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit GridTitleHeader(TDBGridEh* grid);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TDBGridEh* grid_;
    int pressed_ = -1;
};

// The indicator column: a triangle on the dataset's current record.
class GridIndicatorHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit GridIndicatorHeader(TDBGridEh* grid);
    QSize sizeHint() const override;
    static constexpr int Width = 12;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    TDBGridEh* grid_;
};

// Draws a fixed cell's face: raised (three-dimensional) or flat, pressed or not.
void paintFixedCell(QPainter& painter, const QRect& rect, bool raised, bool pressed);

} // namespace kx::grid_detail
