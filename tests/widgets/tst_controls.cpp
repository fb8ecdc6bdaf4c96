// Glyph buttons and date pickers on real widgets.
#include "platform/widgets/ApplicationException.h"
#include "platform/widgets/TDatePicker.h"
#include "platform/widgets/TGlyphButton.h"
#include "platform/components/TForm.h"

#include <QCalendarWidget>
#include <QImage>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

using namespace kx;

namespace {
// Records the form's modal result at the moment the click handler runs.
class ClickRecorder : public QObject {
public:
    explicit ClickRecorder(TForm* form) : form_(form) {}
    // One entry is added per call, so a comparison with {0} checks two things at once: the handler
    // ran exactly once, and the form's result was still 0 while it ran.
    void onClick(QObject*) { seen.append(form_->modalResult()); }
    QList<int> seen;

private:
    // Not owned: the tests declare the form before the recorder, so the form is destroyed after
    // it.
    TForm* form_;
};

// Compares by content through QImage, as QPixmap has no equality operator. Both pixmaps must have
// the same size to match.
bool sameImage(const QPixmap& a, const QPixmap& b) { return a.toImage() == b.toImage(); }
} // namespace

// Each slot builds its own widgets, so none relies on what an earlier one left. The one thing
// shared beyond a slot is the application exception handler, which the slot replacing it puts
// back.
class ControlsTest : public QObject {
    Q_OBJECT
private slots:
    void glyphFromResource();
    void disabledGlyph();
    void clickHandlerThenModalResult();
    void modalFormClosesAfterHandler();
    void noModalResultByDefault();
    void handlerErrorIsHandledAndResultStillSet();

    void datePickerSettings();
    void datePickerIgnoresTyping();
    void datePickerCalendarSetsDate();
    void datePickerTakesDigitsPerSegment();
    // Qt Test calls this slot to fill the table, then runs the slot of the same name without
    // "_data" once per row.
    void datePickerTakesAWholeDate_data();
    void datePickerTakesAWholeDate();
    void datePickerTabLeavesIt();
};

void ControlsTest::glyphFromResource()
{
    for (const char* name : {"import", "generate", "export", "export_disabled"}) {
        const QPixmap pm(QStringLiteral(":/kx/glyphs/%1.png").arg(QLatin1String(name)));
        // A path missing from the resources gives a null pixmap and no error, so it is checked
        // here, with the name printed on failure.
        QVERIFY2(!pm.isNull(), name);
        QCOMPARE(pm.size(), QSize(16, 16));
    }
    TGlyphButton b;
    b.setText(QStringLiteral("导入"));
    b.setGlyph(QStringLiteral(":/kx/glyphs/import.png"));
    QVERIFY(!b.icon().isNull());
    QCOMPARE(b.iconSize(), QSize(16, 16));
    QVERIFY(sameImage(b.icon().pixmap(16, 16), QPixmap(QStringLiteral(":/kx/glyphs/import.png"))));
}

void ControlsTest::disabledGlyph()
{
    TGlyphButton b;
    b.setGlyph(QStringLiteral(":/kx/glyphs/export.png"), QStringLiteral(":/kx/glyphs/export_disabled.png"));
    QCOMPARE(b.disabledGlyph(), QStringLiteral(":/kx/glyphs/export_disabled.png"));
    const QPixmap disabled = b.icon().pixmap(QSize(16, 16), QIcon::Disabled);
    QVERIFY(sameImage(disabled, QPixmap(QStringLiteral(":/kx/glyphs/export_disabled.png"))));
    // Without this check, a button showing the disabled image in both states would pass.
    QVERIFY(!sameImage(disabled, b.icon().pixmap(QSize(16, 16), QIcon::Normal)));
}

