/*
 * Holds actions in a fixed order, passes image changes on to them and answers keys from them,
 * first to last. Joining, leaving, moving and setting other images emit changed(), which a form's
 * short-cut sync listens to. A key takes two passes: updateShortCut() runs the update handlers so
 * that enabled states are current, then isShortCut() executes the first action that takes the key.
 * Actions are not owned here; the destructor only detaches them.
 */
#include "platform/components/TActionList.h"

#include "platform/components/TAction.h"
#include "platform/components/TForm.h"
#include "platform/components/TFrame.h"
#include "platform/components/TImageList.h"

#include <algorithm>

namespace kx {

TActionList::TActionList(QObject* owner) : QObject(owner)
{
    // Join the short-cut dispatch of the form the list is on.
    if (auto* form = qobject_cast<TForm*>(owner))
        form->addActionList(this);
    else if (auto* frame = qobject_cast<TFrame*>(owner))
        frame->registerActionLists();
}

TActionList::~TActionList()
{
    const QList<TAction*> actions = actions_;
    // Emptied before changed() goes out, so a form that re-reads actions() finds none and drops
    // their QActions.
    actions_.clear();
    for (TAction* action : actions)
        action->actionList_ = nullptr;
    // A form answering the actions' short-cuts lets go of them.
    emit changed();
}

void TActionList::setImages(TImageList* images)
{
    if (images == images_)
        return;
    // Without this the old image list would go on refreshing the actions. On the first call there
    // is no connection yet and nothing happens.
    disconnect(imagesConnection_);
    images_ = images;
    if (images) {
        imagesConnection_ = connect(images, &TImageList::changed, this, [this] {
            for (TAction* action : actions_)
                action->imagesChanged();
        });
    }
    for (TAction* action : actions_)
        action->imagesChanged();
    emit changed();
}

int TActionList::indexOf(const TAction* action) const
{
    return static_cast<int>(actions_.indexOf(const_cast<TAction*>(action)));
}

void TActionList::moveAction(TAction* action, int index)
{
    const int from = indexOf(action);
    if (from < 0)
        return;
    // With three actions, index 7 becomes 2 and -4 becomes 0. The upper bound cannot be negative,
    // since the action was found.
    index = std::clamp(index, 0, static_cast<int>(actions_.size()) - 1);
    if (from == index)
        return;
    actions_.move(from, index);
    emit changed();
}

bool TActionList::isShortCut(QKeyCombination key)
{
    // Handlers may add or free actions; walk a guarded copy.
    QList<QPointer<TAction>> candidates;
    for (TAction* action : actions_) {
        if (action->visible() && shortCutMatches(action->shortCut(), key))
            candidates.append(action);
    }
    for (const QPointer<TAction>& action : candidates) {
        // Checked again because an earlier candidate's handler may have hidden or freed this one.
        if (action && action->visible() && action->execute())
            return true;
    }
    return false;
}

bool TActionList::updateShortCut(QKeyCombination key)
{
    QList<QPointer<TAction>> candidates;
    for (TAction* action : actions_) {
        if (action->visible() && shortCutMatches(action->shortCut(), key))
            candidates.append(action);
    }
    bool taken = false;
    for (const QPointer<TAction>& action : candidates) {
        if (!action)
            continue;
        action->update();
        // Only the answer is settled by the first taker; the remaining candidates still get their
        // update.
        taken = taken || (action->visible() && action->enabled() && action->OnExecute.assigned());
    }
    return taken;
}

void TActionList::updateActions()
{
    QList<QPointer<TAction>> all(actions_.begin(), actions_.end());
    for (const QPointer<TAction>& action : all) {
        if (action)
            action->update();
    }
}

void TActionList::insertAction(TAction* action)
{
    if (!actions_.contains(action)) {
        actions_.append(action);
        emit changed();
    }
}

void TActionList::removeAction(TAction* action)
{
    if (actions_.removeOne(action))
        emit changed();
}

} // namespace kx
