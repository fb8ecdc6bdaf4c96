#pragma once

#include "platform/components/TActionList.h"
#include "platform/core/base/Event.h"

#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "kxplatform_export.h"

class QAbstractButton;
class QAction;

namespace kx {

// A user command: caption, hint, image, short-cut, visibility and enabled state, with an
// execute handler and an update handler. Controls linked to the action (menu items, buttons)
// mirror its properties and follow every change; the owner is the frame or form holding it.
// Setters do nothing when the value is unchanged; every real change emits changed().
//
// The action is a thin layer over the QAction it owns (qAction()): caption as text ("&" is Qt's
// mnemonic), hint as tool tip, icon, short-cut (window context; Return also answers to Enter),
// visibility and check state are mirrored. The QAction is enabled only while the action is
// enabled and has an execute handler, so Qt leaves a key no action would take to the focused
// control. Triggering the QAction executes the action; the form an action list is on routes its
// short-cuts through its ordered action lists (TForm).
class KXPLATFORM_EXPORT TAction : public QObject {
    Q_OBJECT
public:
    explicit TAction(QObject* owner = nullptr);
    ~TAction() override;

    // Caption with "&" accelerator marks ("&&" for a literal "&").
    const QString& caption() const { return caption_; }
    void setCaption(const QString& caption);
    const QString& hint() const { return hint_; }
    void setHint(const QString& hint);
    // Index into the action list's image list; -1 for none.
    int imageIndex() const { return imageIndex_; }
    void setImageIndex(int index);
    const QKeySequence& shortCut() const { return shortCut_; }
    void setShortCut(const QKeySequence& key);
    bool visible() const { return visible_; }
    void setVisible(bool visible);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool checked() const { return checked_; }
    void setChecked(bool checked);

    // The list the action belongs to (not its owner); joining a list appends the action.
    TActionList* actionList() const { return actionList_; }
    void setActionList(TActionList* list);
    // Position in the action list; -1 without one.
    int index() const;

    // The images of the action list, null without one; the action's icon from them.
    TImageList* images() const;
    QIcon icon() const;

    // Runs the update handler, then the execute handler when the action is enabled and has
    // one. Returns whether the execute handler ran.
    bool execute();
    // Runs the update handler (when assigned); returns whether there was one.
    bool update();

    // The QAction behind the action.
    QAction* qAction() const { return qaction_; }
    // Re-reads what the QAction's enabled state depends on (the execute handler is a plain
    // member, so assigning it is not noticed by itself).
    void syncQAction();

    // Handlers, called with the action as sender.
    TNotifyEvent OnExecute;
    TNotifyEvent OnUpdate;

signals:
    // A property that linked controls mirror changed (also the image list behind imageIndex).
    void changed();

private:
    friend class TActionList;
    void imagesChanged();

    QString caption_;
    QString hint_;
    int imageIndex_ = -1;
    QKeySequence shortCut_;
    bool visible_ = true;
    bool enabled_ = true;
    bool checked_ = false;
    QPointer<TActionList> actionList_;
    QAction* qaction_ = nullptr;
};

// Links a button to an action (null unlinks): the button then shows the action's caption (the
// "&" marks become the button's mnemonic), hint as tool tip, image (when the action has one),
// visibility and enabled state, follows every change, and a click executes the action.
// A button is linked to at most one action; linking another replaces the link.
KXPLATFORM_EXPORT void setButtonAction(QAbstractButton* button, TAction* action);
KXPLATFORM_EXPORT TAction* buttonAction(const QAbstractButton* button);

// True when the key (Qt::Key_Enter counts as Qt::Key_Return, the keypad flag is ignored)
// equals the first key of the short-cut.
KXPLATFORM_EXPORT bool shortCutMatches(const QKeySequence& shortCut, QKeyCombination key);
// The key sequences Qt is to answer for a short-cut: Return and Enter both stand for the
// keyboard's two Enter keys.
KXPLATFORM_EXPORT QList<QKeySequence> shortCutKeys(const QKeySequence& shortCut);

} // namespace kx
