/*
 * Keeps an ordered list of strings and emits changed() when it is modified. The modifying methods
 * alter items_ first and then call notifyChange, which either emits at once or, inside
 * beginUpdate/endUpdate, only sets pending_. Brackets nest through updateCount_, and each
 * beginUpdate needs its endUpdate, or notifications stay held back.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "kxcore_export.h"

namespace kx {

// A list of texts with update brackets: while an update is open, the change notification is
// held back, and one notification follows the last EndUpdate when something changed.
class KXCORE_EXPORT TStringList : public QObject {
    Q_OBJECT
public:
    explicit TStringList(QObject* owner = nullptr) : QObject(owner) {}

    int count() const { return static_cast<int>(items_.size()); }
    const QString& operator[](int index) const { return items_.at(index); }
    const QString& at(int index) const { return items_.at(index); }
    const QStringList& items() const { return items_; }
    int indexOf(const QString& text) const { return static_cast<int>(items_.indexOf(text)); }

    void add(const QString& text)
    {
        items_.append(text);
        notifyChange();
    }
    void insert(int index, const QString& text)
    {
        items_.insert(index, text);
        notifyChange();
    }
    void set(int index, const QString& text)
    {
        items_[index] = text;
        notifyChange();
    }
    void remove(int index)
    {
        items_.removeAt(index);
        notifyChange();
    }
    void clear()
    {
        // Clearing an empty list notifies nobody, whereas set and assign notify even when the
        // content stays the same.
        if (!items_.isEmpty()) {
            items_.clear();
            notifyChange();
        }
    }
    void assign(const QStringList& items)
    {
        items_ = items;
        notifyChange();
    }
    // Fills the list from a delimited text ("1,2,3").
    void setCommaText(const QString& text, QChar separator = u',')
    {
        // Splitting an empty text would give one empty item, not an empty list. Empty parts inside
        // a text are kept: "a,,b" gives three items.
        assign(text.isEmpty() ? QStringList {} : text.split(separator));
    }

    char delimiter() const { return delimiter_; }
    void setDelimiter(char d) { delimiter_ = d; }

    void beginUpdate() { ++updateCount_; }
    void endUpdate()
    {
        // An endUpdate without an open update is ignored, so the count never goes below zero.
        if (updateCount_ > 0 && --updateCount_ == 0 && pending_) {
            // Reset before the signal, so that a handler opening its own update bracket does not
            // cause a second notification.
            pending_ = false;
            emit changed();
        }
    }
    int updateCount() const { return updateCount_; }

signals:
    void changed();

private:
    void notifyChange()
    {
        if (updateCount_ > 0)
            pending_ = true;
        else
            emit changed();
    }
    QStringList items_;
    int updateCount_ = 0;
    bool pending_ = false;
    char delimiter_ = ',';
};

} // namespace kx
