#pragma once

#include "platform/components/TImageList.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>

#include "kxplatform_export.h"

namespace kx {

class TAction;

// An ordered list of actions sharing one image list. An action list owned by a form or by a
// frame placed on a form takes part in the form's short-cut dispatch (TForm::actionLists()).
class KXPLATFORM_EXPORT TActionList : public QObject {
    Q_OBJECT
public:
    explicit TActionList(QObject* owner = nullptr);
    ~TActionList() override;

    TImageList* images() const { return images_; }
    void setImages(TImageList* images);

    int actionCount() const { return actions_.size(); }
    TAction* action(int index) const { return actions_.at(index); }
    const QList<TAction*>& actions() const { return actions_; }
    int indexOf(const TAction* action) const;
    // Moves an action of this list to position index.
    void moveAction(TAction* action, int index);

    // The first visible action (in list order) with this short-cut that executes. An action
    // whose update handler leaves it disabled, or without an execute handler, does not consume
    // the key and the search goes on. True when an action ran.
    bool isShortCut(QKeyCombination key);
    // Runs the update handlers of the visible actions with this short-cut, so that their
    // QActions tell Qt whether the key would be taken; true when one of them would execute.
    bool updateShortCut(QKeyCombination key);

    // Runs the update handler of every action.
    void updateActions();

signals:
    void changed();

private:
    friend class TAction;
    void insertAction(TAction* action);
    void removeAction(TAction* action);

    QPointer<TImageList> images_;
    QMetaObject::Connection imagesConnection_;
    QList<TAction*> actions_;
};

} // namespace kx
