#include "platform/components/TForm.h"

#include "platform/components/TActionList.h"
#include "platform/components/TApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

namespace kx {

TForm::TForm(QObject* owner) : QWidget(qobject_cast<QWidget*>(owner), Qt::Window)
{
    if (auto* app = qobject_cast<TApplication*>(owner)) {
        application_ = app;
        app->insertForm(this);
    }
    if (qApp)
        qApp->installEventFilter(this);
}

TForm::~TForm()
{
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

int TForm::width() const
{
    return frameGeometry().width();
}

int TForm::height() const
{
    return frameGeometry().height();
}

void TForm::setBounds(int left, int top, int width, int height)
{
    designWidth_ = width;
    designHeight_ = height;
    move(left, top); // positions the outer frame of a window
    applyDesignSize();
}

void TForm::applyDesignSize()
{
    if (designWidth_ < 0 || designHeight_ < 0)
        return;
    // Until the window system decorates the window the frame adds nothing.
    const QSize frame = frameGeometry().size() - geometry().size();
    resize(std::max(0, designWidth_ - frame.width()), std::max(0, designHeight_ - frame.height()));
}

void TForm::setModalResult(TModalResult result)
{
    modalResult_ = result;
    if (result != mrNone && loop_) {
        if (!close())
            modalResult_ = mrNone; // the form refused to close
    }
}

TModalResult TForm::showModal()
{
    if (loop_)
        return modalResult_;
    modalResult_ = mrNone;
    const Qt::WindowModality previous = windowModality();
    const bool wasVisible = isVisible();
    if (wasVisible)
        hide();
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    loop_ = &loop;
    QPointer<TForm> self(this);
    show();
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (!self)
        return mrCancel;
    loop_ = nullptr;
    hide();
    setWindowModality(previous);
    if (modalResult_ == mrNone)
        modalResult_ = mrCancel;
    return modalResult_;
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
}

void TForm::removeActionList(TActionList* list)
{
    actionLists_.removeIf([list](const QPointer<TActionList>& p) { return p.isNull() || p.data() == list; });
}

void TForm::prune()
{
    actionLists_.removeIf([](const QPointer<TActionList>& p) { return p.isNull(); });
}

bool TForm::dispatchShortCut(QKeyCombination key)
{
    prune();
    // A handler may reorder or free lists; walk a copy.
    const QList<QPointer<TActionList>> lists = actionLists_;
    for (const QPointer<TActionList>& list : lists) {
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
        return b && b->window() == this && b->isVisible() && b->isEnabled();
    };
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // A focused button takes Enter for itself.
            auto* focused = qobject_cast<QAbstractButton*>(focusWidget());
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

bool TForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != this || !isEnabled())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // An unconsumed key press travels up the parent chain, passing this filter again.
    if (event == lastKeyEvent_ && key->timestamp() == lastKeyTimestamp_ && lastKeyReceiver_
        && widget->isAncestorOf(static_cast<QWidget*>(lastKeyReceiver_.data()))) {
        lastKeyReceiver_ = widget;
        return false;
    }
    lastKeyEvent_ = event;
    lastKeyTimestamp_ = key->timestamp();
    lastKeyReceiver_ = widget;
    switch (key->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_unknown:
        return false;
    default:
        break;
    }
    if (dispatchShortCut(key->keyCombination())) {
        key->accept();
        return true;
    }
    return false;
}

bool TForm::event(QEvent* event)
{
    const bool result = QWidget::event(event);
    if (loop_) {
        const bool closed = event->type() == QEvent::Close && event->isAccepted();
        const bool hidden = event->type() == QEvent::Hide;
        if (closed || hidden) {
            if (modalResult_ == mrNone)
                modalResult_ = mrCancel;
            loop_->exit();
        }
    }
    return result;
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyDesignSize();
    // Window managers report the frame a moment after mapping.
    QTimer::singleShot(0, this, [this] { applyDesignSize(); });
    updateActions();
}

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
    return button->property(OwnModalResultProperty).toInt();
}

} // namespace kx
