#pragma once

#include <QFlags>

#include "kxplatform_export.h"

namespace kx {

// Options of the data grid (TDBGridEh::options).
enum TDBGridOption {
    dgEditing = 0x0001,
    dgTitles = 0x0002, // title row
    dgIndicator = 0x0004, // row indicator column at the left
    dgColumnResize = 0x0008, // the user may resize columns
    dgColLines = 0x0010,
    dgRowLines = 0x0020,
    dgTabs = 0x0040, // Tab moves between cells
    dgRowSelect = 0x0080,
    dgAlwaysShowSelection = 0x0100,
    dgConfirmDelete = 0x0200,
    dgCancelOnExit = 0x0400,
    dgMultiSelect = 0x0800,
};
Q_DECLARE_FLAGS(TDBGridOptions, TDBGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDBGridOptions)

// Extended options of the data grid (TDBGridEh::optionsEh).
enum TDBGridEhOption {
    dghFixed3D = 0x0001, // title and indicator cells raised
    dghFrozen3D = 0x0002,
    dghFooter3D = 0x0004,
    dghData3D = 0x0008, // data cells drawn raised: each cell loses 1 px on every side
    dghHighlightFocus = 0x0010, // the focused cell is highlighted
    dghClearSelection = 0x0020,
    dghRowHighlight = 0x0040, // the whole current row is highlighted
};
Q_DECLARE_FLAGS(TDBGridEhOptions, TDBGridEhOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDBGridEhOptions)

// How a cell is being drawn.
enum TGridDrawStateFlag {
    gdSelected = 0x1,
    gdFocused = 0x2,
    gdFixed = 0x4,
};
Q_DECLARE_FLAGS(TGridDrawState, TGridDrawStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridDrawState)

// Keys and mouse buttons held during a key or mouse event.
enum TShiftStateFlag {
    ssShift = 0x01,
    ssAlt = 0x02,
    ssCtrl = 0x04,
    ssLeft = 0x08,
    ssRight = 0x10,
    ssMiddle = 0x20,
    ssDouble = 0x40,
};
Q_DECLARE_FLAGS(TShiftState, TShiftStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TShiftState)

enum class TMouseButton { mbLeft,
                          mbRight,
                          mbMiddle };

// Horizontal alignment of a cell's or a title's text.
enum class TAlignment { taLeftJustify,
                        taRightJustify,
                        taCenter };

// Sort marker shown in a column title.
enum class TSortMarkerEh { smNoneEh,
                           smDownEh,
                           smUpEh };

enum class TCheckBoxState { cbUnchecked,
                            cbChecked,
                            cbGrayed };

// A cell in the grid's own counting (see TDBGridEh::MouseCoord).
struct KXPLATFORM_EXPORT TGridCoord {
    int x = -1; // column
    int y = -1; // row
    bool operator==(const TGridCoord&) const = default;
};

} // namespace kx
