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
class QAction;
class QEventLoop;

namespace kx {

// A top-level window. Its owner is the application object (which frees it) or a widget (a
// dialog of that window, freed with it), or none.
//
// Geometry is the outer geometry as a design gives it: left/top/outerWidth/outerHeight include
// the window frame once the window system has decorated the window; width()/height() stay
// QWidget's inner size. A window shown lies wholly inside the available area of the screen it
// is placed on (the one holding its top left corner): moved in, and shrunk when it is larger.
//
// Short-cuts are Qt's, per window: the QActions of the actions in the form's action lists are
// added to the form with a window context. A focused control that claims a key (Qt's
// ShortcutOverride: a line edit keeps Delete, Home, End; an editor here also keeps Return,
// Enter and Insert) keeps it. Otherwise the form's action lists decide, first to last: the first
// visible action with the key that executes takes it, even where several actions share the key
// and Qt alone would call it ambiguous. The update handlers of the actions with the key run
// before Qt looks the key up, so a key no action would take goes on to the focused control.
// The list is ordered and may be reordered by frames. Action lists owned by the form, or by a
// frame placed on it, are appended when they appear.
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
    int outerWidth() const;
    int outerHeight() const;
    void setBounds(int left, int top, int outerWidth, int outerHeight);
    void setOuterWidth(int w) { setBounds(left(), top(), w, outerHeight()); }
    // The inner (client) size, QWidget's width() and height().
    int clientWidth() const { return width(); }
    int clientHeight() const { return height(); }

    // Setting a non-zero result while the form is shown modally closes it with that result.
    TModalResult modalResult() const { return modalResult_; }
    void setModalResult(TModalResult result);
    // Shows the form application-modally and returns when it closes, as QDialog::exec does: the
    // modal result, or mrCancel when it was closed otherwise. The form is hidden afterwards;
    // a form that deletes itself on close is freed only after its result is taken.
    // QWidget::isModal() tells whether it is running.
    TModalResult showModal();

    // The ordered list of action lists whose short-cuts the form dispatches.
    QList<QPointer<TActionList>>& actionLists() { return actionLists_; }
    const QList<QPointer<TActionList>>& actionLists() const { return actionLists_; }
    // Appends a list when it is not there yet; removes it.
    void addActionList(TActionList* list);
    void removeActionList(TActionList* list);
    // Offers a key to the action lists; true when an action ran.
    bool dispatchShortCut(QKeyCombination key);
    // The QActions the form answers short-cuts for (those of its action lists' actions).
    QList<QAction*> shortCutActions() const;

    // Runs the update handlers of the actions of the form's action lists.
    void updateActions();

    // The button that Enter presses unless another button has the focus, and the one that Esc
    // presses; null for none. Cleared when the button is destroyed.
    QAbstractButton* defaultButton() const;
    void setDefaultButton(QAbstractButton* button);
    QAbstractButton* cancelButton() const;
    void setCancelButton(QAbstractButton* button);

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyDesignSize();
    // Moves the shown window wholly into the available area of its screen, shrinking it first
    // when it is larger.
    void keepInsideScreen();
    // Once the window system has framed the window just shown: its design size and place
    // again, now with the frame.
    void placeOnceFramed();
    void prune();
    // Adds the QActions of the lists' actions to the form and takes away the others.
    void syncShortCutActions();

    QPointer<TApplication> application_;
    TModalResult modalResult_ = mrNone;
    QEventLoop* loop_ = nullptr;
    QList<QPointer<TActionList>> actionLists_;
    QPointer<QAbstractButton> defaultButton_;
    QPointer<QAbstractButton> cancelButton_;
    QList<QPointer<QAction>> shortCutActions_;
    bool placing_ = false; // shown, the window system's frame not known yet
    int designWidth_ = -1;
    int designHeight_ = -1;
};

// The form a widget is placed on (the widget itself when it is a form); null when none.
KXPLATFORM_EXPORT TForm* parentForm(const QWidget* widget);

// Gives a button a modal result: a click then hands the result to the button's form (after
// the button's other click handling). Buttons that carry their own "ModalResult" property
// (TGlyphButton) get the value set there instead.
KXPLATFORM_EXPORT void setButtonModalResult(QAbstractButton* button, TModalResult result);
KXPLATFORM_EXPORT TModalResult buttonModalResult(const QAbstractButton* button);

} // namespace kx
