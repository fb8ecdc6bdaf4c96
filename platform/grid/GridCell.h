#pragma once

#include "platform/grid/GridTypes.h"
#include "platform/grid/TFont.h"
#include "platform/grid/TGridCanvas.h"

#include <QColor>
#include <QMetaType>
#include <QString>

#include "kxplatform_export.h"

namespace kx::grid_detail {

// What one data cell shows, as the grid's model answers it: the text with its drawing flags,
// the colours, font and tool tip the cell-parameter handlers left, the check box, the draw
// state.
struct KXPLATFORM_EXPORT GridCell {
    QString text;
    QString hint; // tool tip
    TDrawTextFlags textFlags = 0;
    QColor background = Qt::white;
    TFont font;
    bool checkbox = false; // painted as a check box in checkState
    bool figure = false; // a number or date: "###" where it does not fit
    TCheckBoxState checkState = TCheckBoxState::cbUnchecked;
    TGridDrawState drawState;
    bool record = false; // false: the row is no record now (painted blank)
};

} // namespace kx::grid_detail

Q_DECLARE_METATYPE(kx::grid_detail::GridCell)
