#pragma once

#include "platform/grid/GridTypes.h"

#include <QColor>
#include <QRect>

#include "kxplatform_export.h"

namespace kx {

class TGridCanvas;

enum class TDrawButtonControlStyleEh { bcsCheckboxEh };

// Paints a check box filling rect on the background colour: flat (one thin frame) or raised
// (three-dimensional frame), enabled (white face, black check) or disabled (grey face, grey
// check), pressed or not.
KXPLATFORM_EXPORT void PaintButtonControlEh(TGridCanvas& canvas, const QRect& rect, QColor background,
                                            TDrawButtonControlStyleEh style, bool downButton, bool flat,
                                            bool active, bool enabled, TCheckBoxState state);

// The painted boxes are cached as pixmaps while the cache is on (the default). Switching it
// off paints every box afresh.
KXPLATFORM_EXPORT bool buttonsBitmapCache();
KXPLATFORM_EXPORT void setButtonsBitmapCache(bool on);

} // namespace kx
