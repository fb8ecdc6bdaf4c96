#pragma once

#include <QTableView>

namespace kx {
class TDBGridEh;
}

namespace kx::grid_detail {

class GridTitleHeader;

// The frozen columns: a view over the grid's model, selection and delegate laid over the
// grid's left part, showing only the first frozen columns. It scrolls vertically with the
// grid and never horizontally; its input is handled by the grid.
class GridFrozenView : public QTableView {
    Q_OBJECT
public:
    explicit GridFrozenView(TDBGridEh* grid);

    GridTitleHeader* titleHeader() const { return header_; }
    // Takes over the grid's columns, widths, lines and row height; count = columns kept.
    void syncFromGrid(int count);
    // Width of the frozen columns, their lines included.
    int frozenWidth() const;

private:
    TDBGridEh* grid_;
    GridTitleHeader* header_;
};

} // namespace kx::grid_detail
