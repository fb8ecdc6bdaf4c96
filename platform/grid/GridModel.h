#pragma once

#include "platform/grid/GridCell.h"

#include <QAbstractTableModel>

#include <functional>

#include "kxplatform_export.h"

namespace kx::grid_detail {

class GridCellSource;

// The grid's model: one row per record of the dataset, one column per grid column. Cells are
// answered as roles from the columns and the cell-parameter handlers, and only for the cells
// asked for. Display, alignment, background, foreground, font, tool tip and (check-box
// columns) check state are the standard roles; CellRole carries the whole GridCell, DrawStateRole the draw
// state as an int.
class KXPLATFORM_EXPORT GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        CellRole = Qt::UserRole + 1,
        DrawStateRole,
    };

    GridModel(GridCellSource& source, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Rows as the dataset has them now (the model's count follows at the next reset).
    int liveRowCount() const;
    // Takes over the dataset's record count and the columns.
    void reset();
    // Every cell may show something else (another record is current, the data was re-sorted).
    void cellsChanged();
    // One column's settings changed.
    void columnChanged(int column);

    // Everything the cell shows; a blank cell when its row is no record now.
    GridCell cell(const QModelIndex& index) const;
    // Runs fn with the row (0-based) as the dataset's active record, the cursor left where it
    // is. False, fn not run, when the row is no record now. The only place the grid makes a
    // row active.
    bool atRecord(int row, const std::function<void()>& fn) const;

private:
    GridCellSource& source_;
    int rows_ = 0;
    int cols_ = 0;
};

} // namespace kx::grid_detail
