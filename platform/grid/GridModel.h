#pragma once

#include <QAbstractTableModel>

namespace kx {
class TDBGridEh;
}

namespace kx::grid_detail {

// The grid's model: one row per record of the dataset, one column per grid column. Values are
// read only for the cells asked for, with the row as the dataset's active record.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(TDBGridEh* grid);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Rows as the dataset has them now (the model's count follows at the next reset).
    int liveRowCount() const;
    void reset();

private:
    TDBGridEh* grid_;
    int rows_ = 0;
    int cols_ = 0;
};

} // namespace kx::grid_detail
