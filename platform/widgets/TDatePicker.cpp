/*
 * Turns single key presses into changes of a date without parsing text. keyPressEvent() sorts the
 * keys: digits go to typeDigit(), arrows and separators change the segment, other printable keys
 * are dropped and the rest goes to QDateEdit. typeDigit() collects digits in typed_ for the
 * segment in typedSection_ and sets the date once they give a valid one in range. wholeEntry_ and
 * movedOn_ carry the state of a date typed over the whole selection from one key to the next.
 */
#include "platform/widgets/TDatePicker.h"
#include "platform/core/values/Clock.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <utility>

namespace kx {

TDatePicker::TDatePicker(QWidget* parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setMinimumDate(QDate(1900, 1, 1));
    setDate(Clock::today());
    lineEdit()->setReadOnly(true);
}

namespace {
// Keeps the day within the month: 31 January with month 2 typed in 2024 gives 29 February. An
// impossible year or month, such as year 0, gives an invalid date, which typeDigit() ignores.
QDate withParts(int year, int month, int day)
{
    const QDate first(year, month, 1);
    if (!first.isValid())
        return {};
    return QDate(year, month, std::min(day, first.daysInMonth()));
}
} // namespace

void TDatePicker::typeDigit(int digit)
{
    const Section section = currentSection();
    // Digits left from another segment must not run into this one's number.
    if (section != typedSection_) {
        typed_.clear();
        typedSection_ = section;
    }
    typed_ += QChar(u'0' + digit);
    const int value = typed_.toInt();
    const QDate d = date();
    QDate wanted;
    bool complete = false; // no further digit can belong to this segment
    switch (section) {
    case YearSection:
        complete = typed_.size() == 4;
        if (complete)
            wanted = withParts(value, d.month(), d.day());
        break;
    case MonthSection:
        if (value >= 1 && value <= 12)
            wanted = withParts(d.year(), value, d.day());
        // Complete when a further digit would overshoot: "2" is, as 20 is above 12, but "1" waits
        // for 10 to 12. "0" sets nothing and waits, so "05" gives May.
        complete = typed_.size() >= 2 || value * 10 > 12;
        break;
    case DaySection:
        if (value >= 1 && value <= d.daysInMonth())
            wanted = QDate(d.year(), d.month(), value);
        // The limit follows the month shown: "3" waits in a month of 30 days, but is complete in
        // February.
        complete = typed_.size() >= 2 || value * 10 > d.daysInMonth();
        break;
    default:
        complete = true;
        break;
    }
    if (complete)
        typed_.clear();
    // A year such as 1800 is complete but below the minimum: the date stays, and the digits are
    // still used up.
    if (wanted.isValid() && wanted >= minimumDate() && wanted <= maximumDate()) {
        setDate(wanted);
        // Keeps the typed segment current after the date changed, so that a second digit goes to
        // it too.
        setCurrentSection(section);
    }
    if (wholeEntry_ && complete) {
        const int next = currentSectionIndex() + 1;
        if (section == DaySection || next >= sectionCount()) {
            wholeEntry_ = false;
        } else {
            setCurrentSectionIndex(next);
            typedSection_ = currentSection();
            movedOn_ = true;
        }
    }
}

bool TDatePicker::wholeDateSelected() const
{
    const QLineEdit* edit = lineEdit();
    // An empty text would equal an empty selection, hence the first test.
    return edit->hasSelectedText() && edit->selectedText() == edit->text();
}

void TDatePicker::focusOutEvent(QFocusEvent* event)
{
    typed_.clear();
    wholeEntry_ = movedOn_ = false;
    QDateEdit::focusOutEvent(event);
}

// Calls QWidget's version directly, because the one QDateEdit inherits uses Tab to walk the
// segments.
bool TDatePicker::focusNextPrevChild(bool next) { return QWidget::focusNextPrevChild(next); }

void TDatePicker::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
        // Held for the next key: typing goes on as it was.
        QDateEdit::keyPressEvent(event);
        return;
    default:
        break;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        // The whole date, whatever segment the control would pick first.
        selectAll();
        typed_.clear();
        event->accept();
        return;
    }
    // Read and cleared in one step, so that the mark counts only for the key right after the move.
    const bool movedOn = std::exchange(movedOn_, false);
    if (text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9' && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (wholeDateSelected()) {
            // The whole date is typed anew, from the year on.
            wholeEntry_ = true;
            // Also ends the whole selection; otherwise the next digit would start the date again.
            setCurrentSection(YearSection);
            typed_.clear();
            typedSection_ = YearSection;
        }
        typeDigit(text.at(0).unicode() - u'0');
        event->accept();
        return;
    }
    // Left and Right walk the segments; a typed separator moves on to the next, as in the
    // Windows control (the read-only text would ignore them).
    const bool separator = text == QLatin1String("-") || text == QLatin1String("/");
    if (separator && movedOn) {
        event->accept(); // the segment before it has moved on already
        return;
    }
    // A separator keeps the entry going: in 2024-1-15 the "1" is still open, so the "-" after it
    // does the move to the day.
    if (!separator)
        wholeEntry_ = false;
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right || separator) {
        const int step = event->key() == Qt::Key_Left ? -1 : 1;
        const int index = std::clamp(currentSectionIndex() + step, 0, sectionCount() - 1);
        setCurrentSectionIndex(index);
        typed_.clear();
        event->accept();
        return;
    }
    // Navigation and the calendar's keys (F4, Alt+Down) pass; anything that types is dropped.
    if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
        event->accept();
        return;
    }
    // Backspace and Delete carry no printable text, so the test above lets them through and they
    // are stopped here.
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        event->accept();
        return;
    default:
        QDateEdit::keyPressEvent(event);
    }
}

// Accepted without reaching the base class, so text composed by an input method does not get into
// the field.
void TDatePicker::inputMethodEvent(QInputMethodEvent* event) { event->accept(); }

} // namespace kx
