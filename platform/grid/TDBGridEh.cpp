/*
 * Ties a Qt table view to a dataset so that one record is one row and the dataset's current record
 * is the grid's current row. Dataset signals lead either to a full rebuild of model and column
 * geometry or to a repaint followed by a move of the current index; moves made in the view travel
 * the other way through currentChanged. The flag syncing_ keeps these two directions from
 * answering each other, and applying_ does the same between column widths and header sections.
 * Frozen columns are a second view laid over the left edge, whose mouse input is routed back here
 * by an event filter.
 */
#include "platform/grid/TDBGridEh.h"

#include "platform/data/TDataSet.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/grid/GridDelegate.h"
#include "platform/grid/GridFigureWidths.h"
#include "platform/grid/GridFrozenView.h"
#include "platform/grid/GridHeaders.h"
#include "platform/grid/GridModel.h"
#include "platform/components/TImageList.h"
#include "platform/components/TPopupMenu.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

namespace kx {

using grid_detail::GridDelegate;
using grid_detail::GridFrozenView;
using grid_detail::GridIndicatorHeader;
using grid_detail::GridModel;
using grid_detail::GridTitleHeader;

namespace {
// Backgrounds that styleCell gives selected cells: this one when the cell has the focus and
// dghHighlightFocus is set, the next one for other selected cells.
const QColor kFocusedBack(0x00, 0x78, 0xD7);
const QColor kSelectedBack(0xCC, 0xE8, 0xFF);

// Restores a flag however the block ends.
class FlagScope {
public:
    // The old value is kept rather than assumed false, so a scope opened inside another on the
    // same flag leaves it true until the outer one ends.
    explicit FlagScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = saved_; }

private:
    // Held by reference, so the flag must outlive the scope.
    bool& flag_;
    bool saved_;
};
} // namespace

// Installs the headers, model and delegate first, then configures them, and calls applyOptions
// last because that turns the default flags into header visibility, section sizes and tab handling
// on objects that must already be in place.
TDBGridEh::TDBGridEh(QWidget* parent)
    : QTableView(parent),
      columns_(new TDBGridColumnsEh(this)),
      model_(new GridModel(*this, this)),
      delegate_(new GridDelegate(this)),
      titleHeader_(new GridTitleHeader(this)),
      indicator_(new GridIndicatorHeader(this)),
      options_(dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs
               | dgConfirmDelete | dgCancelOnExit),
      optionsEh_(dghFixed3D | dghHighlightFocus | dghClearSelection)
{
    setHorizontalHeader(titleHeader_);
    setVerticalHeader(indicator_);
    setModel(model_);
    setItemDelegate(delegate_);
    // The view's own grid cannot show one kind of line without the other; the delegate draws them.
    setShowGrid(false);
    // The highlight comes from the dataset's record and selectedIndex_ (see drawStateOf), not from
    // Qt's selection, which is why current-index moves in this class pass NoUpdate.
    setSelectionMode(QAbstractItemView::NoSelection);
    // Pressing a title would otherwise make the view select that column, moving the current
    // index to the top row; rows are what the grid selects, and only through its dataset.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    // Uniform rows: the row height is fixed, never measured from the contents.
    indicator_->setSectionResizeMode(QHeaderView::Fixed);
    // Qt's default minimum follows the style and may exceed a very low row; setDataRowHeight
    // accepts heights down to 1.
    indicator_->setMinimumSectionSize(1);
    indicator_->setDefaultSectionSize(dataRowHeight_ + rowLineWidth());
    // Lets a section be as narrow as its column's width says, even 0.
    titleHeader_->setMinimumSectionSize(0);
    titleHeader_->setDefaultSectionSize(64);
    titleHeader_->setStretchLastSection(false);

    titleFont_ = TFont(font());
    footerFont_ = TFont(font());

    // A change to the set or order of columns rebuilds everything, while a change inside one
    // column updates just its own section.
    connect(columns_, &TDBGridColumnsEh::structureChanged, this, &TDBGridEh::rebuildColumns);
    connect(columns_, &TDBGridColumnsEh::columnChanged, this,
            [this](TColumnEh* c) { applyColumn(columns_->indexOf(c)); });
    connect(titleHeader_, &QHeaderView::sectionClicked, this, &TDBGridEh::titleClicked);
    connect(titleHeader_, &QHeaderView::sectionResized, this, &TDBGridEh::sectionResized);
    // Presses on a header reach the header's viewport, not the grid, so eventFilter picks them up
    // there to report them as the grid's own mouse events.
    titleHeader_->viewport()->installEventFilter(this);
    indicator_->viewport()->installEventFilter(this);
    applyOptions();
}

