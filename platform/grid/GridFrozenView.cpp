/*
 * Lays a second table over the grid that shares its model, selection and delegate, so the same
 * cells are drawn by the same code in both. Vertical scrolling is linked by signals, but widths,
 * hidden columns and row height are copies that hold until the next syncFromGrid. frozenWidth then
 * adds up those copies.
 */
#include "platform/grid/GridFrozenView.h"

#include "platform/grid/GridHeaders.h"
#include "platform/grid/TDBGridEh.h"

#include <QScrollBar>

namespace kx::grid_detail {

GridFrozenView::GridFrozenView(TDBGridEh* grid)
    : QTableView(grid), grid_(grid), header_(new GridTitleHeader(grid))
{
    setHorizontalHeader(header_);
    setModel(grid->model());
    setSelectionModel(grid->selectionModel());
    setItemDelegate(grid->itemDelegate());
    setShowGrid(false); // the shared delegate draws the lines
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    setSelectionMode(QAbstractItemView::NoSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows); // a title press selects no column
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setCornerButtonEnabled(false);
    header_->setSectionResizeMode(QHeaderView::Fixed);
    // A higher minimum would widen narrow columns here and put them out of line with the grid's.
    header_->setMinimumSectionSize(0);

    // The two bars drive each other. This does not loop, because a scroll bar emits valueChanged
    // only when its value really changes.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, grid->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(),
            &QScrollBar::setValue);
}

void GridFrozenView::syncFromGrid(int count)
{
    const QHeaderView* gridHeader = grid_->horizontalHeader();
    verticalHeader()->setDefaultSectionSize(grid_->verticalHeader()->defaultSectionSize());
    header_->setVisible(gridHeader->isVisible());
    // Counts shown columns, so one hidden in the grid uses up no place: with count 2 and column 0
    // hidden, columns 1 and 2 stay and the others are hidden.
    int kept = 0;
    for (int i = 0; i < model()->columnCount(); ++i) {
        const bool shown = !grid_->isColumnHidden(i) && kept < count;
        if (shown) {
            ++kept;
            header_->resizeSection(i, gridHeader->sectionSize(i));
        }
        setColumnHidden(i, !shown);
    }
    verticalScrollBar()->setValue(grid_->verticalScrollBar()->value());
    viewport()->update();
    header_->viewport()->update();
}

int GridFrozenView::frozenWidth() const
{
    int width = 0;
    for (int i = 0; i < model()->columnCount(); ++i)
        if (!isColumnHidden(i))
            width += header_->sectionSize(i);
    return width;
}

} // namespace kx::grid_detail
