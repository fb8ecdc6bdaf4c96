#pragma once

#include "platform/grid/TDBGridEh.h"

#include <QColor>
#include <QRect>

namespace kx {

class ListFrameSelection;
class TBaseListFrame;

// The frame's own painting of data cells: the row colours (white, pale green on even record
// numbers, pale blue on marked rows, red text on pending changes while the review columns are
// on) and each cell's text or check box drawn over the grid's painting.
class ListFrameCellPainting {
public:
    ListFrameCellPainting(TBaseListFrame& frame, ListFrameSelection& selection);
    ListFrameCellPainting(const ListFrameCellPainting&) = delete;
    ListFrameCellPainting& operator=(const ListFrameCellPainting&) = delete;

    void cellColours(TFont& font, QColor& background, TGridDrawState state);
    void drawCell(TDBGridEh* grid, const QRect& rect, TColumnEh* column);
    // The 13 x 13 check box centred in a cell; a side shorter than 13 takes the cell's extent.
    static QRect checkBoxRect(const QRect& cell);

private:
    TBaseListFrame& frame_;
    ListFrameSelection& selection_;
};

} // namespace kx