// The disconnect must precede the delete: otherwise signals sent while the columns go would run
// rebuildColumns on a grid being torn down. The null afterwards is what the methods testing
// columns_ look for.
TDBGridEh::~TDBGridEh()
{
    // Columns go first, while the model and the headers still exist.
    disconnect(columns_, nullptr, this, nullptr);
    delete columns_;
    columns_ = nullptr;
}

// ---- data binding -------------------------------------------------------------------------

TDataSet* TDBGridEh::dataSet() const { return dataSource_ ? dataSource_->dataSet() : nullptr; }

void TDBGridEh::setDataSource(TDataSource* source)
{
    if (source == dataSource_)
        return;
    // Drops the old source's connections to this grid, so that its later signals cannot rebuild a
    // grid that shows something else.
    if (dataSource_)
        disconnect(dataSource_, nullptr, this, nullptr);
    dataSource_ = source;
    if (source) {
        connect(source, &TDataSource::dataChanged, this, &TDBGridEh::onDataSetChanged);
        connect(source, &TDataSource::stateChanged, this, &TDBGridEh::onDataSetStateChanged);
        connect(source, &QObject::destroyed, this, &TDBGridEh::onDataSetStateChanged);
    }
    bindDataSet();
    if (widensFigureColumns_)
        widenFigureColumns();
}

// Remembers which dataset the rows and columns were built for; onDataSetChanged compares against
// it to notice that the source now delivers another one.
void TDBGridEh::bindDataSet()
{
    boundDataSet_ = dataSet();
    rebuildColumns();
}

// Rebinds before widening, so that the figures are measured with the columns already rebuilt for
// the new state.
void TDBGridEh::onDataSetStateChanged()
{
    bindDataSet();
    if (widensFigureColumns_)
        widenFigureColumns();
}

// Switching on widens at once; switching off leaves the widths already reached.
void TDBGridEh::setWidensFigureColumns(bool on)
{
    if (on == widensFigureColumns_)
        return;
    widensFigureColumns_ = on;
    if (on)
        widenFigureColumns();
}

// Grows visible number and date columns until their widest value fits, and never narrows one. With
// a widest text of 70 px and margins of 4, a column of 64 becomes 74 while one of 80 stays.
// Without an open dataset holding records there is nothing to measure and widths stay as they are.
void TDBGridEh::widenFigureColumns()
{
    const TDataSet* ds = dataSet();
    if (!ds || !ds->active() || ds->isEmpty())
        return;
    std::vector<const TColumnEh*> figures;
    for (int i = 0; i < columns_->count(); ++i) {
        const TColumnEh* c = columns_->items(i);
        if (c->visible() && c->showsFigure())
            figures.push_back(c);
    }
    if (figures.empty())
        return;
    // The result runs parallel to figures: widest[i] belongs to figures[i].
    const std::vector<int> widest = grid_detail::widestFigureWidths(figures, cellFont());
    // The delegate's text margins: 2 px a side, 1 more where data cells are drawn raised.
    const int margins = (optionsEh_ & dghData3D) ? 6 : 4;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        // The list holds const pointers for the measuring call; the columns themselves come from
        // the grid's own collection and may be changed.
        auto* column = const_cast<TColumnEh*>(figures[i]);
        if (widest[i] > 0 && column->width() < widest[i] + margins)
            column->setWidth(widest[i] + margins);
    }
}

// A different dataset, or a live row count that no longer equals the one the model reports, needs
// a rebuild; otherwise a repaint is enough. While syncing_ is set the change comes from a move
// already under way, so the current index is left alone.
void TDBGridEh::onDataSetChanged()
{
    if (dataSet() != boundDataSet_ || model_->liveRowCount() != model_->rowCount()) {
        bindDataSet();
        return;
    }
    cellsChanged();
    if (!syncing_)
        syncCurrentFromDataSet();
}

