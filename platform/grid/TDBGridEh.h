#pragma once

#include "platform/core/base/Event.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TDataSource.h"
#include "platform/grid/GridCellSource.h"
#include "platform/grid/GridTypes.h"
#include "platform/grid/TColumnEh.h"
#include "platform/grid/TDBGridColumnsEh.h"
#include "platform/grid/TFont.h"
#include "platform/grid/TGridCanvas.h"

#include <QPointer>
#include <QTableView>

#include "kxplatform_export.h"

namespace kx {

class TField;
class TPopupMenu;

namespace grid_detail {
class GridModel;
class GridDelegate;
class GridTitleHeader;
class GridIndicatorHeader;
class GridFrozenView;
struct GridCell;
} // namespace grid_detail

// Grid-wide column defaults: what a column uses for a setting it does not make itself.
struct KXPLATFORM_EXPORT TColumnDefValuesEh {
    struct Title {
        bool titleButton = false; // titles act as buttons
    } title;
};

// OnGetCellParams: sender (the grid), column, the cell's font, its background (by reference),
// the draw state. Called for every data cell before the grid paints it.
using TGetCellEhParamsEvent =
    Event<void(QObject* sender, TColumnEh* column, TFont& font, QColor& background,
               TGridDrawState state)>;
// OnDrawColumnCell: sender, cell rectangle, data column (the column's index in the
// collection), column, draw state. Called after the grid painted the cell; grid->canvas()
// then holds the cell's brush and font.
using TDrawColumnEhCellEvent =
    Event<void(QObject* sender, const QRect& rect, int dataCol, TColumnEh* column,
               TGridDrawState state)>;
// OnKeyDown: sender, key (a Qt::Key code: for letters and digits the upper-case character;
// setting it to 0 swallows the key), shift state.
using TGridKeyEvent = Event<void(QObject* sender, int& key, TShiftState shift)>;
// OnMouseDown: sender, button, shift state, position in the grid's coordinates.
using TGridMouseEvent =
    Event<void(QObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
// OnTitleClick: the column whose title was clicked.
using TDBGridEhClickEvent = Event<void(TColumnEh* column)>;
// OnTitleBtnClick: sender, column index, column; raised for titles that act as buttons.
using TTitleEhClickEvent = Event<void(QObject* sender, int aCol, TColumnEh* column)>;

// A read-only data grid over a data source, on QTableView. The grid's current row follows the
// dataset's current record and moves it. Its model answers the cells as roles from the columns
// and the cell-parameter handlers; the delegate paints from them. Only the visible rows are
// read when painting; while a row is read it is the dataset's active record. The title row is
// the horizontal header, the indicator column the vertical header (a triangle on the current
// row). Clicking a title never moves the current record.
class KXPLATFORM_EXPORT TDBGridEh : public QTableView, private grid_detail::GridCellSource {
    Q_OBJECT
    // Published, so that routines working on any data-aware grid find its data source by name.
    Q_PROPERTY(kx::TDataSource* DataSource READ dataSource WRITE setDataSource)
public:
    explicit TDBGridEh(QWidget* parent = nullptr);
    ~TDBGridEh() override;

    TDataSource* dataSource() const { return dataSource_; }
    void setDataSource(TDataSource* source);
    TDataSet* dataSet() const;

    TDBGridColumnsEh* columns() const { return columns_; }
    TColumnDefValuesEh& columnDefValues() { return columnDefValues_; }
    const TColumnDefValuesEh& columnDefValues() const { return columnDefValues_; }

    TDBGridOptions options() const { return options_; }
    void setOptions(TDBGridOptions options);
    TDBGridEhOptions optionsEh() const { return optionsEh_; }
    void setOptionsEh(TDBGridEhOptions options);

    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool on) { readOnly_ = on; }

    // Visible columns at the left that stay put when the grid scrolls horizontally.
    int frozenCols() const { return frozenCols_; }
    void setFrozenCols(int count);

    int dataRowHeight() const { return dataRowHeight_; }
    void setDataRowHeight(int height);

    // The current column: its index in the collection (-1 when there is none) and its field.
    int selectedIndex() const;
    void setSelectedIndex(int index);
    TField* selectedField() const;

    // Opened by a right click, with the grid as the menu's popup component.
    TPopupMenu* popupMenu() const { return popupMenu_; }
    void setPopupMenu(TPopupMenu* menu);

    TFont titleFont() const { return titleFont_; }
    void setTitleFont(const TFont& font);
    TFont footerFont() const { return footerFont_; }
    void setFooterFont(const TFont& font) { footerFont_ = font; }
    // Cell and data font (the widget's font with a colour).
    TFont cellFont() const;

    bool flat() const { return flat_; }
    void setFlat(bool on);

    // When a dataset is bound or opened, a number or date column too narrow for its widest
    // value widens to show it (never "###"); text columns keep their widths, and any column can
    // still be narrowed by the user afterwards. Off by default.
    bool widensFigureColumns() const { return widensFigureColumns_; }
    void setWidensFigureColumns(bool on);
    // Widens the visible figure columns now.
    void widenFigureColumns();

    // The cell under (x, y) in grid coordinates: column 0 is the indicator when the grid shows
    // it, row 0 the title row when it shows titles; data rows count on from the first record.
    // -1 for a coordinate beyond the cells.
    TGridCoord MouseCoord(int x, int y) const;
    // The column (index in the collection) shown at a column of MouseCoord's counting; -1 for
    // the indicator or beyond the cells.
    int rawToDataColumn(int rawCol) const;
    // Width of the lines between columns (dgColLines) and between rows (dgRowLines), 0 when
    // off. Column widths and the data-row height are those of the cells; the lines come in
    // addition, drawn by the grid on the cells' right and bottom edges.
    int colLineWidth() const;
    int rowLineWidth() const;
    // The rectangle of a data cell (record recNo, column index in the collection) in viewport
    // coordinates; empty when not shown.
    QRect cellRect(int recNo, int columnIndex) const;

    // Valid only while OnDrawColumnCell runs.
    TGridCanvas* canvas() const { return canvas_; }

    // Events, called with the grid as sender.
    TGetCellEhParamsEvent OnGetCellParams;
    TDrawColumnEhCellEvent OnDrawColumnCell;
    TNotifyEvent OnDblClick;
    TGridKeyEvent OnKeyDown;
    TDBGridEhClickEvent OnTitleClick;
    TTitleEhClickEvent OnTitleBtnClick;
    TGridMouseEvent OnMouseDown;

    // Repaints the data cells.
    void invalidate();

    // Draw state of a data cell as the grid paints it.
    TGridDrawState drawStateOf(int recNo, int columnIndex) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Tab moves between cells but never traps the focus: past the last cell of the last row
    // and before the first cell of the first row it leaves the grid, as Ctrl+Tab always does.
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class grid_detail::GridTitleHeader;
    friend class grid_detail::GridIndicatorHeader;
    friend class grid_detail::GridFrozenView;
    friend class grid_detail::GridDelegate;
    // GridCellSource: what the model asks of the grid.
    TDataSet* cellDataSet() const override { return dataSet(); }
    TDBGridColumnsEh* cellColumns() const override { return columns_; }
    void styleCell(TColumnEh* column, TGridDrawState state, TFont& font,
                   QColor& background) override;
    // OnDrawColumnCell for a painted cell, with its row active and the canvas set up from it.
    void drawColumnCell(TGridCanvas& canvas, const QRect& rect, const QModelIndex& index,
                        const grid_detail::GridCell& cell);
    // The cells' roles changed: draw state, current record, the data under them.
    void cellsChanged();
    void updateFrozenView();
    bool isFrozenColumn(int index) const;
    bool frozenViewportEvent(QEvent* event);
    void bindDataSet();
    void onDataSetChanged();
    void onDataSetStateChanged();
    void syncCurrentFromDataSet();
    void rebuildColumns();
    void applyColumn(int index);
    void applyOptions();
    void titleClicked(int section);
    void sectionResized(int section, int oldSize, int newSize);
    void applyColumnGeometry(int index);
    int visibleOrdinal(int logical) const;
    void fireMouseDown(QMouseEvent* event, QPoint gridPos);
    static TShiftState shiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons);

    TDBGridColumnsEh* columns_;
    grid_detail::GridModel* model_;
    grid_detail::GridDelegate* delegate_;
    grid_detail::GridTitleHeader* titleHeader_;
    grid_detail::GridIndicatorHeader* indicator_;
    grid_detail::GridFrozenView* frozen_ = nullptr;
    QPointer<TDataSource> dataSource_;
    QPointer<TDataSet> boundDataSet_;
    TPopupMenu* popupMenu_ = nullptr; // cleared when the menu is destroyed
    TColumnDefValuesEh columnDefValues_;
    TDBGridOptions options_;
    TDBGridEhOptions optionsEh_;
    bool readOnly_ = false;
    int frozenCols_ = 0;
    int dataRowHeight_ = 18;
    TFont titleFont_;
    TFont footerFont_;
    bool flat_ = false;
    bool widensFigureColumns_ = false;
    TGridCanvas* canvas_ = nullptr;
    int selectedIndex_ = 0;
    bool syncing_ = false;
    bool applying_ = false;
};

} // namespace kx
