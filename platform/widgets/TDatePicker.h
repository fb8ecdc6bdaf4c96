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
// With the whole date selected (Ctrl+A, or the mouse), digits fill year, month and day in turn,
// each segment moving on to the next once it is complete, so that 20240315 sets the whole date
// as 2024-03-15 does (a separator right after a segment moved on is taken as that move).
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

    bool wholeDateSelected() const;

    QString typed_; // the digits typed into typedSection_ so far
    Section typedSection_ = NoSection;
    bool wholeEntry_ = false; // a date typed over the whole selection
    bool movedOn_ = false; // a segment of it just completed and moved on
};

} // namespace kx