// Carries the dataset's position into the view. Record numbers start at 1 and rows at 0, so record
// 3 is row 2; a recNo of 0 gives row -1 and is ignored, as is a record beyond the model's rows.
void TDBGridEh::syncCurrentFromDataSet()
{
    const TDataSet* ds = dataSet();
    if (!ds || !ds->active() || columns_->count() == 0)
        return;
    const int row = ds->recNo() - 1;
    if (row < 0 || row >= model_->rowCount())
        return;
    const int col = std::clamp(selectedIndex_, 0, columns_->count() - 1);
    const QModelIndex target = model_->index(row, col);
    // setCurrentIndex calls currentChanged, which would otherwise try to move the dataset in
    // reply.
    FlagScope guard(syncing_);
    if (currentIndex() != target)
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    // Runs even when the index did not change, so a current record that was scrolled out of sight
    // is shown again.
    scrollTo(target, QAbstractItemView::EnsureVisible);
}

// The way back from view to dataset: a click or key that moves the current index to row 4 sets
// record 5. The column is remembered in selectedIndex_ even during a sync, but the dataset moves
// only outside one and only when its record differs.
void TDBGridEh::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid())
        selectedIndex_ = current.column();
    TDataSet* ds = dataSet();
    if (!syncing_ && current.isValid() && ds && ds->active() && current.row() + 1 != ds->recNo()) {
        FlagScope guard(syncing_);
        ds->setRecNo(current.row() + 1);
    }
    // The highlight depends on the current record and column, so the cells left and entered both
    // need painting.
    cellsChanged();
}

// ---- columns ------------------------------------------------------------------------------

void TDBGridEh::rebuildColumns()
{
    // Null once the destructor has deleted the columns.
    if (!columns_)
        return;
    {
        // Resetting the model and resizing sections make the header emit sectionResized, which
        // would write passing sizes back into the columns.
        FlagScope guard(applying_);
        model_->reset();
        for (int i = 0; i < columns_->count(); ++i)
            applyColumnGeometry(i);
    }
    // After columns were removed the index may point past the end: 5 with three columns left
    // becomes 2. With no columns it is kept, and selectedIndex() reports -1.
    if (columns_->count() > 0)
        selectedIndex_ = std::clamp(selectedIndex_, 0, columns_->count() - 1);
    // The model reset has cleared the view's current index, so it is set again from the dataset's
    // record.
    syncCurrentFromDataSet();
    titleHeader_->updateGeometry();
    updateGeometries();
    updateFrozenView();
    viewport()->update();
}

// A section is the column's width plus its grid line: a width of 64 makes 65 with dgColLines and
// 64 without. A hidden column's section is not resized; it gets its size when the column is shown
// and this runs again.
void TDBGridEh::applyColumnGeometry(int index)
{
    const TColumnEh* c = columns_->items(index);
    setColumnHidden(index, !c->visible());
    const int size = c->width() + colLineWidth();
    if (c->visible() && titleHeader_->sectionSize(index) != size)
        titleHeader_->resizeSection(index, size);
}

void TDBGridEh::applyColumn(int index)
{
    // Also catches an index the model has no column for yet.
    if (index < 0 || index >= model_->columnCount())
        return;
    {
        FlagScope guard(applying_);
        applyColumnGeometry(index);
    }
    model_->columnChanged(index);
    updateFrozenView();
    titleHeader_->viewport()->update();
}

// The reverse of applyColumnGeometry: dragging a section to 81 px with column lines on stores a
// width of 80. Hidden sections are skipped because Qt reports hiding as a resize to 0, which would
// wipe out the stored width.
void TDBGridEh::sectionResized(int section, int /*oldSize*/, int newSize)
{
    if (applying_ || !columns_ || section < 0 || section >= columns_->count()
        || titleHeader_->isSectionHidden(section))
        return;
    // Setting the width can come back as a column change; the guard keeps a resize made in answer
    // from being stored again.
    FlagScope guard(applying_);
    columns_->items(section)->setWidth(newSize - colLineWidth());
}

