/*
 * Searches the list for a text, record by record from the current one and around the end. The
 * dialog reports each find to the frame's handler, and step stores its text and range in text_ and
 * range_; next repeats the search from these without the dialog. Both go through findNextRecord,
 * which leaves the dataset on the record it found or returns it to where it started. A miss is
 * told in the dialog by step and in a tooltip by next.
 */
#include "kxExportToSun/listframe/ListFrameFind.h"

#include "kxExportToSun/listframe/Base_ListFrame.h"
#include "kxExportToSun/listframe/ListFrameNodeIdentity.h"

#include "kxExportToSun/listframe/TkxFindDialog.h"
#include "packages/kxLib/TkxComboBoxValue.h"
#include "platform/data/DataSetScopes.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TDataSource.h"
#include "platform/components/TAction.h"
#include "platform/data/TField.h"

#include <QToolTip>

#include <algorithm>
#include <memory>
#include <vector>

namespace kx {

namespace {
// The check-box column and the change-state column are no text to search.
bool isSearchable(const TColumnEh* column)
{
    return column->visible()
           && column->fieldName().compare(QLatin1String("_Select"), Qt::CaseInsensitive) != 0
           && column->fieldName().compare(QLatin1String("L_XGBZ"), Qt::CaseInsensitive) != 0;
}

struct SearchColumn {
    TColumnEh* column;
    TField* numericField; // null unless the column's field is numeric
};

// Reads the current record, so the dataset must be moved first. The raw value is tried as well, so
// a number displayed as "1,234.50" can also be found by "1234.5".
bool showsText(const SearchColumn& c, const QString& text)
{
    if (c.column->displayText().contains(text, Qt::CaseSensitive))
        return true;
    return c.numericField && !c.numericField->isNull()
           && c.numericField->value().toString().contains(text, Qt::CaseSensitive);
}

} // namespace

ListFrameFind::ListFrameFind(TBaseListFrame& frame) : frame_(frame) {}

// There is no separate flag: the search is on exactly while the action has a handler.
bool ListFrameFind::enabled() const { return frame_.acFind->OnExecute.assigned(); }

// With a handler already assigned, switching on keeps it, whoever set it; switching off clears
// whichever is there.
void ListFrameFind::setEnabled(bool on)
{
    if (on == enabled())
        return;
    if (on)
        frame_.acFind->OnExecute = TNotifyEvent::bind(&frame_, &TBaseListFrame::acFindExecute);
    else
        frame_.acFind->OnExecute.clear();
}

void ListFrameFind::openDialog()
{
    const TDataSet* ds = listDataSet(frame_);
    TDBGridColumnsEh* columns = frame_.DBGridEh1->columns();
    if (!ds || !ds->active() || ds->isEmpty() || columns->count() == 0)
        return;
    auto dialog = std::make_unique<TkxFindDialog>(&frame_);
    for (int i = 0; i < columns->count(); ++i) {
        TColumnEh* column = columns->items(i);
        // The range key is the column's index as text, which findNextRecord turns back into a
        // number.
        if (isSearchable(column))
            dialog->AddRange(QString::number(i), column->title().caption());
    }
    // "All" is not a number, and that is what makes findNextRecord search every searchable column.
    // With a single column the choice would mean nothing.
    if (dialog->rangeBox()->count() > 1)
        dialog->rangeBox()->insertItemValue(0, QStringLiteral("<全部>"), QStringLiteral("All"));
    dialog->setFindText(text_);
    dialog->setRange(range_);
    dialog->OnFind = TFindEvent::bind(&frame_, &TBaseListFrame::DoFind);
    dialog->Execute();
}

QString FindNotFoundText(const QString& text)
{
    return QStringLiteral("没有找到“%1”").arg(text);
}

void ListFrameFind::step(TkxFindDialog* sender)
{
    // Stored before any check, so that next and a reopened dialog continue with what was last
    // entered, even if this step finds nothing.
    range_ = sender->Range();
    text_ = sender->FindText();
    sender->ShowMessage(QString());
    if (text_.isEmpty())
        return;
    TDataSet* ds = listDataSet(frame_);
    if (!ds || !ds->active() || ds->isEmpty())
        return;
    if (!findNextRecord())
        sender->ShowMessage(FindNotFoundText(text_));
}

void ListFrameFind::next(QObject* sender)
{
    if (!enabled())
        return;
    // Nothing searched yet: the dialog asks what to look for.
    if (text_.isEmpty()) {
        frame_.acFindExecute(sender);
        return;
    }
    const TDataSet* ds = listDataSet(frame_);
    if (!ds || !ds->active() || ds->isEmpty())
        return;
    if (findNextRecord())
        return;
    // Said beside the current line, without a box to close.
    TDBGridEh* grid = frame_.DBGridEh1;
    // Without a selected column the first one serves. An empty cell rectangle puts the tip at the
    // viewport's top left corner.
    const QRect cell = grid->cellRect(ds->recNo(), std::max(0, grid->selectedIndex()));
    const QPoint at = cell.isEmpty() ? QPoint(0, 0) : cell.bottomLeft();
    QToolTip::showText(grid->viewport()->mapToGlobal(at), FindNotFoundText(text_), grid);
}

// An empty search text does not count against it, because next then opens the dialog.
bool ListFrameFind::nextPossible() const
{
    const TDataSet* ds = listDataSet(frame_);
    return ds && ds->active() && !ds->isEmpty() && enabled();
}

// With 5 records and the current one 4, the order is 5, 1, 2, 3. The starting record is not
// tested, so a list of one record finds nothing.
bool ListFrameFind::findNextRecord()
{
    TDataSet* ds = listDataSet(frame_);

    bool isIndex = false;
    int k = range_.toInt(&isIndex);
    if (!isIndex)
        k = -1;
    TDBGridColumnsEh* columns = frame_.DBGridEh1->columns();
    std::vector<SearchColumn> searched;
    const auto add = [&searched](TColumnEh* column) {
        TField* field = column->field();
        searched.push_back({column, field && field->isNumeric() ? field : nullptr});
    };
    // A chosen column is taken as it is, without the isSearchable test. An index past the last
    // column leaves nothing to search, and the step ends as a miss.
    if (k < 0) {
        for (int i = 0; i < columns->count(); ++i) {
            if (isSearchable(columns->items(i)))
                add(columns->items(i));
        }
    } else if (k < columns->count()) {
        add(columns->items(k));
    }

    ControlsDisabledScope suspended(ds);
    const int start = ds->recNo();
    int count = ds->recordCount();
    // From the last record, or from no valid one, the walk begins at record 1.
    int i = start + 1;
    if (i > count || i < 1)
        i = 1;
    // Each record at most once, the starting one never: a dataset that misreports its record
    // number, or grows under the walk, still ends the step.
    const int limit = start >= 1 ? count - 1 : count;
    // With a start below 1, i never meets it, so the visit limit alone ends the loop after count
    // records.
    for (int visited = 0; i != start && visited < limit; ++visited) {
        ds->setRecNo(i);
        for (const SearchColumn& c : searched) {
            if (showsText(c, text_))
                return true;
        }
        ++i;
        // The count is read again after each move, so the wrap follows a dataset whose size
        // changes during the walk.
        count = ds->recordCount();
        if (i > count)
            i = 1;
    }
    // Only a miss gets here; a hit has returned with the dataset on the match. A start below 1
    // names no record to go back to.
    if (start >= 1)
        ds->setRecNo(start);
    return false;
}

} // namespace kx
