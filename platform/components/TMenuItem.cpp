/*
 * Keeps a tree of menu items and mirrors each one into a QAction that menus show. State flows one
 * way: a linked action's changes are copied through the setters, a setter that alters a value
 * emits changed(), and syncQAction() carries the result to the QAction. Clicks come back through
 * the QAction's triggered signal into click(). The tree links parent_ and items_ are separate from
 * QObject ownership, so insert(), remove() and the destructor keep both sides in step.
 */
#include "platform/components/TMenuItem.h"

#include "platform/components/TAction.h"
#include "platform/components/TPopupMenu.h"

#include <QAction>
#include <algorithm>

namespace kx {

TMenuItem::TMenuItem(QObject* owner) : QObject(owner), qaction_(new QAction(this))
{
    // The short-cut is shown; it is live only while the menu is open, when it picks the item.
    qaction_->setShortcutContext(Qt::WindowShortcut);
    // TPopupMenu::itemOf() reads this property under the same name to get from an entry back to
    // its item; the QPointer makes it yield null once the item is gone.
    qaction_->setProperty("kxMenuItem", QVariant::fromValue(QPointer<TMenuItem>(this)));
    connect(qaction_, &QAction::triggered, this, [this] { click(); });
    connect(this, &TMenuItem::changed, this, &TMenuItem::syncQAction);
    syncQAction();
}

void TMenuItem::syncQAction()
{
    qaction_->setSeparator(isLine());
    // Styles draw a separator's text as a section label beside the line.
    qaction_->setText(isLine() ? QString() : caption_);
    qaction_->setToolTip(hint_);
    qaction_->setVisible(visible_);
    qaction_->setEnabled(enabled_);
    // Checkable follows the mark itself, so an unchecked item is not checkable at all.
    qaction_->setCheckable(checked_);
    qaction_->setChecked(checked_);
    if (qaction_->shortcut() != shortCut_)
        qaction_->setShortcut(shortCut_);
    QFont font = qaction_->font();
    if (font.bold() != default_) {
        font.setBold(default_);
        qaction_->setFont(font);
    }
}

TMenuItem::~TMenuItem()
{
    if (parent_)
        parent_->items_.removeOne(this);
    // Children this item owns as a QObject are deleted later, in ~QObject, when items_ no longer
    // exists; with parent_ cleared their destructors do not reach for it.
    detachChildren();
}

void TMenuItem::detachChildren()
{
    for (TMenuItem* child : items_)
        child->parent_ = nullptr;
    items_.clear();
}

#define KX_MENUITEM_SETTER(Type, name, member) \
    void TMenuItem::name(Type value)           \
    {                                          \
        if (member == value)                   \
            return;                            \
        member = value;                        \
        emit changed();                        \
    }

KX_MENUITEM_SETTER(const QString&, setCaption, caption_)
KX_MENUITEM_SETTER(const QString&, setHint, hint_)
KX_MENUITEM_SETTER(bool, setVisible, visible_)
KX_MENUITEM_SETTER(bool, setEnabled, enabled_)
KX_MENUITEM_SETTER(bool, setChecked, checked_)
KX_MENUITEM_SETTER(int, setTag, tag_)
KX_MENUITEM_SETTER(int, setImageIndex, imageIndex_)
KX_MENUITEM_SETTER(const QKeySequence&, setShortCut, shortCut_)

#undef KX_MENUITEM_SETTER

void TMenuItem::setDefault(bool value)
{
    if (value == default_)
        return;
    // The old mark is cleared and announced before this item takes it, so no changed() handler
    // finds two defaults on the level.
    if (value && parent_) {
        for (TMenuItem* sibling : parent_->items_) {
            if (sibling != this && sibling->default_) {
                sibling->default_ = false;
                emit sibling->changed();
            }
        }
    }
    default_ = value;
    emit changed();
}

void TMenuItem::setAction(TAction* action)
{
    if (action == action_)
        return;
    disconnect(actionConnection_);
    action_ = action;
    if (action) {
        actionConnection_ = connect(action, &TAction::changed, this, &TMenuItem::syncFromAction);
        syncFromAction();
    }
    emit changed();
}

void TMenuItem::syncFromAction()
{
    if (!action_)
        return;
    // Each setter that finds a difference emits on its own: an action whose caption and hint both
    // changed gives two changed() signals.
    setCaption(action_->caption());
    setHint(action_->hint());
    setImageIndex(action_->imageIndex());
    setShortCut(action_->shortCut());
    setVisible(action_->visible());
    setEnabled(action_->enabled());
    setChecked(action_->checked());
}

int TMenuItem::indexOf(const TMenuItem* item) const
{
    return static_cast<int>(items_.indexOf(const_cast<TMenuItem*>(item)));
}

void TMenuItem::add(TMenuItem* item)
{
    insert(static_cast<int>(items_.size()), item);
}

void TMenuItem::insert(int index, TMenuItem* item)
{
    if (!item || item == this)
        return;
    for (const TMenuItem* p = this; p; p = p->parent_) {
        if (p == item)
            return; // an item cannot hold its own ancestor
    }
    if (item->parent_)
        item->parent_->remove(item);
    // Clamped only after the item has left its old parent, which may be this one: moving A in A,
    // B, C to index 3 first leaves B, C, so 3 becomes 2 and the result is B, C, A.
    index = std::clamp(index, 0, static_cast<int>(items_.size()));
    items_.insert(index, item);
    item->parent_ = this;
    if (item->default_) {
        for (TMenuItem* sibling : items_) {
            if (sibling != item && sibling->default_) {
                sibling->default_ = false;
                emit sibling->changed();
            }
        }
    }
    emit changed();
}

void TMenuItem::remove(TMenuItem* item)
{
    if (!item || !items_.removeOne(item))
        return;
    item->parent_ = nullptr;
    emit changed();
}

TPopupMenu* TMenuItem::menu() const
{
    const TMenuItem* p = this;
    while (p->parent_)
        p = p->parent_;
    return p->rootOf_;
}

TMenuItem* TMenuItem::defaultItem() const
{
    for (TMenuItem* child : items_) {
        if (child->default_)
            return child;
    }
    return nullptr;
}

void TMenuItem::click()
{
    if (!enabled_)
        return;
    // A linked action takes precedence and OnClick is not called. The pointer turns null when the
    // action is destroyed, and OnClick then applies again.
    if (action_) {
        action_->execute();
        return;
    }
    if (OnClick)
        OnClick(this);
}

} // namespace kx