// Serves both the grid's own titles and the frozen ones. For a title acting as a button both
// handlers run, OnTitleBtnClick first.
void TDBGridEh::titleClicked(int section)
{
    if (!columns_ || section < 0 || section >= columns_->count())
        return;
    TColumnEh* column = columns_->items(section);
    if (column->title().titleButton() && OnTitleBtnClick)
        OnTitleBtnClick(this, section, column);
    if (OnTitleClick)
        OnTitleClick(column);
}

// ---- settings -----------------------------------------------------------------------------

void TDBGridEh::setOptions(TDBGridOptions options)
{
    if (options == options_)
        return;
    options_ = options;
    applyOptions();
}

void TDBGridEh::setOptionsEh(TDBGridEhOptions options)
{
    if (options == optionsEh_)
        return;
    optionsEh_ = options;
    applyOptions();
}

// Safe to repeat: it derives header visibility, sizes and modes afresh from the current flags.
void TDBGridEh::applyOptions()
{
    titleHeader_->setVisible(options_ & dgTitles);
    indicator_->setVisible(options_ & dgIndicator);
    // Widths and heights are the cells' own; the grid line comes on top.
    indicator_->setDefaultSectionSize(dataRowHeight_ + rowLineWidth());
    {
        // Switching dgColLines changes each shown section by 1 px though the column widths stay,
        // so the sections are set again under the guard.
        FlagScope guard(applying_);
        for (int i = 0; columns_ && i < columns_->count(); ++i)
            applyColumnGeometry(i);
    }
    setTabKeyNavigation(options_ & dgTabs);
    titleHeader_->setSectionResizeMode((options_ & dgColumnResize) ? QHeaderView::Interactive
                                                                   : QHeaderView::Fixed);
    updateGeometries();
    updateFrozenView();
    titleHeader_->viewport()->update();
    cellsChanged();
}

void TDBGridEh::setFrozenCols(int count)
{
    count = std::max(0, count);
    if (count == frozenCols_)
        return;
    frozenCols_ = count;
    updateFrozenView();
}

// Creates, fills, places or hides the overlay with the frozen columns. It has to run again
// whenever column widths, visibility, the viewport or the titles change.
void TDBGridEh::updateFrozenView()
{
    if (!columns_)
        return;
    int visible = 0;
    for (int i = 0; i < columns_->count(); ++i)
        visible += !isColumnHidden(i);
    // Limits only what is shown: with frozenCols_ at 3 and two visible columns, two are frozen,
    // and a third joins them once it becomes visible.
    const int count = std::min(frozenCols_, visible);
    if (count <= 0) {
        if (frozen_)
            frozen_->hide();
        return;
    }
    // Built on first need and later just hidden, so the filters and the connection are made once.
    if (!frozen_) {
        frozen_ = new GridFrozenView(this);
        // Puts the overlay above the grid's own cells, which would otherwise cover it.
        viewport()->stackUnder(frozen_);
        frozen_->viewport()->installEventFilter(this);
        frozen_->titleHeader()->viewport()->installEventFilter(this);
        connect(frozen_->titleHeader(), &QHeaderView::sectionClicked, this, &TDBGridEh::titleClicked);
    }
    // Comes before the placement below, which reads frozenWidth().
    frozen_->syncFromGrid(count);
    const QRect vp = viewport()->geometry();
    const int top = titleHeader_->isVisible() ? titleHeader_->geometry().top() : vp.top();
    // The overlay starts at the titles when they are visible and is never wider than the viewport.
    // QRect::bottom() is the last pixel inside, hence the + 1: from top 0 to bottom 199 is a
    // height of 200.
    frozen_->setGeometry(vp.left(), top, std::min(frozen_->frozenWidth(), vp.width()),
                         vp.bottom() - top + 1);
    frozen_->show();
}

// The overlay hides the columns it does not freeze, so a column shown there is a frozen one.
// isHidden() rather than isVisible() gives the same answer before the grid itself is on screen.
bool TDBGridEh::isFrozenColumn(int index) const
{
    return frozen_ && !frozen_->isHidden() && index >= 0 && index < model_->columnCount()
           && !frozen_->isColumnHidden(index);
}

