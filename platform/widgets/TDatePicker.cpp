#include "platform/widgets/TDatePicker.h"
#include "platform/core/Clock.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace kx {

TDatePicker::TDatePicker(QWidget* parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setMinimumDate(QDate(1900, 1, 1));
    setDate(Clock::today());
    lineEdit()->setReadOnly(true);
}

void TDatePicker::keyPressEvent(QKeyEvent* event)
{
    // Navigation and the calendar's keys (F4, Alt+Down) pass; anything that types is dropped.
    if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        event->accept();
        return;
    default:
        QDateEdit::keyPressEvent(event);
    }
}

void TDatePicker::inputMethodEvent(QInputMethodEvent* event) { event->accept(); }

} // namespace kx
