/*
 * Finds a component's owner: the application for a form that has one, otherwise the QObject
 * parent, and null for null.
 */
#include "platform/components/Component.h"

#include "platform/components/TApplication.h"
#include "platform/components/TForm.h"

namespace kx {

QObject* componentOwner(const QObject* component)
{
    if (!component)
        return nullptr;
    if (auto* form = qobject_cast<const TForm*>(component)) {
        if (form->application())
            return form->application();
    }
    return component->parent();
}

} // namespace kx