void TDBGridEh::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (isFrozenColumn(index.column())) {
        // Frozen columns never scroll: only the row is brought into view.
        const int h = horizontalScrollBar()->value();
        QTableView::scrollTo(index, hint);
        horizontalScrollBar()->setValue(h);
        return;
    }
    QTableView::scrollTo(index, hint);
    if (frozen_ && !frozen_->isHidden() && index.isValid()) {
        // Qt counts a column as visible even where the overlay covers it. With the column at x =
        // 40 and an overlay 100 px wide, the scroll value drops by 60 and the column moves to 100,
        // just right of the overlay.
        const int x = columnViewportPosition(index.column());
        const int covered = frozen_->frozenWidth();
        if (x < covered)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + x - covered);
    }
}

// Qt calls this when headers or contents change the layout; the overlay must follow the viewport's
// new place.
void TDBGridEh::updateGeometries()
{
    QTableView::updateGeometries();
    if (frozen_ && !frozen_->isHidden())
        updateFrozenView();
}

void TDBGridEh::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    updateFrozenView();
}

// The height excludes the row line: 20 makes sections of 21 px with dgRowLines. Values below 1
// count as 1.
void TDBGridEh::setDataRowHeight(int height)
{
    height = std::max(1, height);
    if (height == dataRowHeight_)
        return;
    dataRowHeight_ = height;
    indicator_->setDefaultSectionSize(height + rowLineWidth());
    updateFrozenView();
    viewport()->update();
}

int TDBGridEh::selectedIndex() const
{
    return columns_ && columns_->count() > 0 ? selectedIndex_ : -1;
}

// Changes the column and keeps the row. Without a valid current index just selectedIndex_ is
// stored, and the next syncCurrentFromDataSet uses it.
void TDBGridEh::setSelectedIndex(int index)
{
    if (!columns_ || index < 0 || index >= columns_->count())
        return;
    selectedIndex_ = index;
    const QModelIndex cur = currentIndex();
    if (cur.isValid() && cur.column() != index) {
        // A column change must not move the dataset, even if the view's row and the record differ
        // at this moment.
        FlagScope guard(syncing_);
        selectionModel()->setCurrentIndex(model_->index(cur.row(), index),
                                          QItemSelectionModel::NoUpdate);
    }
    cellsChanged();
}

TField* TDBGridEh::selectedField() const
{
    const int i = selectedIndex();
    return i >= 0 ? columns_->items(i)->field() : nullptr;
}

void TDBGridEh::setTitleFont(const TFont& font)
{
    titleFont_ = font;
    titleHeader_->setFont(font);
    // The title row's height depends on its font, so the layout is computed again.
    updateGeometries();
    titleHeader_->viewport()->update();
}

// The base style for data cells, used both for painting and for measuring figures, so that
// measured widths match the drawn text.
TFont TDBGridEh::cellFont() const { return TFont(font(), palette().color(QPalette::Text)); }

void TDBGridEh::setFlat(bool on)
{
    if (on == flat_)
        return;
    flat_ = on;
    cellsChanged();
    titleHeader_->viewport()->update();
    indicator_->viewport()->update();
}

void TDBGridEh::invalidate() { cellsChanged(); }

void TDBGridEh::cellsChanged()
{
    model_->cellsChanged();
    viewport()->update();
    indicator_->viewport()->update();
}

// ---- geometry -----------------------------------------------------------------------------

int TDBGridEh::colLineWidth() const { return (options_ & dgColLines) ? 1 : 0; }

int TDBGridEh::rowLineWidth() const { return (options_ & dgRowLines) ? 1 : 0; }

// Counts the visible columns before a logical index: with column 1 of four hidden, logical 3 is
// ordinal 2.
int TDBGridEh::visibleOrdinal(int logical) const
{
    int ordinal = 0;
    for (int i = 0; i < logical; ++i)
        if (!isColumnHidden(i))
            ++ordinal;
    return ordinal;
}

