#pragma once

#include <QDate>
#include <QDateEdit>

#include "kxplatform_export.h"

namespace kx {

// A date picker: date only, short date format, drop-down calendar. Typed text is not parsed:
// the text part is read-only and keys that would type into it are ignored; the calendar (or
// setDate) sets the date. Digits typed into a segment set that segment, as the Windows
// control does: the year once four digits are typed, month and day as soon as they name a
// valid value (a second digit may follow: "1" then "2" gives 12). Left and Right (and a typed
// "-" or "/") move between the segments; Tab leaves the picker instead of walking them.
class KXPLATFORM_EXPORT TDatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit TDatePicker(QWidget* parent = nullptr);

    // Date of the picker with time of day zero.
    QDate date() const { return QDateEdit::date(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void typeDigit(int digit);

    QString typed_; // the digits typed into typedSection_ so far
    Section typedSection_ = NoSection;
};

} // namespace kx
