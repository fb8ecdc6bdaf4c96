// What the grid's user does directly: a double click runs the menu's default item, the copy
// keys put a cell's text on the clipboard.
#include "kxExportToSun/listframe/Base_ListFrame.h"

#include "platform/components/TAction.h"
#include "platform/components/TMenuItem.h"
#include "platform/data/TField.h"
#include "platform/widgets/Clipboard.h"

#include <QCursor>

namespace kx {

namespace {
// Runs a menu item as a click on it would: its action (update first, nothing when disabled),
// else its own click handler, else the fall-back action.
void runMenuItem(TMenuItem* item, TAction* fallback)
{
    if (TAction* action = item->action())
        action->execute();
    else if (item->OnClick)
        item->OnClick(item);
    else if (fallback)
        fallback->execute();
}
} // namespace

void TBaseListFrame::GridListDblClick(QObject*)
{
    const QPoint at = DBGridEh1->mapFromGlobal(QCursor::pos());
    const TGridCoord cell = DBGridEh1->MouseCoord(at.x(), at.y());
    const int firstDataRow = (DBGridEh1->options() & dgTitles) ? 1 : 0;
    if (cell.x < 0 || cell.y < firstDataRow)
        return;
    if (NacEdit->isDefault())
        runMenuItem(NacEdit, acEdit);
    if (NacOpen->isDefault())
        runMenuItem(NacOpen, acOpen);
}

void TBaseListFrame::DBGridEh1KeyDown(QObject*, int& key, TShiftState shift)
{
    if (key != Qt::Key_C || !(shift & ssCtrl))
        return;
    if (shift & ssShift) {
        // What the column shows, its key list mapped to its pick list.
        const int index = DBGridEh1->selectedIndex();
        if (index >= 0 && index < DBGridEh1->columns()->count())
            Clipboard::setText(DBGridEh1->columns()->items(index)->displayText());
        return;
    }
    // An empty list has fields but no record to read them from.
    const TField* field = DBGridEh1->selectedField();
    if (field && !field->dataSet()->isEmpty())
        Clipboard::setText(field->displayText());
}

} // namespace kx