// Takes a point in the grid widget's coordinates and returns a raw cell, where the indicator and
// the titles count as column 0 and row 0 when shown. The first data cell is (1, 1) with both and
// (0, 0) with neither.
TGridCoord TDBGridEh::MouseCoord(int x, int y) const
{
    TGridCoord cell;
    const QRect vp = viewport()->geometry();
    const bool indicator = (options_ & dgIndicator) && indicator_->isVisible();
    const bool titles = (options_ & dgTitles) && titleHeader_->isVisible();
    const int top = titles ? titleHeader_->geometry().top() : vp.top();
    const int left = indicator ? indicator_->geometry().left() : vp.left();
    if (x < left || y < top || x > vp.right() || y > vp.bottom())
        return cell;

    if (indicator && x < vp.left()) {
        cell.x = 0;
    } else if (x >= vp.left()) {
        // Under the overlay lie scrolled columns of the main view, so a point there is looked up
        // in the overlay instead.
        const bool overFrozen = frozen_ && !frozen_->isHidden() && x < frozen_->geometry().left() + frozen_->frozenWidth();
        const int logical = overFrozen ? frozen_->columnAt(x - frozen_->x()) : columnAt(x - vp.left());
        if (logical >= 0)
            cell.x = visibleOrdinal(logical) + (indicator ? 1 : 0);
    }
    if (titles && y < vp.top()) {
        cell.y = 0;
    } else if (y >= vp.top()) {
        const int row = rowAt(y - vp.top());
        if (row >= 0)
            cell.y = row + (titles ? 1 : 0);
    }
    // A point that hits a column but no row, such as the space below the last record, counts as no
    // cell.
    if (cell.x < 0 || cell.y < 0)
        return {};
    return cell;
}

// Turns a raw column from MouseCoord into a collection index, or -1 for the indicator and for
// positions past the last visible column. With the indicator on and column 1 hidden, raw 2 is
// ordinal 1, which is index 2.
int TDBGridEh::rawToDataColumn(int rawCol) const
{
    int ordinal = rawCol - ((options_ & dgIndicator) ? 1 : 0);
    if (ordinal < 0 || !columns_)
        return -1;
    for (int i = 0; i < columns_->count(); ++i) {
        if (isColumnHidden(i))
            continue;
        if (ordinal-- == 0)
            return i;
    }
    return -1;
}

// The cell's rectangle in the grid viewport's coordinates, without its grid lines: a section of 65
// by 21 px gives 64 by 20. Records count from 1; a hidden column or a position out of range gives
// an empty rectangle.
QRect TDBGridEh::cellRect(int recNo, int columnIndex) const
{
    if (recNo < 1 || recNo > model_->rowCount() || columnIndex < 0
        || columnIndex >= model_->columnCount() || isColumnHidden(columnIndex))
        return {};
    const QModelIndex index = model_->index(recNo - 1, columnIndex);
    if (isFrozenColumn(columnIndex)) {
        // The overlay's rectangles are relative to its own viewport; this offset moves them into
        // the grid viewport's coordinates.
        const QPoint origin = frozen_->viewport()->mapTo(this, QPoint(0, 0)) - viewport()->pos();
        return frozen_->visualRect(index).translated(origin).adjusted(0, 0, -colLineWidth(),
                                                                      -rowLineWidth());
    }
    return visualRect(index).adjusted(0, 0, -colLineWidth(), -rowLineWidth());
}

// ---- painting -----------------------------------------------------------------------------

TGridDrawState TDBGridEh::drawStateOf(int recNo, int columnIndex) const
{
    const TDataSet* ds = dataSet();
    // Just the dataset's current record is highlighted.
    if (!ds || !ds->active() || ds->recNo() != recNo)
        return {};
    const bool focused = hasFocus();
    // Without the focus the highlight disappears unless dgAlwaysShowSelection is set.
    const bool showSelection = focused || (options_ & dgAlwaysShowSelection);
    TGridDrawState state;
    if (columnIndex == selectedIndex()) {
        if (showSelection)
            state |= gdSelected;
        if (focused)
            state |= gdFocused;
    } else if ((options_ & dgRowSelect) || (optionsEh_ & dghRowHighlight)) {
        // The rest of the current row is marked selected but not focused, so styleCell never gives
        // it the focused background.
        if (showSelection)
            state |= gdSelected;
    }
    return state;
}

void TDBGridEh::styleCell(TColumnEh* column, TGridDrawState state, TFont& font,
                          QColor& background)
{
    font = cellFont();
    background = Qt::white;
    if (state & gdSelected) {
        if ((state & gdFocused) && (optionsEh_ & dghHighlightFocus)) {
            background = kFocusedBack;
            font.setColor(Qt::white);
        } else {
            background = kSelectedBack;
        }
    }
    // Called last, so the handler receives the finished defaults and what it changes is what gets
    // drawn.
    if (OnGetCellParams)
        OnGetCellParams(this, column, font, background, state);
}

