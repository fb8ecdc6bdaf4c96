#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "kxplatform_export.h"

namespace kx {

// Components sit on Qt's ownership: a component's owner is its QObject parent, its name is its
// objectName, and the components an owner holds are its children in creation order.

// The components of type T that owner holds directly, in creation order.
template<typename T>
QList<T*> ownedComponents(const QObject* owner)
{
    QList<T*> result;
    if (!owner)
        return result;
    for (QObject* child : owner->children()) {
        if (T* component = qobject_cast<T*>(child))
            result.append(component);
    }
    return result;
}

// The component of type T named name that owner holds directly; null when there is none.
// Names compare without regard to ASCII letter case, as component names do.
template<typename T = QObject>
T* findComponent(const QObject* owner, const QString& name)
{
    if (!owner || name.isEmpty())
        return nullptr;
    for (QObject* child : owner->children()) {
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0) {
            if (T* component = qobject_cast<T*>(child))
                return component;
        }
    }
    return nullptr;
}

// The owner of a component: its QObject parent, or for a top-level form the application
// object that holds it.
KXPLATFORM_EXPORT QObject* componentOwner(const QObject* component);

} // namespace kx
