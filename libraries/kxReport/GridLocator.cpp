/*
 * Searches a widget tree recursively in pre-order, so a grid nested deep in an earlier child wins
 * over one directly in a later child.
 */
#include "libraries/kxReport/GridLocator.h"

#include "platform/grid/TDBGridEh.h"

namespace kx::report {

TDBGridEh* findFirstGrid(QWidget* view)
{
    if (!view)
        return nullptr;
    if (auto* grid = qobject_cast<TDBGridEh*>(view))
        return grid;
    for (QObject* child : view->children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            if (TDBGridEh* grid = findFirstGrid(widget))
                return grid;
    return nullptr;
}

} // namespace kx::report
