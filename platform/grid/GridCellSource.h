#pragma once

#include "platform/grid/GridTypes.h"

#include "kxplatform_export.h"

class QColor;

namespace kx {
class TDataSet;
class TDBGridColumnsEh;
class TColumnEh;
class TFont;
} // namespace kx

namespace kx::grid_detail {

// What the grid's model asks of its grid: the data, the columns, and how the grid styles a
// cell. The model knows nothing else of the view.
class KXPLATFORM_EXPORT GridCellSource {
public:
    virtual TDataSet* cellDataSet() const = 0;
    virtual TDBGridColumnsEh* cellColumns() const = 0;
    // How the grid draws the cell now (current record and column, focus).
    virtual TGridDrawState drawStateOf(int recNo, int columnIndex) const = 0;
    // Font and background of a cell before the column's own handler: the grid's colours for
    // the draw state, then its cell-parameter handler. Called with the row as active record.
    virtual void styleCell(TColumnEh* column, TGridDrawState state, TFont& font,
                           QColor& background) = 0;

protected:
    ~GridCellSource() = default;
};

} // namespace kx::grid_detail
