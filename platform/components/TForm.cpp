/*
 * Runs a top-level window: placement with its frame, modal running, keys and short-cuts, and
 * buttons that close it with a result. setVisible, showEvent and event share placing_ so that the
 * design size is applied once before mapping and again when the frame is known. A key passes
 * through event, where update handlers run, then through eventFilter to dispatchShortCut, and
 * reaches keyPressEvent only if nothing took it. In a modal run loop_ points at showModal's local
 * event loop; setModalResult, closing, hiding and the destructor each end that loop.
 */
#include "platform/components/TForm.h"

#include "platform/components/TAction.h"
#include "platform/components/TActionList.h"
#include "platform/components/TApplication.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcutEvent>
#include <QTextEdit>
#include <algorithm>

namespace kx {

// A widget owner becomes the Qt parent. For an application object the cast gives null, so the form
// has no parent and is handed over through insertForm instead.
TForm::TForm(QObject* owner) : QWidget(qobject_cast<QWidget*>(owner), Qt::Window)
{
    if (auto* app = qobject_cast<TApplication*>(owner)) {
        application_ = app;
        app->insertForm(this);
    }
}

TForm::~TForm()
{
    // Lets a running showModal return. Its guard pointer is null by then, so it answers mrCancel
    // without touching the freed form.
    if (loop_)
        loop_->exit();
    if (application_)
        application_->removeForm(this);
    // Free the components while the form is still whole: frames leave its action lists.
    while (!children().isEmpty())
        delete children().constFirst();
}

int TForm::left() const
{
    return frameGeometry().x();
}

int TForm::top() const
{
    return frameGeometry().y();
}

int TForm::outerWidth() const
{
    return frameGeometry().width();
}

int TForm::outerHeight() const
{
    return frameGeometry().height();
}

// The outer size is remembered as well as applied, because the same numbers must be applied again
// once the frame's thickness is known.
void TForm::setBounds(int left, int top, int outerWidth, int outerHeight)
{
    designWidth_ = outerWidth;
    designHeight_ = outerHeight;
    move(left, top); // positions the outer frame of a window
    applyDesignSize();
}

void TForm::applyDesignSize()
{
    // Negative means setBounds was never called, so the window keeps the size its layout or caller
    // gave it.
    if (designWidth_ < 0 || designHeight_ < 0)
        return;
    // Until the window system decorates the window the frame adds nothing.
    const QSize frame = frameGeometry().size() - geometry().size();
    // With a design of 800 x 600 and a frame adding 16 x 39, the inner size becomes 784 x 561. The
    // lower bound of 0 covers a design smaller than the frame.
    resize(std::max(0, designWidth_ - frame.width()), std::max(0, designHeight_ - frame.height()));
}

void TForm::keepInsideScreen()
{
    if (!isWindow())
        return;
    const QRect outer = frameGeometry();
    // No screen holds the corner when the window starts outside the desktop; the widget's own
    // screen then serves.
    QScreen* screen = QGuiApplication::screenAt(outer.topLeft());
    if (!screen)
        screen = this->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize frame = outer.size() - geometry().size();
    const int width = std::min(outer.width(), area.width());
    const int height = std::min(outer.height(), area.height());
    if (width != outer.width() || height != outer.height())
        resize(std::max(0, width - frame.width()), std::max(0, height - frame.height()));
    // The layout's minimum may keep it larger than asked; what it became decides.
    const QSize now = frameGeometry().size();
    // QRect::right() is left + width - 1, hence the + 1. On an area from 0 to 1919, a window 800
    // wide may start at 1120 at most, so 1500 becomes 1120. The inner max keeps the clamp's upper
    // bound from falling below its lower one when the window is wider than the area; the left edge
    // then stays in view.
    const int left = std::clamp(outer.left(), area.left(), std::max(area.left(), area.right() + 1 - now.width()));
    const int top = std::clamp(outer.top(), area.top(), std::max(area.top(), area.bottom() + 1 - now.height()));
    if (left != outer.left() || top != outer.top())
        move(left, top);
}

// Outside a modal run the value is only stored, and the next showModal resets it. Inside one,
// close() sends the close event, and event() ends the loop while keeping this result.
void TForm::setModalResult(TModalResult result)
{
    modalResult_ = result;
    if (result != mrNone && loop_) {
        // Back to mrNone so the modal run goes on and a later plain close still counts as
        // mrCancel.
        if (!close())
            modalResult_ = mrNone; // the form refused to close
    }
}

TModalResult TForm::showModal()
{
    // A nested call does not start a second loop; it returns the result as it stands, mrNone while
    // nothing has been chosen.
    if (loop_)
        return modalResult_;
    modalResult_ = mrNone;
    const bool deleteOnClose = testAttribute(Qt::WA_DeleteOnClose);
    // Otherwise close() would free the form before its result is read; the deletion is made up for
    // at the end.
    setAttribute(Qt::WA_DeleteOnClose, false);
    const Qt::WindowModality previous = windowModality();
    const bool wasVisible = isVisible();
    // Qt applies a changed modality only when a window is shown anew. loop_ is still null here, so
    // this hide is not taken for a close.
    if (wasVisible)
        hide();
    setWindowModality(Qt::ApplicationModal);
    // The window that was active gets the keyboard back when the modal run ends, as a
    // desktop does for a closed dialog (its short-cuts only work while it is active).
    const QPointer<QWidget> previousActive = QApplication::activeWindow();
    QEventLoop loop;
    loop_ = &loop;
    QPointer<TForm> self(this);
    show();
    // A form closed during show() must not enter the loop: exec() forgets an exit() made before
    // it, and nothing would end the run.
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    // A handler freed the form while the loop ran, so no member may be touched from here on.
    if (!self)
        return mrCancel;
    // Cleared before hide(), so that the hide event does not reach for a loop that is finished.
    loop_ = nullptr;
    hide();
    setWindowModality(previous);
    if (previousActive && previousActive != this && previousActive->isVisible())
        previousActive->activateWindow();
    if (modalResult_ == mrNone)
        modalResult_ = mrCancel;
    // Copied first, since the next step may free the form.
    const TModalResult result = modalResult_;
    if (deleteOnClose)
        delete this;
    return result;
}

void TForm::addActionList(TActionList* list)
{
    if (!list)
        return;
    prune();
    for (const QPointer<TActionList>& p : actionLists_) {
        if (p.data() == list)
            return;
    }
    actionLists_.append(QPointer<TActionList>(list));
    connect(list, &TActionList::changed, this, &TForm::syncShortCutActions, Qt::UniqueConnection);
    syncShortCutActions();
}

void TForm::removeActionList(TActionList* list)
{
    if (list)
        disconnect(list, &TActionList::changed, this, &TForm::syncShortCutActions);
    // Entries whose list has been destroyed go too, so a null argument just clears those out.
    actionLists_.removeIf([list](const QPointer<TActionList>& p) { return p.isNull() || p.data() == list; });
    syncShortCutActions();
}

void TForm::prune()
{
    actionLists_.removeIf([](const QPointer<TActionList>& p) { return p.isNull(); });
}

// Brings the form's QActions in line with its lists: gather the wanted ones, drop those no longer
// wanted, add the new ones. Running it again without a change does nothing. List order is
// irrelevant here, as dispatchShortCut reads it at each key.
void TForm::syncShortCutActions()
{
    QList<QAction*> wanted;
    for (const QPointer<TActionList>& list : actionLists_) {
        if (!list)
            continue;
        for (TAction* action : list->actions())
            wanted.append(action->qAction());
    }
    for (const QPointer<QAction>& had : std::as_const(shortCutActions_)) {
        if (had && !wanted.contains(had.data())) {
            had->removeEventFilter(this);
            removeAction(had);
        }
    }
    shortCutActions_.removeIf([&](const QPointer<QAction>& p) { return p.isNull() || !wanted.contains(p.data()); });
    for (QAction* action : wanted) {
        if (actions().contains(action))
            continue;
        // The filter sits on the QAction only: its short-cut events come to the form's lists.
        action->installEventFilter(this);
        addAction(action);
        shortCutActions_.append(action);
    }
}

QList<QAction*> TForm::shortCutActions() const
{
    QList<QAction*> result;
    for (const QPointer<QAction>& action : shortCutActions_) {
        if (action)
            result.append(action);
    }
    return result;
}

bool TForm::dispatchShortCut(QKeyCombination key)
{
    prune();
    // A handler may reorder or free lists; walk a copy.
    const QList<QPointer<TActionList>> lists = actionLists_;
    for (const QPointer<TActionList>& list : lists) {
        // A list freed by an earlier handler reads as null in the copy and is skipped.
        if (list && list->isShortCut(key))
            return true;
    }
    return false;
}

void TForm::updateActions()
{
    prune();
    const QList<QPointer<TActionList>> lists = actionLists_;
    for (const QPointer<TActionList>& list : lists) {
        if (list)
            list->updateActions();
    }
}

void TForm::setDefaultButton(QAbstractButton* button)
{
    if (button == defaultButton_)
        return;
    // The old button loses its default mark first, so that two buttons are not drawn as default.
    // Only a QPushButton has such a mark; other buttons still answer Enter through keyPressEvent.
    if (auto* previous = qobject_cast<QPushButton*>(defaultButton_.data()))
        previous->setDefault(false);
    defaultButton_ = button;
    // Drawn as the default button.
    if (auto* push = qobject_cast<QPushButton*>(button))
        push->setDefault(true);
}

QAbstractButton* TForm::defaultButton() const { return defaultButton_.data(); }

QAbstractButton* TForm::cancelButton() const { return cancelButton_.data(); }

void TForm::setCancelButton(QAbstractButton* button) { cancelButton_ = button; }

void TForm::keyPressEvent(QKeyEvent* event)
{
    // Keys the focused control left alone reach the form.
    const auto usable = [this](QAbstractButton* b) {
        // A hidden or disabled button, or one moved to another window, does not take the key,
        // which then goes on to QWidget.
        return b && b->window() == this && b->isVisible() && b->isEnabled();
    };
    // The keypad's Enter arrives with the keypad flag set; without masking it would count as a
    // modified key.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // A focused button takes Enter for itself.
            auto* focused = qobject_cast<QAbstractButton*>(focusWidget());
            // With the focus on a Cancel button, Enter clicks Cancel even when OK is the default;
            // with the focus in a non-button control, it clicks OK.
            QAbstractButton* target = usable(focused) ? focused : defaultButton_.data();
            if (usable(target)) {
                event->accept();
                target->click();
                return;
            }
        } else if (event->key() == Qt::Key_Escape && usable(cancelButton_)) {
            event->accept();
            cancelButton_->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

namespace {

// Editors keep the keys that edit or end a line even where Qt's own controls let them pass as
// short-cuts (a line edit claims Delete, Home and End itself).
bool editorKeepsKey(const QWidget* focus, const QKeyEvent* key)
{
    if (!focus)
        return false;
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Insert:
        break;
    default:
        return false;
    }
    // A read-only editor has no use for these keys and leaves them to the short-cuts.
    if (auto* edit = qobject_cast<const QLineEdit*>(focus))
        return !edit->isReadOnly();
    if (auto* edit = qobject_cast<const QPlainTextEdit*>(focus))
        return !edit->isReadOnly();
    if (auto* edit = qobject_cast<const QTextEdit*>(focus))
        return !edit->isReadOnly();
    return qobject_cast<const QAbstractSpinBox*>(focus) != nullptr;
}

} // namespace

bool TForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Shortcut) {
        auto* action = qobject_cast<QAction*>(watched);
        if (action && shortCutActions_.contains(action)) {
            // Qt found the key in this window; the ordered lists choose the action, also when
            // several share it.
            const QKeySequence keys = static_cast<QShortcutEvent*>(event)->key();
            if (!keys.isEmpty() && isEnabled())
                dispatchShortCut(keys[0]);
            // Consumed even when no action ran; otherwise the QAction would also handle the event
            // and trigger by itself, past the list order.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TForm::event(QEvent* event)
{
    // The frame may become known only after showEvent, and then shows up as a move or resize.
    if (placing_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeOnceFramed();
    if (event->type() == QEvent::ShortcutOverride) {
        // No control on the way from the focus to the form claimed the key.
        auto* key = static_cast<QKeyEvent*>(event);
        if (editorKeepsKey(focusWidget(), key)) {
            // Accepting the override makes Qt deliver the key to the focused control as an
            // ordinary key press instead of looking for a short-cut.
            key->accept();
            return true;
        }
        prune();
        const QList<QPointer<TActionList>> lists = actionLists_;
        for (const QPointer<TActionList>& list : lists) {
            if (list)
                list->updateShortCut(key->keyCombination());
        }
    }
    // Handled before the loop check, because only after the close handler has run is it known
    // whether the close was accepted.
    const bool result = QWidget::event(event);
    if (loop_) {
        const bool closed = event->type() == QEvent::Close && event->isAccepted();
        const bool hidden = event->type() == QEvent::Hide;
        if (closed || hidden) {
            // A result set by setModalResult survives; just a close without one becomes mrCancel.
            if (modalResult_ == mrNone)
                modalResult_ = mrCancel;
            loop_->exit();
        }
    }
    return result;
}

void TForm::setVisible(bool visible)
{
    if (visible && isWindow() && !isVisible()) {
        // Placed before the window system maps it, while a move still places its frame.
        applyDesignSize();
        keepInsideScreen();
        placing_ = true;
    }
    QWidget::setVisible(visible);
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeOnceFramed();
    updateActions();
}

void TForm::placeOnceFramed()
{
    // Window managers report the frame a moment after mapping; a window restored later keeps
    // the size and place the user gave it.
    if (!placing_ || frameGeometry().size() == geometry().size())
        return;
    // Cleared before resizing and moving, since both send events that lead back here through
    // event().
    placing_ = false;
    applyDesignSize();
    keepInsideScreen();
}

// The walk crosses window borders: a widget in a plain dialog whose parent is a form finds that
// form.
TForm* parentForm(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* form = qobject_cast<const TForm*>(w))
            return const_cast<TForm*>(form);
    }
    return nullptr;
}

namespace {
const char* const ModalResultProperty = "ModalResult";
const char* const OwnModalResultProperty = "kxModalResult";
const char* const OwnModalLinkProperty = "kxModalResultLinked";

bool hasOwnModalResult(const QAbstractButton* button)
{
    // Looks at properties declared by the class only, so a dynamic property of the same name does
    // not count.
    return button->metaObject()->indexOfProperty(ModalResultProperty) >= 0;
}
} // namespace

void setButtonModalResult(QAbstractButton* button, TModalResult result)
{
    if (!button)
        return;
    if (hasOwnModalResult(button)) {
        button->setProperty(ModalResultProperty, result);
        return;
    }
    button->setProperty(OwnModalResultProperty, result);
    // The click is connected once per button and reads the value when clicked. Setting mrOk and
    // later mrCancel leaves one connection that delivers 2; setting mrNone makes the click close
    // nothing.
    if (!button->property(OwnModalLinkProperty).toBool()) {
        button->setProperty(OwnModalLinkProperty, true);
        QObject::connect(button, &QAbstractButton::clicked, button, [button] {
            const int value = button->property(OwnModalResultProperty).toInt();
            if (value == mrNone)
                return;
            if (TForm* form = parentForm(button))
                form->setModalResult(value);
        });
    }
}

TModalResult buttonModalResult(const QAbstractButton* button)
{
    if (!button)
        return mrNone;
    if (hasOwnModalResult(button))
        return button->property(ModalResultProperty).toInt();
    // A button never given a result has no such property, and the empty value converts to 0, which
    // is mrNone.
    return button->property(OwnModalResultProperty).toInt();
}

} // namespace kx
