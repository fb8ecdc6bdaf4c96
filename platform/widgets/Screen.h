#pragma once

#include <Qt>
#include <functional>

#include "kxplatform_export.h"

namespace kx {

// The screen object: the mouse cursor shown over the application and the screen's logical
// resolution. Tests fix the resolution through setPixelsPerInchOverride.
class KXPLATFORM_EXPORT Screen {
public:
    // Qt::ArrowCursor is the default cursor, Qt::WaitCursor the hourglass.
    static Qt::CursorShape cursor();
    static void setCursor(Qt::CursorShape shape);

    // Logical dots per inch of the primary screen (96 when there is none), or the override.
    static int pixelsPerInch();
    // 0 removes the override.
    static void setPixelsPerInchOverride(int ppi);
};

// Shows the hourglass for its lifetime and puts the cursor shown before back however the
// work ends.
class KXPLATFORM_EXPORT ScopedWaitCursor {
public:
    ScopedWaitCursor() : saved_(Screen::cursor()) { Screen::setCursor(Qt::WaitCursor); }
    ~ScopedWaitCursor() { Screen::setCursor(saved_); }
    ScopedWaitCursor(const ScopedWaitCursor&) = delete;
    ScopedWaitCursor& operator=(const ScopedWaitCursor&) = delete;

private:
    Qt::CursorShape saved_;
};

} // namespace kx