void ControlsTest::clickHandlerThenModalResult()
{
    TForm form;
    ClickRecorder recorder(&form);
    auto* b = new TGlyphButton(&form);
    b->setModalResult(1);
    b->OnClick = TNotifyEvent::bind(&recorder, &ClickRecorder::onClick);
    form.show();
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(recorder.seen, QList<int>({0}));
    // The form was opened with show(), not showModal(), so the result can be read from it after
    // the click: 0 inside the handler, 1 once the click is done.
    QCOMPARE(form.modalResult(), 1);
}

void ControlsTest::modalFormClosesAfterHandler()
{
    TForm form;
    ClickRecorder recorder(&form);
    auto* b = new TGlyphButton(&form);
    b->setModalResult(mrOk);
    b->OnClick = TNotifyEvent::bind(&recorder, &ClickRecorder::onClick);
    // Queued before showModal(), which blocks: the click is delivered from the loop that
    // showModal() runs. If it did not close the form, the next line would not return.
    QTimer::singleShot(0, b, [b] { b->click(); });
    QCOMPARE(form.showModal(), mrOk);
    QCOMPARE(recorder.seen, QList<int>({0}));
    QVERIFY(!form.isVisible());
}

void ControlsTest::noModalResultByDefault()
{
    TForm form;
    auto* b = new TGlyphButton(&form);
    QCOMPARE(b->modalResult(), 0);
    // No OnClick is assigned here, so this also covers a click without a handler.
    b->click();
    QCOMPARE(form.modalResult(), 0);
}

void ControlsTest::handlerErrorIsHandledAndResultStillSet()
{
    QStringList handled;
    const ApplicationExceptionHandler previous = setApplicationExceptionHandler(
        [&](const Exception& e) { handled << e.message(); });
    TForm form;
    auto* b = new TGlyphButton(&form);
    b->setModalResult(mrOk);
    // The exception starts inside the button's click. It has to end up in the handler installed
    // above, and must not keep the modal result from being set.
    b->OnClick = TNotifyEvent::fromFunction([](QObject*) { throw Exception(QStringLiteral("记录集出错")); });
    form.show();
    QTest::mouseClick(b, Qt::LeftButton);
    // Put back before the comparisons, since a failing QCOMPARE returns from the slot at once and
    // would leave installed a handler that refers to the local list.
    setApplicationExceptionHandler(previous);
    QCOMPARE(handled, QStringList {QStringLiteral("记录集出错")});
    QCOMPARE(form.modalResult(), mrOk);
}

void ControlsTest::datePickerSettings()
{
    TDatePicker p;
    QVERIFY(p.calendarPopup());
    QCOMPARE(p.date(), QDate::currentDate());
    QCOMPARE(p.displayedSections(), QDateTimeEdit::YearSection | QDateTimeEdit::MonthSection | QDateTimeEdit::DaySection);
    p.setDate(QDate(2024, 1, 31));
    QCOMPARE(p.text(), QStringLiteral("2024-01-31"));
    QCOMPARE(p.dateTime().time(), QTime(0, 0));
}

void ControlsTest::datePickerIgnoresTyping()
{
    TDatePicker p;
    p.setDate(QDate(2024, 1, 31));
    p.show();
    p.setFocus();
    // Letters, and separators with no digit before them, leave the date as it was. So do Backspace
    // and Delete below: the text remains a complete date.
    QTest::keyClicks(&p, QStringLiteral("abc-/ "));
    QTest::keyClick(&p, Qt::Key_Backspace);
    QTest::keyClick(&p, Qt::Key_Delete);
    QCOMPARE(p.date(), QDate(2024, 1, 31));
    QCOMPARE(p.text(), QStringLiteral("2024-01-31"));
}

void ControlsTest::datePickerCalendarSetsDate()
{
    TDatePicker p;
    p.setDate(QDate(2024, 1, 31));
    QCalendarWidget* calendar = p.calendarWidget();
    QVERIFY(calendar);
    calendar->setSelectedDate(QDate(2024, 2, 29));
    // The popup is never opened, so the signal a mouse click on a day would send is emitted by
    // hand, after the selection it would have made.
    emit calendar->clicked(QDate(2024, 2, 29));
    QCOMPARE(p.date(), QDate(2024, 2, 29));
}

