/*
 * Holds the state of a user command and mirrors it to a QAction and to linked buttons. Setters
 * emit changed only on a real change; that signal refreshes the QAction and each button link.
 * Triggers and clicks come back through execute(), which runs OnUpdate before deciding whether
 * OnExecute may run.
 */
#include "platform/components/TAction.h"

#include "platform/components/TActionList.h"
#include "platform/components/TImageList.h"

#include <QAbstractButton>
#include <QAction>

namespace kx {

TAction::TAction(QObject* owner) : QObject(owner), qaction_(new QAction(this))
{
    qaction_->setShortcutContext(Qt::WindowShortcut);
    connect(qaction_, &QAction::triggered, this, [this] { execute(); });
    connect(this, &TAction::changed, this, &TAction::syncQAction);
    // The connection reacts only to later changes, so the initial state is copied here.
    syncQAction();
}

TAction::~TAction()
{
    if (actionList_)
        actionList_->removeAction(this);
}

void TAction::setCaption(const QString& caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    emit changed();
}

void TAction::setHint(const QString& hint)
{
    if (hint == hint_)
        return;
    hint_ = hint;
    emit changed();
}

void TAction::setImageIndex(int index)
{
    if (index == imageIndex_)
        return;
    imageIndex_ = index;
    emit changed();
}

void TAction::setShortCut(const QKeySequence& key)
{
    if (key == shortCut_)
        return;
    shortCut_ = key;
    emit changed();
}

void TAction::setVisible(bool visible)
{
    if (visible == visible_)
        return;
    visible_ = visible;
    emit changed();
}

void TAction::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    emit changed();
}

void TAction::setChecked(bool checked)
{
    if (checked == checked_)
        return;
    checked_ = checked;
    emit changed();
}

void TAction::setActionList(TActionList* list)
{
    if (list == actionList_)
        return;
    if (actionList_)
        actionList_->removeAction(this);
    // Set before insertAction, so a nested call with the same list returns at once.
    actionList_ = list;
    if (list)
        list->insertAction(this);
    emit changed();
}

int TAction::index() const
{
    return actionList_ ? actionList_->indexOf(this) : -1;
}

TImageList* TAction::images() const
{
    return actionList_ ? actionList_->images() : nullptr;
}

QIcon TAction::icon() const
{
    TImageList* list = images();
    return list && imageIndex_ >= 0 ? list->icon(imageIndex_) : QIcon();
}

// Returns whether an OnUpdate handler ran. The sync follows in both cases, because it also picks
// up an OnExecute assigned since the last one.
bool TAction::update()
{
    if (!OnUpdate) {
        syncQAction();
        return false;
    }
    OnUpdate(this);
    syncQAction();
    return true;
}

void TAction::syncQAction()
{
    qaction_->setText(caption_);
    qaction_->setToolTip(hint_);
    qaction_->setIcon(icon());
    const QList<QKeySequence> keys = shortCutKeys(shortCut_);
    if (qaction_->shortcuts() != keys)
        qaction_->setShortcuts(keys);
    qaction_->setVisible(visible_);
    // An action without an OnExecute handler shows as disabled, whatever enabled_ says.
    qaction_->setEnabled(enabled_ && OnExecute.assigned());
    qaction_->setCheckable(checked_);
    // Triggering a checkable QAction flips its mark; the sync inside execute() sets it back to
    // checked_, which stays the authority.
    qaction_->setChecked(checked_);
}

bool TAction::execute()
{
    // OnUpdate may change enabled_, so the test below must come after it.
    update();
    if (!enabled_ || !OnExecute)
        return false;
    OnExecute(this);
    return true;
}

void TAction::imagesChanged()
{
    emit changed();
}

namespace {

// Lives as a child of the button; one per button.
class ButtonActionLink : public QObject {
public:
    ButtonActionLink(QAbstractButton* button, TAction* action)
        : QObject(button), button_(button), action_(action)
    {
        setObjectName(QStringLiteral("kxButtonActionLink"));
        connect(action, &TAction::changed, this, &ButtonActionLink::apply);
        connect(button, &QAbstractButton::clicked, this, [this] {
            if (action_)
                action_->execute();
        });
        apply();
    }

    TAction* action() const { return action_; }

private:
    void apply()
    {
        if (!action_)
            return;
        button_->setText(action_->caption());
        button_->setToolTip(action_->hint());
        const QIcon icon = action_->icon();
        // An action without an icon leaves the button's own icon in place.
        if (!icon.isNull())
            button_->setIcon(icon);
        button_->setEnabled(action_->enabled());
        if (button_->isCheckable())
            button_->setChecked(action_->checked());
        if (!action_->visible())
            button_->hide();
        else if (button_->parentWidget()) // never turn a loose button into a window
            button_->setVisible(true);
    }

    QAbstractButton* button_;
    // The link belongs to the button and can outlive the action; this then reads null, and clicks
    // do nothing.
    QPointer<TAction> action_;
};

ButtonActionLink* linkOf(const QAbstractButton* button)
{
    for (QObject* child : button->children()) {
        // The link class has no Q_OBJECT macro, so qobject_cast cannot be used for it.
        if (auto* link = dynamic_cast<ButtonActionLink*>(child))
            return link;
    }
    return nullptr;
}

// Makes the two Enter keys equal: keypad Enter arrives as Key_Enter with KeypadModifier and
// becomes plain Key_Return. Other modifiers are kept.
QKeyCombination normalized(QKeyCombination key)
{
    Qt::Key k = key.key();
    if (k == Qt::Key_Enter)
        k = Qt::Key_Return;
    return QKeyCombination(key.keyboardModifiers() & ~Qt::KeypadModifier, k);
}

} // namespace

void setButtonAction(QAbstractButton* button, TAction* action)
{
    if (!button)
        return;
    ButtonActionLink* link = linkOf(button);
    if (link && link->action() == action)
        return;
    // The old link goes first, so a click never runs two actions. With a null action the button
    // keeps its last caption and state.
    delete link;
    if (action)
        new ButtonActionLink(button, action);
}

TAction* buttonAction(const QAbstractButton* button)
{
    ButtonActionLink* link = button ? linkOf(button) : nullptr;
    return link ? link->action() : nullptr;
}

QList<QKeySequence> shortCutKeys(const QKeySequence& shortCut)
{
    if (shortCut.isEmpty())
        return {};
    const QKeyCombination first = shortCut[0];
    const Qt::Key k = first.key();
    // A single Return or Enter chord gets its twin with the same modifiers: Ctrl+Return yields
    // Ctrl+Return and Ctrl+Enter. Multi-chord sequences stay as they are.
    if (shortCut.count() == 1 && (k == Qt::Key_Return || k == Qt::Key_Enter)) {
        const Qt::Key other = k == Qt::Key_Return ? Qt::Key_Enter : Qt::Key_Return;
        return {shortCut, QKeySequence(QKeyCombination(first.keyboardModifiers(), other))};
    }
    return {shortCut};
}

bool shortCutMatches(const QKeySequence& shortCut, QKeyCombination key)
{
    if (shortCut.isEmpty())
        return false;
    // Compares only the first chord of the sequence.
    return normalized(shortCut[0]) == normalized(key);
}

} // namespace kx
