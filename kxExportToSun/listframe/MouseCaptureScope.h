#pragma once

#include <QWidget>

namespace kx {

// Holds the mouse for a widget while a handler works and gives it back however the handler
// ends. A hidden widget cannot grab and is left alone.
class MouseCaptureScope {
public:
    explicit MouseCaptureScope(QWidget* widget) : widget_(widget->isVisible() ? widget : nullptr)
    {
        if (widget_)
            widget_->grabMouse();
    }
    ~MouseCaptureScope()
    {
        if (widget_)
            widget_->releaseMouse();
    }
    MouseCaptureScope(const MouseCaptureScope&) = delete;
    MouseCaptureScope& operator=(const MouseCaptureScope&) = delete;

private:
    QWidget* widget_;
};

} // namespace kx