void ControlsTest::datePickerTakesDigitsPerSegment()
{
    TDatePicker p;
    p.setDate(QDate(2024, 1, 31));
    p.show();
    p.setFocus();
    // Each step goes on from the date and the half-typed digits of the one before, so the order of
    // the rows matters. "201" leaves 2024 in place; the "9" of the next row completes 2019.
    const struct {
        QDateTimeEdit::Section section; // null: stay in the segment
        const char* keys;
        QDate date;
    } steps[] = {
        {QDateTimeEdit::YearSection, "201", QDate(2024, 1, 31)}, // a year takes four digits
        {QDateTimeEdit::NoSection, "9", QDate(2019, 1, 31)},
        {QDateTimeEdit::MonthSection, "02", QDate(2019, 2, 28)}, // the day shrinks to fit
        {QDateTimeEdit::NoSection, "1", QDate(2019, 1, 28)},
        {QDateTimeEdit::NoSection, "2", QDate(2019, 12, 28)}, // "1" then "2": December
        {QDateTimeEdit::NoSection, "5", QDate(2019, 5, 28)}, // no month 52: a new month
        {QDateTimeEdit::NoSection, "2", QDate(2019, 2, 28)}, // after "5" a digit starts anew
        {QDateTimeEdit::NoSection, "5", QDate(2019, 5, 28)},
        {QDateTimeEdit::DaySection, "3", QDate(2019, 5, 3)},
        {QDateTimeEdit::NoSection, "1", QDate(2019, 5, 31)},
        {QDateTimeEdit::NoSection, "0", QDate(2019, 5, 31)}, // day 0 is no day
        {QDateTimeEdit::NoSection, "9", QDate(2019, 5, 9)},
    };
    for (const auto& s : steps) {
        if (s.section != QDateTimeEdit::NoSection)
            p.setCurrentSection(s.section);
        QTest::keyClicks(&p, QString::fromLatin1(s.keys));
        QCOMPARE(p.date(), s.date);
    }
    QCOMPARE(p.text(), QStringLiteral("2019-05-09"));

    // Walking the segments from the keyboard alone.
    p.setCurrentSection(QDateTimeEdit::YearSection);
    QTest::keyClicks(&p, QStringLiteral("2024"));
    QTest::keyClick(&p, Qt::Key_Right);
    // Month 1 is still open here, as 10 to 12 could follow. The dash closes it and moves to the
    // day, so "7" gives 2024-01-07; were the dash ignored, "7" would land in the month, giving
    // July.
    QTest::keyClicks(&p, QStringLiteral("1"));
    QTest::keyClicks(&p, QStringLiteral("-"));
    QTest::keyClicks(&p, QStringLiteral("7"));
    QCOMPARE(p.date(), QDate(2024, 1, 7));
    QTest::keyClick(&p, Qt::Key_Right); // stays on the last segment
    QTest::keyClicks(&p, QStringLiteral("2"));
    QCOMPARE(p.date(), QDate(2024, 1, 2));
    // One step back from the day is the month, so "3" turns 2024-01-02 into 2024-03-02.
    QTest::keyClick(&p, Qt::Key_Left);
    QTest::keyClicks(&p, QStringLiteral("3"));
    QCOMPARE(p.date(), QDate(2024, 3, 2));
}

