#pragma once

#include "platform/components/TAction.h"
#include "platform/core/base/Event.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "kxplatform_export.h"

class QAction;

namespace kx {

class TPopupMenu;

// One item of a popup menu: caption with "&" marks ("-" makes a separator), ordered child
// items (a submenu), visibility, enabled state, check mark, default mark, tag, image, short-cut,
// a click handler and an optional link to an action. A linked item copies the action's
// caption, hint, image, short-cut, visibility and enabled state, and again at every change of
// the action; clicking it executes the action.
// The owner (QObject parent) frees the item; the parent item only orders it. Setters do
// nothing when the value is unchanged; every real change emits changed().
// The item shows itself through a QAction of its own (qAction()): caption, hint, visibility,
// enabled and check state, short-cut text, separator, the default item in a bold font;
// triggering it clicks the item. The menu adds the image when it builds.
class KXPLATFORM_EXPORT TMenuItem : public QObject {
    Q_OBJECT
public:
    explicit TMenuItem(QObject* owner = nullptr);
    ~TMenuItem() override;

    const QString& caption() const { return caption_; }
    void setCaption(const QString& caption);
    bool isLine() const { return caption_ == QStringLiteral("-"); }
    const QString& hint() const { return hint_; }
    void setHint(const QString& hint);
    bool visible() const { return visible_; }
    void setVisible(bool visible);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool checked() const { return checked_; }
    void setChecked(bool checked);
    int tag() const { return tag_; }
    void setTag(int tag);
    // Index into the menu's image list; -1 for none.
    int imageIndex() const { return imageIndex_; }
    void setImageIndex(int index);
    const QKeySequence& shortCut() const { return shortCut_; }
    void setShortCut(const QKeySequence& key);

    // The default item of its menu level, shown bold. Marking an item removes the mark from
    // its siblings, so a menu level has at most one default item.
    bool isDefault() const { return default_; }
    void setDefault(bool value);

    TAction* action() const { return action_; }
    void setAction(TAction* action); // null unlinks; the item keeps the copied properties

    // Children, in order.
    int count() const { return items_.size(); }
    TMenuItem* item(int index) const { return items_.at(index); }
    const QList<TMenuItem*>& items() const { return items_; }
    int indexOf(const TMenuItem* item) const;
    // Appends / inserts a child; an item that has another parent leaves it first.
    void add(TMenuItem* item);
    void insert(int index, TMenuItem* item);
    void remove(TMenuItem* item);
    TMenuItem* parentItem() const { return parent_; }
    // The popup menu the item is part of (through its parents); null when detached.
    TPopupMenu* menu() const;
    // The default item among the children; null when none.
    TMenuItem* defaultItem() const;

    // What a user's click does: nothing when disabled; a linked action is executed; otherwise
    // the click handler is called with the item as sender.
    void click();

    QAction* qAction() const { return qaction_; }

    TNotifyEvent OnClick;

signals:
    void changed();

private:
    friend class TPopupMenu;
    void syncFromAction();
    void syncQAction();
    void detachChildren();

    QString caption_;
    QString hint_;
    bool visible_ = true;
    bool enabled_ = true;
    bool checked_ = false;
    bool default_ = false;
    int tag_ = 0;
    int imageIndex_ = -1;
    QKeySequence shortCut_;
    QPointer<TAction> action_;
    QMetaObject::Connection actionConnection_;
    TMenuItem* parent_ = nullptr;
    TPopupMenu* rootOf_ = nullptr; // set on a menu's root item
    QList<TMenuItem*> items_;
    QAction* qaction_ = nullptr;
};

} // namespace kx
