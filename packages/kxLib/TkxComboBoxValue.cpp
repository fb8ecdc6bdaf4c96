/*
 * Keeps values_ in step with the box's entries by changing both at the same index. The value list
 * is changed first, so a slot that runs on Qt's selection signal and asks for Value() already
 * finds the matching value.
 */
#include "packages/kxLib/TkxComboBoxValue.h"

#include <algorithm>

namespace kx {

TkxComboBoxValue::TkxComboBoxValue(QWidget* owner) : QComboBox(owner)
{
    setEditable(false);
}

int TkxComboBoxValue::AddItemValue(const QString& itemText, const QString& value)
{
    insertItemValue(count(), itemText, value);
    return count() - 1;
}

void TkxComboBoxValue::insertItemValue(int index, const QString& itemText, const QString& value)
{
    // With 3 entries, index 7 becomes 3 and appends, and -2 becomes 0.
    index = std::clamp(index, 0, count());
    // A drop-down list gains entries without gaining a selection; Qt would select the first
    // entry put into an empty box.
    const bool hadSelection = currentIndex() >= 0;
    values_.insert(index, value);
    insertItem(index, itemText);
    if (!hadSelection)
        setCurrentIndex(-1);
}

void TkxComboBoxValue::removeItemValue(int index)
{
    if (index < 0 || index >= count())
        return;
    values_.removeAt(index);
    removeItem(index);
}

void TkxComboBoxValue::clearItemValues()
{
    values_.clear();
    clear();
}

QStringList TkxComboBoxValue::Items() const
{
    QStringList items;
    items.reserve(count());
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    return items;
}

void TkxComboBoxValue::setItemIndex(int index)
{
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

QString TkxComboBoxValue::Value() const
{
    const int i = currentIndex();
    // The second bound covers entries added through QComboBox's own methods, which have no value
    // here and give an empty string.
    return i >= 0 && i < values_.size() ? values_.at(i) : QString();
}

void TkxComboBoxValue::setValue(const QString& value)
{
    // An unknown value gives -1, which setItemIndex turns into no selection.
    setItemIndex(indexOfValue(value));
}

} // namespace kx
