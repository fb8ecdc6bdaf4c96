#pragma once

#include "platform/components/ModalResult.h"
#include "platform/components/TActionList.h"
#include "platform/components/TApplication.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "kxplatform_export.h"

class QAbstractButton;
class QEventLoop;

namespace kx {

// A top-level window. Its owner is the application object (which frees it) or a widget (a
// dialog of that window, freed with it), or none.
//
// Geometry is the outer geometry as a design gives it: left/top/width/height include the
// window frame once the window system has decorated the window.
//
// Short-cuts: a key pressed anywhere in the form, before the focused control sees it, is
// offered to the form's action lists from first to last; the first list with an action that
// executes for the key consumes it. The list is ordered and may be reordered by frames.
// Action lists owned by the form, or by a frame placed on it, are appended when they appear.
class KXPLATFORM_EXPORT TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QObject* owner = nullptr);
    ~TForm() override;

    TApplication* application() const { return application_; }

    QString caption() const { return windowTitle(); }
    void setCaption(const QString& caption) { setWindowTitle(caption); }

    int left() const;
    int top() const;
    int width() const;
    int height() const;
    void setBounds(int left, int top, int width, int height);
    void setLeft(int left) { setBounds(left, top(), width(), height()); }
    void setTop(int top) { setBounds(left(), top, width(), height()); }
    void setWidth(int width) { setBounds(left(), top(), width, height()); }
    void setHeight(int height) { setBounds(left(), top(), width(), height); }
    // The inner (client) size.
    int clientWidth() const { return QWidget::width(); }
    int clientHeight() const { return QWidget::height(); }

    // Setting a non-zero result while the form is shown modally closes it with that result.
    TModalResult modalResult() const { return modalResult_; }
    void setModalResult(TModalResult result);
    // Shows the form application-modally and returns when it closes: the modal result, or
    // mrCancel when it was closed otherwise. The form is hidden afterwards, not freed.
    TModalResult showModal();
    bool isModal() const { return loop_ != nullptr; }

    // The ordered list of action lists whose short-cuts the form dispatches.
    QList<QPointer<TActionList>>& actionLists() { return actionLists_; }
    const QList<QPointer<TActionList>>& actionLists() const { return actionLists_; }
    // Appends a list when it is not there yet; removes it.
    void addActionList(TActionList* list);
    void removeActionList(TActionList* list);
    // Offers a key to the action lists; true when an action ran.
    bool dispatchShortCut(QKeyCombination key);

    // Runs the update handlers of the actions of the form's action lists.
    void updateActions();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyDesignSize();
    void prune();

    QPointer<TApplication> application_;
    TModalResult modalResult_ = mrNone;
    QEventLoop* loop_ = nullptr;
    QList<QPointer<TActionList>> actionLists_;
    int designWidth_ = -1;
    int designHeight_ = -1;
    // Key propagation runs the application's filters once per widget up the parent chain;
    // these remember the event already offered so that it is dispatched only once.
    const QEvent* lastKeyEvent_ = nullptr;
    QPointer<QObject> lastKeyReceiver_;
    quint64 lastKeyTimestamp_ = 0;
};

// The form a widget is placed on (the widget itself when it is a form); null when none.
KXPLATFORM_EXPORT TForm* parentForm(const QWidget* widget);

// Gives a button a modal result: a click then hands the result to the button's form (after
// the button's other click handling). Buttons that carry their own "ModalResult" property
// (TGlyphButton) get the value set there instead.
KXPLATFORM_EXPORT void setButtonModalResult(QAbstractButton* button, TModalResult result);
KXPLATFORM_EXPORT TModalResult buttonModalResult(const QAbstractButton* button);

} // namespace kx
