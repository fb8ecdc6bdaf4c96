#include "platform/components/TPopupMenu.h"

#include "platform/components/TAction.h"
#include "platform/components/TImageList.h"
#include "platform/components/TMenuItem.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace kx {
namespace {

const char* const ItemProperty = "kxMenuItem";

// What only the menu knows of an item: its image (the menu's image list) and the default mark.
void applyMenuState(QAction* action, const TMenuItem* item, const TImageList* images, QMenu* menu)
{
    action->setIcon(images && item->imageIndex() >= 0 ? images->icon(item->imageIndex()) : QIcon());
    if (item->isDefault())
        menu->setDefaultAction(action);
    else if (menu->defaultAction() == action)
        menu->setDefaultAction(nullptr);
}

// A submenu's entry is its QMenu's own action; it mirrors the item as the item's QAction does.
void applySubmenuItem(QAction* action, const TMenuItem* item)
{
    action->setText(item->caption());
    action->setToolTip(item->hint());
    action->setEnabled(item->enabled());
    action->setVisible(item->visible());
    QFont font = action->font();
    font.setBold(item->isDefault());
    action->setFont(font);
}

void updateLinkedActions(TMenuItem* parent)
{
    for (TMenuItem* item : parent->items()) {
        if (TAction* action = item->action())
            action->update();
        updateLinkedActions(item);
    }
}

} // namespace

TPopupMenu::TPopupMenu(QObject* owner) : QObject(owner), items_(new TMenuItem(nullptr))
{
    items_->rootOf_ = this;
}

TPopupMenu::~TPopupMenu()
{
    delete menu_.data();
    delete items_; // detaches the items; the owned ones go with this object
}

void TPopupMenu::setImages(TImageList* images)
{
    images_ = images;
}

void TPopupMenu::popup(const QPoint& globalPos)
{
    QMenu* menu = preparePopup();
    menu->popup(globalPos);
}

void TPopupMenu::popupFor(QWidget* component, const QPoint& globalPos)
{
    popupComponent_ = component;
    popup(globalPos);
}

QMenu* TPopupMenu::preparePopup()
{
    if (OnPopup)
        OnPopup(this);
    updateLinkedActions(items_);

    if (menu_) {
        // The old menu may be the one whose entry is being handled right now.
        menu_->hide();
        menu_->deleteLater();
    }
    auto* parentWidget = qobject_cast<QWidget*>(popupComponent_.data());
    menu_ = new QMenu(parentWidget);
    menu_->setObjectName(objectName());
    buildInto(menu_, items_);
    return menu_;
}

TMenuItem* TPopupMenu::itemOf(const QAction* action)
{
    if (!action)
        return nullptr;
    return qvariant_cast<QPointer<TMenuItem>>(action->property(ItemProperty)).data();
}

void TPopupMenu::buildInto(QMenu* menu, TMenuItem* parent)
{
    for (TMenuItem* item : parent->items()) {
        if (!item->visible())
            continue;
        QAction* action = nullptr;
        const bool submenu = !item->isLine() && item->count() > 0;
        if (submenu) {
            QMenu* sub = menu->addMenu(item->caption());
            action = sub->menuAction();
            action->setProperty(ItemProperty, QVariant::fromValue(QPointer<TMenuItem>(item)));
            applySubmenuItem(action, item);
            buildInto(sub, item);
        } else {
            action = item->qAction();
            menu->addAction(action);
        }
        if (item->isLine())
            continue;
        applyMenuState(action, item, images_, menu);
        // Follow changes while the menu is open.
        QPointer<TMenuItem> guarded(item);
        QPointer<TImageList> images = images_;
        QPointer<QMenu> owner(menu);
        QObject::connect(item, &TMenuItem::changed, menu, [action, guarded, images, owner, submenu] {
            if (!guarded || !owner)
                return;
            if (submenu)
                applySubmenuItem(action, guarded);
            applyMenuState(action, guarded, images, owner);
        });
    }
}

} // namespace kx
