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

void applyItem(QAction* action, const TMenuItem* item, const TImageList* images, QMenu* menu)
{
    action->setText(item->caption());
    action->setToolTip(item->hint());
    action->setEnabled(item->enabled());
    action->setVisible(item->visible());
    action->setCheckable(item->checked());
    action->setChecked(item->checked());
    action->setIcon(images && item->imageIndex() >= 0 ? images->icon(item->imageIndex()) : QIcon());
    // The short-cut is shown; the form dispatches it, so it must not fire from here.
    action->setShortcut(item->shortCut());
    action->setShortcutContext(Qt::WidgetShortcut);
    QFont font = action->font();
    font.setBold(item->isDefault());
    action->setFont(font);
    if (item->isDefault())
        menu->setDefaultAction(action);
    else if (menu->defaultAction() == action)
        menu->setDefaultAction(nullptr);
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
        if (item->isLine()) {
            action = menu->addSeparator();
        } else if (item->count() > 0) {
            QMenu* sub = menu->addMenu(item->caption());
            action = sub->menuAction();
            buildInto(sub, item);
        } else {
            action = menu->addAction(item->caption());
        }
        action->setProperty(ItemProperty, QVariant::fromValue(QPointer<TMenuItem>(item)));
        if (!item->isLine()) {
            applyItem(action, item, images_, menu);
            QPointer<TMenuItem> guarded(item);
            QObject::connect(action, &QAction::triggered, action, [guarded] {
                if (guarded)
                    guarded->click();
            });
            // Follow changes while the menu is open.
            QPointer<TImageList> images = images_;
            QPointer<QMenu> owner(menu);
            QObject::connect(item, &TMenuItem::changed, action, [action, guarded, images, owner] {
                if (guarded && owner)
                    applyItem(action, guarded, images, owner);
            });
        }
    }
}

} // namespace kx
