#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>

#include "kxLib_export.h"

namespace kx {

// A pick-only drop-down list whose item texts have a parallel list of values: entry i shows
// text i and stands for value i. Entries can be inserted anywhere, the top included.
class KXLIB_EXPORT TkxComboBoxValue : public QComboBox {
    Q_OBJECT
public:
    explicit TkxComboBoxValue(QWidget* owner = nullptr);

    // Appends an entry; returns its index.
    int AddItemValue(const QString& itemText, const QString& value);
    // Inserts an entry at index (clamped to 0..count); 0 puts it at the top.
    void insertItemValue(int index, const QString& itemText, const QString& value);
    void removeItemValue(int index);
    void clearItemValues();

    const QStringList& Values() const { return values_; }
    QStringList Items() const;

    // -1 when nothing is selected.
    int ItemIndex() const { return currentIndex(); }
    // An index out of range leaves no selection.
    void setItemIndex(int index);

    // The selected entry's value; empty when nothing is selected.
    QString Value() const;
    // Selects the first entry whose value equals value exactly; no selection when none does.
    void setValue(const QString& value);
    int indexOfValue(const QString& value) const { return static_cast<int>(values_.indexOf(value)); }

private:
    QStringList values_;
};

} // namespace kx
