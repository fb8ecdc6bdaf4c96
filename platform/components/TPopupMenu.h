#pragma once

#include "platform/components/TImageList.h"
#include "platform/core/base/Event.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <QMenu>

#include "kxplatform_export.h"

namespace kx {

class TMenuItem;

// A context menu over a tree of TMenuItems. Before it shows, the before-showing handler
// OnPopup runs (with the menu as sender), then the actions of linked items are updated and a
// QMenu is built afresh from the items' own QActions: hidden items stay out, the default item
// is the menu's default action (bold), images come from the menu's image list; an item with
// children becomes a submenu. Triggering an entry clicks its item.
class KXPLATFORM_EXPORT TPopupMenu : public QObject {
    Q_OBJECT
public:
    explicit TPopupMenu(QObject* owner = nullptr);
    ~TPopupMenu() override;

    // The top level: its children are the menu's items.
    TMenuItem* items() const { return items_; }

    TImageList* images() const { return images_; }
    void setImages(TImageList* images);

    // The control the menu was last opened for (set by popupFor / setPopupComponent).
    QObject* popupComponent() const { return popupComponent_; }
    void setPopupComponent(QObject* component) { popupComponent_ = component; }

    // Shows the menu at a global screen position, without blocking.
    void popup(const QPoint& globalPos);
    // The same, for a control (which becomes popupComponent()).
    void popupFor(QWidget* component, const QPoint& globalPos);
    // Runs OnPopup and builds the QMenu as popup() does, without showing it: for tests and
    // for callers that show the QMenu themselves. The menu stays valid until the next build
    // or the TPopupMenu's destruction.
    QMenu* preparePopup();
    // The QMenu of the last build; null before the first.
    QMenu* builtMenu() const { return menu_; }
    // The item behind an entry of the built QMenu; null for other actions.
    static TMenuItem* itemOf(const QAction* action);

    // The before-showing handler; comparable, so a component can save and restore it.
    TNotifyEvent OnPopup;

private:
    void buildInto(QMenu* menu, TMenuItem* parent);

    TMenuItem* items_;
    QPointer<TImageList> images_;
    QPointer<QObject> popupComponent_;
    QPointer<QMenu> menu_;
};

} // namespace kx