void TDBGridEh::drawColumnCell(TGridCanvas& canvas, const QRect& rect, const QModelIndex& index,
                               const grid_detail::GridCell& cell)
{
    if (!OnDrawColumnCell || index.column() >= columns_->count())
        return;
    TColumnEh* column = columns_->items(index.column());
    // The handler runs inside atRecord for the painted row, so that it works with that row's
    // record and not the current one.
    model_->atRecord(index.row(), [&] {
        canvas.setBrushColor(cell.background);
        canvas.setFont(cell.font);
        // canvas_ is valid only while the handler runs; the scope clears it even if the handler
        // throws.
        struct CanvasScope {
            TGridCanvas*& slot;
            ~CanvasScope() { slot = nullptr; }
        } canvasScope {canvas_};
        canvas_ = &canvas;
        OnDrawColumnCell(this, rect, index.column(), column, cell.drawState);
    });
}

// ---- input --------------------------------------------------------------------------------

TShiftState TDBGridEh::shiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons)
{
    TShiftState s;
    if (mods & Qt::ShiftModifier) s |= ssShift;
    if (mods & Qt::AltModifier) s |= ssAlt;
    if (mods & Qt::ControlModifier) s |= ssCtrl;
    if (buttons & Qt::LeftButton) s |= ssLeft;
    if (buttons & Qt::RightButton) s |= ssRight;
    if (buttons & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

namespace {
// The first and the last column in the order shown, hidden columns passed over; -1 when none.
int edgeColumn(const QHeaderView* header, bool last)
{
    // Walks positions as displayed and turns each into a logical index: with four sections and
    // last set it tries positions 3, 2, 1, 0.
    const int n = header->count();
    for (int i = 0; i < n; ++i) {
        const int logical = header->logicalIndex(last ? n - 1 - i : i);
        if (!header->isSectionHidden(logical))
            return logical;
    }
    return -1;
}
} // namespace

// With tab navigation on, Qt's view would wrap from the last cell to the first and hold the focus
// for ever. At the last visible cell going forward, the first going back, or with no current cell,
// the scroll area's version is called to pass the focus to the next widget.
bool TDBGridEh::focusNextPrevChild(bool next)
{
    const QModelIndex current = currentIndex();
    const int rows = model() ? model()->rowCount() : 0;
    const bool atEdge = !current.isValid() || rows == 0
                        || (next ? current.row() == rows - 1 && current.column() == edgeColumn(horizontalHeader(), true)
                                 : current.row() == 0 && current.column() == edgeColumn(horizontalHeader(), false));
    if (atEdge)
        return QAbstractScrollArea::focusNextPrevChild(next);
    return QTableView::focusNextPrevChild(next);
}

void TDBGridEh::keyPressEvent(QKeyEvent* event)
{
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    // Shift+Tab arrives as Key_Backtab, so both key codes are tested here and for the direction
    // below.
    if (tab && (event->modifiers() & Qt::ControlModifier)) {
        // Ctrl+Tab and Ctrl+Shift+Tab always leave the grid.
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        QAbstractScrollArea::focusNextPrevChild(!back);
        event->accept();
        return;
    }
    int key = event->key();
    // A handler that sets key to 0 consumes the key. Any other change to it has no effect, since
    // the original event is what the view gets below.
    if (OnKeyDown)
        OnKeyDown(this, key, shiftOf(event->modifiers(), QGuiApplication::mouseButtons()));
    // The item view's own copy would put its text over what OnKeyDown copied.
    if (key == 0 || event->matches(QKeySequence::Copy)) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// gridPos is in the grid widget's coordinates, headers included, as MouseCoord expects. Buttons
// other than right and middle are reported as left.
void TDBGridEh::fireMouseDown(QMouseEvent* event, QPoint gridPos)
{
    if (!OnMouseDown)
        return;
    TMouseButton button = TMouseButton::mbLeft;
    if (event->button() == Qt::RightButton)
        button = TMouseButton::mbRight;
    else if (event->button() == Qt::MiddleButton)
        button = TMouseButton::mbMiddle;
    TShiftState shift = shiftOf(event->modifiers(), event->buttons());
    if (event->type() == QEvent::MouseButtonDblClick)
        shift |= ssDouble;
    OnMouseDown(this, button, shift, gridPos.x(), gridPos.y());
}

void TDBGridEh::mousePressEvent(QMouseEvent* event)
{
    // Only the left button moves the current row; other buttons act on the row as it is.
    if (event->button() == Qt::LeftButton)
        QTableView::mousePressEvent(event);
    else
        setFocus(Qt::MouseFocusReason);
    // Fired after the view has handled a left press, so the handler already finds the dataset on
    // the clicked record. Adding the viewport's position turns viewport coordinates into grid
    // ones.
    fireMouseDown(event, event->position().toPoint() + viewport()->pos());
}

void TDBGridEh::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        QTableView::mouseDoubleClickEvent(event);
    if (OnDblClick)
        OnDblClick(this);
}

// Handles input on the parts that are widgets of their own. Frozen cells are passed to
// frozenViewportEvent; header presses set the focus and are reported, then go on to the header,
// which still needs them for clicks and resizing.
bool TDBGridEh::eventFilter(QObject* watched, QEvent* event)
{
    const bool onFrozen = frozen_ && watched == frozen_->viewport();
    if (onFrozen)
        return frozenViewportEvent(event);
    const bool onTitles = watched == titleHeader_->viewport()
                          || (frozen_ && watched == frozen_->titleHeader()->viewport());
    const bool onIndicator = watched == indicator_->viewport();
    if (!onTitles && !onIndicator)
        return QTableView::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint local = me->position().toPoint();
        setFocus(Qt::MouseFocusReason);
        // A left press on the indicator makes that row current and keeps the selected column;
        // currentChanged then moves the dataset.
        if (onIndicator && me->button() == Qt::LeftButton && columns_->count() > 0) {
            const int row = indicator_->logicalIndexAt(local.y());
            if (row >= 0)
                selectionModel()->setCurrentIndex(model_->index(row, std::max(0, selectedIndex())),
                                                  QItemSelectionModel::NoUpdate);
        }
        fireMouseDown(me, static_cast<QWidget*>(watched)->mapTo(this, local));
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        if (OnDblClick)
            OnDblClick(this);
    }
    return QTableView::eventFilter(watched, event);
}

// Makes the overlay's cells act like the grid's own. Returning true keeps the overlay from
// handling the event itself.
bool TDBGridEh::frozenViewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint local = me->position().toPoint();
        setFocus(Qt::MouseFocusReason);
        if (me->button() == Qt::LeftButton) {
            const QModelIndex index = frozen_->indexAt(local);
            // The index goes to the grid's selection model, so the dataset follows through
            // currentChanged as for any other cell.
            if (index.isValid())
                selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
        fireMouseDown(me, frozen_->viewport()->mapTo(this, local));
        return true;
    }
    case QEvent::MouseButtonDblClick:
        if (OnDblClick)
            OnDblClick(this);
        return true;
    case QEvent::ContextMenu:
        if (popupMenu_) {
            popupMenu_->popupFor(this, static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        return false;
    default:
        return false;
    }
}

void TDBGridEh::setPopupMenu(TPopupMenu* menu)
{
    if (menu == popupMenu_)
        return;
    // Removes the destroyed connection to the old menu, so that its later deletion cannot clear
    // the pointer to the new one.
    if (popupMenu_)
        disconnect(popupMenu_, &QObject::destroyed, this, nullptr);
    popupMenu_ = menu;
    // The menu may be deleted before the grid; the pointer is then cleared and contextMenuEvent
    // falls back to Qt's handling.
    if (menu)
        connect(menu, &QObject::destroyed, this, [this] { popupMenu_ = nullptr; });
}

void TDBGridEh::contextMenuEvent(QContextMenuEvent* event)
{
    if (!popupMenu_) {
        QTableView::contextMenuEvent(event);
        return;
    }
    event->accept();
    popupMenu_->popupFor(this, event->globalPos());
}

void TDBGridEh::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // drawStateOf depends on the focus, so the highlight has to be painted anew here and in
    // focusOutEvent.
    cellsChanged();
}

void TDBGridEh::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    cellsChanged();
}

} // namespace kx
