/*
 * Keeps the frame's action lists registered with the form it stands on and holds back tool tips
 * while hints are off. Parent changes and shows lead to registration, and registeredForm_
 * remembers which form must later be asked to remove the lists. Tool tips are stopped in event()
 * for the frame itself and in eventFilter() for the controls that watchHints() has hooked.
 */
#include "platform/components/TFrame.h"

#include "platform/components/Component.h"
#include "platform/components/TActionList.h"
#include "platform/components/TForm.h"

#include <QChildEvent>
#include <QEvent>

namespace kx {

TFrame::TFrame(QWidget* owner) : QFrame(owner) {}

TFrame::~TFrame()
{
    unregisterActionLists();
}

void TFrame::setZOrder(bool topMost)
{
    if (topMost)
        raise();
    else
        lower();
}

void TFrame::registerActionLists()
{
    TForm* form = parentForm(this);
    // The old form must be left before registeredForm_ is overwritten, because removal goes
    // through that pointer.
    if (form != registeredForm_) {
        unregisterActionLists();
        registeredForm_ = form;
    }
    if (!form)
        return;
    for (TActionList* list : ownedComponents<TActionList>(this))
        form->addActionList(list);
}

void TFrame::unregisterActionLists()
{
    if (!registeredForm_)
        return;
    for (TActionList* list : ownedComponents<TActionList>(this))
        registeredForm_->removeActionList(list);
    registeredForm_ = nullptr;
}

bool TFrame::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    // ParentChange reaches only the widget that was itself moved, so Show catches a frame whose
    // container was placed on a form.
    case QEvent::Show:
        registerActionLists();
        break;
    case QEvent::ToolTip:
        if (!showHint_) {
            event->ignore();
            return true;
        }
        break;
    case QEvent::ChildPolished:
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            watchHints(child);
        break;
    default:
        break;
    }
    return QFrame::event(event);
}

bool TFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip && !showHint_)
        return true; // hints of the controls on the frame follow the frame
    return QFrame::eventFilter(watched, event);
}

void TFrame::watchHints(QWidget* widget)
{
    // Qt keeps one entry per filter object, so hooking a widget again does not filter its events
    // twice.
    widget->installEventFilter(this);
    for (QWidget* w : widget->findChildren<QWidget*>())
        w->installEventFilter(this);
}

} // namespace kx