void ControlsTest::datePickerTakesAWholeDate_data()
{
    // Names and types here must match the QFETCH lines of the test.
    QTest::addColumn<QDate>("before");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QDate>("after");
    // Without separators the digits are split four, two, two: 2024, 03, 15. A separator lets a
    // month or day have one digit, as in "2024/3/5" below.
    QTest::newRow("digits") << QDate(2019, 5, 9) << "20240315" << QDate(2024, 3, 15);
    QTest::newRow("with dashes") << QDate(2019, 5, 9) << "2024-03-15" << QDate(2024, 3, 15);
    QTest::newRow("with slashes, short month and day") << QDate(2019, 5, 9) << "2024/3/5" << QDate(2024, 3, 5);
    QTest::newRow("end of year") << QDate(2019, 5, 9) << "20241231" << QDate(2024, 12, 31);
    QTest::newRow("last century") << QDate(2024, 1, 31) << "19991107" << QDate(1999, 11, 7);
    // The day of the old date does not get in the way of a shorter month.
    QTest::newRow("leap day from the 31st") << QDate(2023, 1, 31) << "20240229" << QDate(2024, 2, 29);
}

void ControlsTest::datePickerTakesAWholeDate()
{
    QFETCH(QDate, before);
    QFETCH(QString, keys);
    QFETCH(QDate, after);
    QWidget window;
    auto* picker = new TDatePicker(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    // Keyboard focus takes effect in an active window, so the wait comes before setFocus().
    QVERIFY(QTest::qWaitForWindowActive(&window));
    picker->setFocus();
    picker->setDate(before);
    // The picker's inner line edit, needed to read the selected text and to receive the mouse
    // events.
    auto* edit = picker->findChild<QLineEdit*>();
    QVERIFY(edit);
    // The user selects the whole date, from the keyboard, and types over it.
    picker->setCurrentSection(QDateTimeEdit::DaySection);
    // Started from the day segment, so the selection has to reach back over the whole text, not
    // just the current segment.
    QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(edit->selectedText(), picker->text());
    QTest::keyClicks(picker, keys);
    QCOMPARE(picker->date(), after);
    // Dragging the mouse across the text, the same.
    picker->setDate(before);
    const int middle = edit->height() / 2;
    QTest::mousePress(edit, Qt::LeftButton, {}, QPoint(1, middle));
    // A move has no button of its own, but it must report the left one as held, or the line edit
    // does not extend the selection.
    QMouseEvent drag(QEvent::MouseMove, QPointF(edit->width() - 1, middle), edit->mapToGlobal(QPointF(edit->width() - 1, middle)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &drag);
    QTest::mouseRelease(edit, Qt::LeftButton, {}, QPoint(edit->width() - 1, middle));
    QCOMPARE(edit->selectedText(), picker->text());
    QTest::keyClicks(picker, keys);
    QCOMPARE(picker->date(), after);
    // Afterwards a digit typed into a segment sets that segment alone again.
    picker->setCurrentSection(QDateTimeEdit::YearSection);
    // Four digits fill the year, yet the section does not advance by itself; the last check holds
    // that. With the whole-date selection gone, they must not start a new whole date.
    QTest::keyClicks(picker, QStringLiteral("2020"));
    QCOMPARE(picker->date().year(), 2020);
    QCOMPARE(picker->currentSection(), QDateTimeEdit::YearSection);
}

void ControlsTest::datePickerTabLeavesIt()
{
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* picker = new TDatePicker(&window);
    auto* after = new QLineEdit(&window);
    QWidget::setTabOrder(before, picker);
    QWidget::setTabOrder(picker, after);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    picker->setFocus();
    picker->setCurrentSection(QDateTimeEdit::YearSection);
    // Tab is pressed in the first segment, where a stock QDateTimeEdit would step to the month.
    // The focus must leave the picker instead.
    QTest::keyClick(picker, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), after);
    picker->setFocus();
    picker->setCurrentSection(QDateTimeEdit::DaySection);
    // The mirror case: from the last segment, going back must reach the previous widget and not
    // the month. Qt reports Shift+Tab as Key_Backtab.
    QTest::keyClick(picker, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), before);
}

// Creates the QApplication that widgets need, then runs the slots in the order they are declared.
QTEST_MAIN(ControlsTest)
#include "tst_controls.moc"
