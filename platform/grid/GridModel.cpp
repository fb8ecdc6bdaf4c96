/*
 * Presents the dataset's records and the grid's columns as a flat table, where row r stands for
 * record r + 1. A request for a cell's content goes from data to cell, which uses atRecord to make
 * the row's record active while the grid and the column work out text and style. The row and
 * column counts are a snapshot taken by reset, so they can differ from the dataset and columns
 * until the next reset; the live counts are therefore checked again on access.
 */
#include "platform/grid/GridModel.h"

#include "platform/data/TDataSet.h"
#include "platform/grid/GridCellSource.h"
#include "platform/grid/TColumnEh.h"
#include "platform/grid/TDBGridColumnsEh.h"

#include <QBrush>

namespace kx::grid_detail {

namespace {
Qt::Alignment alignmentOf(TDrawTextFlags flags)
{
    // Centre wins if both horizontal flags are set. A word-wrapped column carries no dtVCenter, so
    // its text is aligned to the top.
    Qt::Alignment a = (flags & dtCenter)  ? Qt::AlignHCenter
                      : (flags & dtRight) ? Qt::AlignRight
                                          : Qt::AlignLeft;
    return a | ((flags & dtVCenter) ? Qt::AlignVCenter : Qt::AlignTop);
}

Qt::CheckState checkStateOf(TCheckBoxState state)
{
    switch (state) {
    case TCheckBoxState::cbChecked: return Qt::Checked;
    case TCheckBoxState::cbGrayed: return Qt::PartiallyChecked;
    case TCheckBoxState::cbUnchecked: break;
    }
    return Qt::Unchecked;
}
} // namespace

GridModel::GridModel(GridCellSource& source, QObject* parent)
    : QAbstractTableModel(parent), source_(source)
{
}

// A table's cells have no children, so a valid parent has no rows.
int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : cols_;
}

int GridModel::liveRowCount() const
{
    const TDataSet* ds = source_.cellDataSet();
    return ds && ds->active() ? std::max(0, ds->recordCount()) : 0;
}

void GridModel::reset()
{
    // The counts may change only between these two calls, which tell attached views to drop what
    // they hold about the old rows and columns.
    beginResetModel();
    rows_ = liveRowCount();
    const TDBGridColumnsEh* columns = source_.cellColumns();
    cols_ = columns ? columns->count() : 0;
    endResetModel();
}

void GridModel::cellsChanged()
{
    // An empty table has no first or last cell to name in the signal.
    if (rows_ > 0 && cols_ > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1));
}

void GridModel::columnChanged(int column)
{
    // Tested against the snapshot: a column added since then becomes known through reset, not
    // here.
    if (column < 0 || column >= cols_)
        return;
    if (rows_ > 0)
        emit dataChanged(index(0, column), index(rows_ - 1, column));
    // Sent even without rows, since the title shows on an empty dataset too.
    emit headerDataChanged(Qt::Horizontal, column, column);
}

bool GridModel::atRecord(int row, const std::function<void()>& fn) const
{
    const TDataSet* ds = source_.cellDataSet();
    const int recNo = row + 1;
    // While the controls are held back the model may have more rows than the dataset.
    if (!ds || !ds->active() || recNo < 1 || recNo > ds->recordCount())
        return false;
    // The scope lasts until fn returns or throws, so fn must do all its reading of the record
    // before it ends.
    TDataSet::ActiveRecordScope scope(ds, recNo);
    fn();
    return true;
}

GridCell GridModel::cell(const QModelIndex& index) const
{
    GridCell cell;
    const TDBGridColumnsEh* columns = source_.cellColumns();
    // Checks the live column count, because a column may have gone since the last reset.
    if (!index.isValid() || !columns || index.column() >= columns->count())
        return cell;
    TColumnEh* column = columns->items(index.column());
    atRecord(index.row(), [&] {
        const int recNo = index.row() + 1;
        // The draw state comes first because styleCell chooses colours by it.
        cell.drawState = source_.drawStateOf(recNo, index.column());
        TColCellParamsEh params;
        // The order gives the column's handler the last word: the grid sets font and background,
        // then getColCellParams adds text and check state and lets the handler change any of them.
        // The results are copied after both.
        source_.styleCell(column, cell.drawState, params.font, params.background);
        column->getColCellParams(false, params);
        cell.text = params.text;
        cell.hint = params.hint;
        cell.textFlags = column->cellTextFlags();
        cell.background = params.background;
        cell.font = params.font;
        cell.checkbox = column->getColumnType() == TColumnEhType::ctCheckboxes;
        cell.figure = column->showsFigure();
        cell.checkState = params.checkboxState;
        // Set only in here, so a row that atRecord refuses keeps the default false and is painted
        // blank.
        cell.record = true;
    });
    return cell;
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= cols_ || index.row() >= rows_)
        return {};
    // Alignment depends on the column alone and is answered without touching a record. Roles not
    // listed return at once, which spares running the handlers for them.
    switch (role) {
    case Qt::TextAlignmentRole: {
        const TDBGridColumnsEh* columns = source_.cellColumns();
        if (!columns || index.column() >= columns->count())
            return {};
        return QVariant::fromValue(alignmentOf(columns->items(index.column())->cellTextFlags()));
    }
    case CellRole:
    case DrawStateRole:
    case Qt::DisplayRole:
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case Qt::FontRole:
    case Qt::ToolTipRole:
    case Qt::CheckStateRole: break;
    default: return {};
    }
    GridCell c;
    try {
        // Builds the whole cell whichever role is asked, handlers included, so a handler can run
        // several times for one cell.
        c = cell(index);
    } catch (const std::exception&) {
        // A cell that cannot be read shows blank; the others go on.
        c = GridCell();
    }
    switch (role) {
    case CellRole: return QVariant::fromValue(c);
    case DrawStateRole: return c.drawState.toInt();
    case Qt::DisplayRole: return c.text;
    case Qt::BackgroundRole: return QBrush(c.background);
    case Qt::ForegroundRole: return QBrush(c.font.color());
    case Qt::FontRole: return QFont(c.font);
    // An empty hint is answered as no value rather than as an empty string.
    case Qt::ToolTipRole: return c.hint.isEmpty() ? QVariant() : QVariant(c.hint);
    default: // Qt::CheckStateRole
        return c.checkbox ? QVariant::fromValue(checkStateOf(c.checkState)) : QVariant();
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const TDBGridColumnsEh* columns = source_.cellColumns();
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < cols_ && columns && section < columns->count())
        return columns->items(section)->title().caption();
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    // Neither editable nor user-checkable: views cannot change a value or toggle a check box
    // through the model.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace kx::grid_detail
