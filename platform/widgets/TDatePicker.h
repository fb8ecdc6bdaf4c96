#pragma once

#include <QDate>
#include <QDateEdit>

#include "kxplatform_export.h"

namespace kx {

// A date picker: date only, short date format, drop-down calendar. Typed text is not parsed:
// the text part is read-only and keys that would type into it are ignored; the calendar (or
// setDate) sets the date.
class KXPLATFORM_EXPORT TDatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit TDatePicker(QWidget* parent = nullptr);

    // Date of the picker with time of day zero.
    QDate date() const { return QDateEdit::date(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
};

} // namespace kx
