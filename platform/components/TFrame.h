#pragma once

#include <QFrame>
#include <QPointer>

#include "kxplatform_export.h"

namespace kx {

class TForm;

// A container control placed on a form or another control (its owner and parent). The action
// lists it owns join the short-cut dispatch of the form it is placed on, at the end of the
// form's list, and leave it when the frame moves to another form or is destroyed.
class KXPLATFORM_EXPORT TFrame : public QFrame {
    Q_OBJECT
public:
    explicit TFrame(QWidget* owner = nullptr);
    ~TFrame() override;

    // Brings the frame in front of its siblings (true) or behind them (false).
    virtual void setZOrder(bool topMost);
    void bringToFront() { setZOrder(true); }
    void sendToBack() { setZOrder(false); }

    // Whether tool tips (hints) of the frame and the controls on it are shown.
    bool showHint() const { return showHint_; }
    void setShowHint(bool value) { showHint_ = value; }

    // Registers the frame's action lists with its current form; called when the frame is
    // placed and when an action list is created on it.
    void registerActionLists();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void unregisterActionLists();
    void watchHints(QWidget* widget);

    QPointer<TForm> registeredForm_;
    bool showHint_ = false;
};

} // namespace kx
