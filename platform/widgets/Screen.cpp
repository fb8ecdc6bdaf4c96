/*
 * Keeps the application cursor and the resolution override in process-wide variables, and mirrors
 * a non-default cursor into Qt's override stack while an application object exists.
 */
#include "platform/widgets/Screen.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

namespace kx {

namespace {
Qt::CursorShape g_cursor = Qt::ArrowCursor;
int g_ppiOverride = 0;
} // namespace

Qt::CursorShape Screen::cursor() { return g_cursor; }

void Screen::setCursor(Qt::CursorShape shape)
{
    // A repeated shape must not touch Qt's cursor stack, so setting the hourglass twice still
    // needs one restore.
    if (shape == g_cursor)
        return;
    // One override at most, so that restoring the default always clears it.
    if (qApp && g_cursor != Qt::ArrowCursor)
        QApplication::restoreOverrideCursor();
    g_cursor = shape;
    if (qApp && shape != Qt::ArrowCursor)
        QApplication::setOverrideCursor(QCursor(shape));
}

int Screen::pixelsPerInch()
{
    if (g_ppiOverride > 0)
        return g_ppiOverride;
    if (const QScreen* s = QGuiApplication::primaryScreen())
        return qRound(s->logicalDotsPerInch());
    return 96;
}

void Screen::setPixelsPerInchOverride(int ppi) { g_ppiOverride = ppi; }

} // namespace kx
