#include "platform/grid/GridModel.h"

#include "platform/data/TDataSet.h"
#include "platform/grid/TDBGridEh.h"

namespace kx::grid_detail {

GridModel::GridModel(TDBGridEh* grid) : QAbstractTableModel(grid), grid_(grid) {}

int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : cols_;
}

int GridModel::liveRowCount() const
{
    const TDataSet* ds = grid_->dataSet();
    return ds && ds->active() ? std::max(0, ds->recordCount()) : 0;
}

void GridModel::reset()
{
    beginResetModel();
    rows_ = liveRowCount();
    cols_ = grid_->columns()->count();
    endResetModel();
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= grid_->columns()->count())
        return {};
    const TColumnEh* column = grid_->columns()->items(index.column());
    switch (role) {
    case Qt::DisplayRole:
        try {
            return column->displayText(index.row() + 1);
        } catch (const std::exception&) {
            return {};
        }
    case Qt::TextAlignmentRole:
        switch (column->alignment()) {
        case TAlignment::taRightJustify: return int(Qt::AlignRight | Qt::AlignVCenter);
        case TAlignment::taCenter: return int(Qt::AlignCenter);
        case TAlignment::taLeftJustify: break;
        }
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < grid_->columns()->count())
        return grid_->columns()->items(section)->title().caption();
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace kx::grid_detail
