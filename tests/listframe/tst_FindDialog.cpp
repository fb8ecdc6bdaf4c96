// The find dialog and the search step, on real widgets: Ctrl+F on the grid opens the dialog,
// its keys and buttons are pressed as a user would.
#include "FrameOnForm.h"

#include "kxExportToSun/listframe/DialogUnits.h"
#include "kxExportToSun/listframe/TkxFindDialog.h"
#include "packages/kxLib/TkxComboBoxValue.h"
#include "platform/components/TAction.h"
#include "platform/components/TApplication.h"
#include "platform/components/TMenuItem.h"
#include "platform/core/base/Exception.h"
#include "platform/data/TField.h"
#include "platform/widgets/ApplicationException.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <functional>

using namespace kx;

namespace {

// The records searched: ID, CODE, NAME, AMT (two decimals, shown as "#,##0.00").
struct FindRow {
    int id;
    const char* code;
    const char* name;
    // A null Variant is allowed and stands for a record without an amount, as "cherry" in kRows
    // has.
    Variant amount;
};

// Each row becomes one record, in the order given, so the position in rows plus one is the record
// number the tests compare. An empty list yields a recordset that has its four fields but no
// records, which findUpdateAndFindEnabled uses for its "empty" state.
RecordsetPtr findRecords(const std::vector<FindRow>& rows)
{
    std::vector<FieldInfo> fields(4);
    fields[0] = {QStringLiteral("ID"), FieldType::Int32};
    fields[1] = {QStringLiteral("CODE"), FieldType::String, 10};
    fields[2] = {QStringLiteral("NAME"), FieldType::String, 40};
    fields[3] = {QStringLiteral("AMT"), FieldType::Numeric, 0, 18, 2};
    auto rs = std::make_shared<Recordset>(fields);
    for (const FindRow& r : rows)
        rs->addRow({Variant(r.id), Variant(QString::fromUtf8(r.code)), Variant(QString::fromUtf8(r.name)), r.amount});
    return rs;
}

// The expected record numbers in the tests depend on this order and these texts. "apple" stands in
// records 1 and 3, and "APPLE" in record 5 differs by case alone. Amounts are given as digits and
// scale: Decimal(123450, 2) is 1234.50 and Decimal(123456725, 2) is 1234567.25. The IDs run in
// tens, so an ID cannot be mistaken for a record number.
const std::vector<FindRow> kRows = {
    {10, "A1", "apple", Variant(Decimal(123450, 2))},
    {20, "B2", "Banana", Variant(Decimal(9900, 2))},
    {30, "C3", "apple pie", Variant(Decimal(123456725, 2))},
    {40, "D4", "cherry", Variant()},
    {50, "E5", "APPLE", Variant(Decimal(50, 2))},
};

// The form with the frame on it, filled with kRows. The display format makes the shown text of AMT
// differ from its value: 1234567.25 is shown as "1,234,567.25", and findSteps searches for both.
struct FindFixture : FrameOnForm {
    FindFixture() : FrameOnForm(0)
    {
        dataSet.setRecordset(findRecords(kRows));
        dataSet.fieldByName(u"AMT")->setDisplayFormat(QStringLiteral("#,##0.00"));
    }
};

// The find dialog's window and controls while it is open.
struct OpenDialog {
    QWidget* form = nullptr;
    QLineEdit* edit = nullptr;
    TkxComboBoxValue* range = nullptr;
    QPushButton* find = nullptr;
    QPushButton* cancel = nullptr;
    QStringList rangeTexts() const { return range->Items(); }
    QStringList rangeValues() const { return range->Values(); }
    // Sends real key presses after emptying the field, so handlers that react to typing run as
    // they would for a user; the message line, for instance, is cleared by typing. Leading and
    // trailing blanks are typed as given.
    void type(const QString& text)
    {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Takes the entry's value and not its caption: "All", or the column's position in the grid as
    // text, such as "2" for NAME in the default columns.
    void pickRange(const QString& value) { range->setCurrentIndex(range->indexOfValue(value)); }
};

// Runs act once the modal find dialog is up, then closes it if act left it open; returns
// whether the dialog opened at all. trigger opens it (Ctrl+F, the menu item ...).
bool withFindDialog(const std::function<void()>& trigger, const std::function<void(OpenDialog&)>& act)
{
    bool opened = false;
    // A modal dialog keeps trigger() from returning until it is closed, so the work on it must be
    // queued beforehand. The timer fires in the dialog's own event loop. It captures act and
    // opened by reference, so it must have run before this function returns.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Another modal window, or none, counts as not opened, and act is not run.
        if (!modal || modal->windowTitle() != QStringLiteral("查找"))
            return;
        // Set before the controls are looked up, so the result tells that the dialog opened and
        // not that act ran. Tests that need act to have run check the values it sets.
        opened = true;
        OpenDialog d;
        d.form = modal;
        d.edit = modal->findChild<QLineEdit*>(QStringLiteral("FEdit"));
        d.range = modal->findChild<TkxComboBoxValue*>(QStringLiteral("FRangeBox"));
        d.find = modal->findChild<QPushButton*>(QStringLiteral("btnFind"));
        d.cancel = modal->findChild<QPushButton*>(QStringLiteral("btnCancel"));
        // act gets the dialog when all four controls were found, so it can use the pointers
        // without checking them.
        if (d.edit && d.range && d.find && d.cancel)
            act(d);
        // Without this a dialog that act left open would block trigger() for good. A QVERIFY or
        // QCOMPARE that fails inside act returns from act alone, so the close still happens.
        if (modal->isVisible())
            modal->close();
    });
    trigger();
    // A trigger that opened nothing leaves the timer pending; let it pass.
    QCoreApplication::processEvents();
    return opened;
}

// Not an ADO dataset: n records with a text field V = "r<number>", which can misbehave as a
// faulty data provider would.
class WalkDataSet : public TDataSet {
    Q_OBJECT
public:
    // NoRecordNumber makes recNo() read 0 whenever the dataset is open. The other two act while
    // the controls are disabled, which is during a search walk: GrowsUnderWalk adds a record on
    // each move, and RaisesAt3 throws on the move to record 3. Plain moves made by a test to set
    // its start are therefore not disturbed.
    enum class Fault { None,
                       NoRecordNumber,
                       GrowsUnderWalk,
                       RaisesAt3 };
    WalkDataSet(int n, Fault fault) : n_(n), fault_(fault) {}
    int recordCount() const override { return active() ? n_ : 0; }
    // Gives -1 while closed, and 0 for an open dataset that does not know its position. rec_ still
    // holds the true position in that second case.
    int recNo() const override
    {
        if (!active())
            return -1;
        return fault_ == Fault::NoRecordNumber ? 0 : rec_;
    }
    // The order of the steps matters. The move is logged as requested, before it can fail or be
    // clamped, so visits also shows the move that raised. A raise leaves rec_ where it was and
    // sends no notification.
    void setRecNo(int v) override
    {
        if (controlsDisabled())
            visits.push_back(v);
        if (fault_ == Fault::RaisesAt3 && v == 3 && controlsDisabled())
            throw Exception(QStringLiteral("lost connection"));
        // Grows before the clamp, so a move to one past the old end lands there: with 6 records,
        // the move to 7 finds the count already raised by this and the earlier moves.
        if (fault_ == Fault::GrowsUnderWalk && controlsDisabled())
            ++n_;
        rec_ = std::clamp(v, 1, n_);
        notifyDataChanged();
    }
    std::vector<int> visits; // moves made while the controls were disabled

protected:
    // Defines the single text field V and goes to record 1, so a test that wants another start
    // sets it after open().
    void doOpen() override
    {
        TFieldDef v;
        v.name = QStringLiteral("V");
        v.dataType = TFieldType::ftString;
        setFieldDefs({v});
        rec_ = 1;
    }
    void doClose() override {}
    // The field index is ignored because V is the one field. The text follows from the record
    // number, so record 2 reads "r2" and a search can aim at an exact record.
    Variant valueAt(int recNo, int) const override { return Variant(QStringLiteral("r%1").arg(recNo)); }
    // The record number serves as the bookmark, and recNoOf turns it back.
    TBookmark bookmarkOf(int recNo) const override { return recNo; }
    int recNoOf(TBookmark b) const override { return static_cast<int>(b); }

private:
    int n_;
    Fault fault_;
    int rec_ = 1;
};

} // namespace

// The test tables use both types as columns, and QTest::addColumn and QFETCH need them known to
// the meta-type system. The macro has to stand at global scope, hence after the unnamed namespace
// is closed.
Q_DECLARE_METATYPE(WalkDataSet::Fault)
Q_DECLARE_METATYPE(std::vector<int>)

class TestFindDialog : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds the tests through these slots. It calls a slot ending in _data first to fill
    // the table, then runs the slot of the same name without the ending once per row.
    void mulDiv_data();
    void mulDiv();
    void layoutInDialogUnits_data();
    void layoutInDialogUnits();
    void enterFindsAndEscapeCloses();
    void tabOrder();
    void findTextTrimmed_data();
    void findTextTrimmed();
    void rangeWriting();
    void rangeEntries_data();
    void rangeEntries();
    void remembersTextAndRange();
    void forgetsTextOfVanishedRange();
    void blankTextDoesNothing();
    void findSteps_data();
    void findSteps();
    void oneRecordNeverFound();
    void walkEnds_data();
    void walkEnds();
    void failureReEnablesControls();
    void findUpdateAndFindEnabled_data();
    void findUpdateAndFindEnabled();
    void findDisabledOpensNothing();
    void nothingFoundIsSaidInTheDialog();
    void f3RepeatsTheLastSearch();
};

// MulDiv(a, b, c) is a * b / c rounded to the nearest integer, with halves going away from zero: 6
// * 3 / 4 is 4.5 and gives 5, while 5 * 1 / -2 is -2.5 and gives -3.
void TestFindDialog::mulDiv_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("c");
    QTest::addColumn<int>("expected");
    QTest::newRow("exact") << 180 << 6 << 4 << 270;
    QTest::newRow("below half") << 7 << 3 << 4 << 5; // 5.25
    QTest::newRow("half up") << 6 << 3 << 4 << 5; // 4.5
    QTest::newRow("above half") << 11 << 3 << 4 << 8; // 8.25 -> 8
    QTest::newRow("small half") << 1 << 1 << 2 << 1; // 0.5
    QTest::newRow("negative half") << -1 << 1 << 2 << -1; // -0.5 away from zero
    QTest::newRow("negative divisor") << 5 << 1 << -2 << -3; // -2.5
    // The product 6000000000 does not fit 32 bits although the result does, so the multiplication
    // has to be done in a wider type.
    QTest::newRow("no overflow") << 2000000000 << 3 << 4 << 1500000000;
    // A zero divisor gives -1 instead of a crash. The same value is a proper result in the
    // "negative half" row, so a caller cannot tell the two apart by the result.
    QTest::newRow("divisor 0") << 5 << 5 << 0 << -1;
}

void TestFindDialog::mulDiv()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, c);
    QFETCH(int, expected);
    QCOMPARE(MulDiv(a, b, c), expected);
}

void TestFindDialog::layoutInDialogUnits_data()
{
    QTest::addColumn<int>("pointSize"); // of the main window's font; 0: no main window
    QTest::addColumn<bool>("chosen"); // a later form chosen as main window over the first
    QTest::newRow("no main window") << 0 << false;
    QTest::newRow("main window 9 pt") << 9 << false;
    QTest::newRow("main window 14 pt") << 14 << false;
    QTest::newRow("chosen main window 14 pt") << 14 << true;
}

// Checks that the dialog takes the main window's font and that its layout scales with it. The
// expected positions are computed here from the dialog's actual font, so the test holds for
// whatever metrics that font has on the machine.
void TestFindDialog::layoutInDialogUnits()
{
    QFETCH(int, pointSize);
    QFETCH(bool, chosen);
    TApplication app;
    // The first form created becomes the main form. This 7 pt one takes that place, so the row
    // passes only if setMainForm really replaces it and the dialog follows the replacement.
    if (chosen)
        (new TForm(&app))->setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 7));
    auto* main = pointSize > 0 ? new TForm(&app) : nullptr;
    if (main)
        main->setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), pointSize));
    if (chosen)
        app.setMainForm(main);
    QCOMPARE(app.mainForm(), main);
    // Created after the main form has its font, because the layout is compared with that font's
    // metrics.
    TkxFindDialog dialog;
    TForm* w = dialog.form();
    if (main)
        QCOMPARE(w->font(), main->font());
    QFontMetrics fm(w->font());
    // A horizontal dialog unit is a quarter of the average letter width and a vertical one an
    // eighth of the font height. The average is cut to a whole pixel. With an average of 7, h(50)
    // is 350 / 4 = 87.5 and gives 88; with a height of 16, v(14) is 28.
    const int avg = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
    const auto h = [avg](int n) { return MulDiv(n, avg, 4); };
    const auto v = [&fm](int n) { return MulDiv(n, fm.height(), 8); };

    QCOMPARE(w->caption(), QStringLiteral("查找"));
    // The order of findChildren is not relied on: the message label is taken out first, and the
    // two left are told apart by their text.
    QList<QLabel*> labels = w->findChildren<QLabel*>();
    QLabel* message = dialog.messageLabel();
    QVERIFY(labels.removeOne(message));
    QCOMPARE(labels.size(), 2);
    QLabel* textLabel = labels.at(0)->text() == QStringLiteral("查找内容") ? labels.at(0) : labels.at(1);
    QLabel* rangeLabel = labels.at(0) == textLabel ? labels.at(1) : labels.at(0);
    QCOMPARE(rangeLabel->text(), QStringLiteral("查找范围"));
    QLineEdit* edit = dialog.findEdit();
    TkxComboBoxValue* range = dialog.rangeBox();
    QCOMPARE(textLabel->pos(), QPoint(h(8), v(12)));
    // The field sits 4 pixels above its label's top so that the texts line up. The range row keeps
    // the same distance, with offsets 16 for the label and 12 for the box. These gaps are plain
    // pixels and do not grow with the font.
    QCOMPARE(edit->geometry(), QRect(h(48), v(12) - 4, h(124), edit->sizeHint().height()));
    QCOMPARE(edit->maxLength(), 255);
    QCOMPARE(rangeLabel->pos(), QPoint(h(8), edit->y() + edit->height() + 16));
    QCOMPARE(range->geometry(), QRect(h(48), edit->y() + edit->height() + 12, h(124), range->sizeHint().height()));
    QVERIFY(!range->isEditable());
    QCOMPARE(range->maxVisibleItems(), 24);
    const int buttonTop = range->y() + range->height() + 15;
    QCOMPARE(dialog.findButton()->text(), QStringLiteral("查找"));
    QCOMPARE(dialog.findButton()->geometry(), QRect(h(63), buttonTop, h(50), v(14)));
    QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("取消"));
    QCOMPARE(dialog.cancelButton()->geometry(), QRect(h(117), buttonTop, h(50), v(14)));
    QCOMPARE(w->clientWidth(), h(180));
    // Below the buttons, a line for what a press found, empty at first.
    QCOMPARE(message->geometry(), QRect(h(8), buttonTop + v(14) + 8, h(180) - h(16), message->fontMetrics().height()));
    QCOMPARE(message->text(), QString());
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get past it before
    // the margin of 8 pixels.
    QCOMPARE(w->clientHeight(), message->geometry().bottom() + 1 + 8);
    QCOMPARE(w->defaultButton(), dialog.findButton());
    QCOMPARE(w->cancelButton(), dialog.cancelButton());
    // Fixed size, no minimise or maximise.
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QVERIFY(!(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
}

// From record 1, "apple" is found in record 3 and then, past the end, in record 1 again. Enter is
// sent to the field first and to the range box second, to show that the find button is pressed
// from either control and that the dialog stays open.
void TestFindDialog::enterFindsAndEscapeCloses()
{
    FindFixture f;
    f.dataSet.setRecNo(1);
    bool stillOpen = false;
    QList<int> found;
    QVERIFY(withFindDialog([&] { QTest::keyClick(f.grid(), Qt::Key_F, Qt::ControlModifier); },
                           [&](OpenDialog& d) {
                               d.type(QStringLiteral("apple"));
                               QTest::keyClick(d.edit, Qt::Key_Return);
                               found << f.dataSet.recNo();
                               QTest::keyClick(d.range, Qt::Key_Enter, Qt::KeypadModifier);
                               found << f.dataSet.recNo();
                               stillOpen = d.form->isVisible();
                               QTest::keyClick(d.edit, Qt::Key_Escape);
                               QVERIFY(!d.form->isVisible());
                           }));
    QCOMPARE(found, (QList<int> {3, 1}));
    QVERIFY(stillOpen);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    // The button click does the same as Enter.
    QVERIFY(withFindDialog([&] { f.frame->NacFind->click(); },
                           [&](OpenDialog& d) {
                               // Nothing is typed in this second dialog: it offers the remembered
                               // "apple", and the search goes on from record 1 to 3.
                               QTest::mouseClick(d.find, Qt::LeftButton);
                               found << f.dataSet.recNo();
                               QTest::mouseClick(d.cancel, Qt::LeftButton);
                               QVERIFY(!d.form->isVisible());
                           }));
    QCOMPARE(found, (QList<int> {3, 1, 3}));
}

void TestFindDialog::tabOrder()
{
    FindFixture f;
    QList<QWidget*> order;
    QWidget *edit = nullptr, *range = nullptr, *find = nullptr, *cancel = nullptr;
    int finds = 0;
    QVERIFY(withFindDialog([&] { QTest::keyClick(f.grid(), Qt::Key_F, Qt::ControlModifier); },
                           [&](OpenDialog& d) {
                               edit = d.edit;
                               range = d.range;
                               find = d.find;
                               cancel = d.cancel;
                               // Counts presses of the default button, so the test can tell that
                               // Enter on the cancel button did not start a search as well.
                               QObject::connect(d.find, &QPushButton::clicked, [&] { ++finds; });
                               order << d.form->focusWidget();
                               // Each Tab goes to whatever has the focus at that moment. Three of
                               // them lead from the field over range and find to cancel, where the
                               // Enter below needs the focus to be.
                               for (int i = 0; i < 3; ++i) {
                                   QTest::keyClick(d.form->focusWidget(), Qt::Key_Tab);
                                   order << d.form->focusWidget();
                               }
                               // Enter on the focused cancel button presses it, not the default.
                               QTest::keyClick(d.form->focusWidget(), Qt::Key_Return);
                               QVERIFY(!d.form->isVisible());
                           }));
    QCOMPARE(order, (QList<QWidget*> {edit, range, find, cancel}));
    QCOMPARE(finds, 0);
}

// Blanks and control characters go from both ends, while inner blanks and the ideographic space
// stay. QString::trimmed() would not do: it keeps \x01 and removes U+3000.
void TestFindDialog::findTextTrimmed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("spaces") << "  apple  "
                            << "apple";
    // The blank after \x01 also ends the hex escape; without it the "a" of "apple" would be read
    // as one more hex digit.
    QTest::newRow("tab and control characters") << "\t\x01 apple\x1f"
                                                << "apple";
    QTest::newRow("inner blanks kept") << " a b "
                                       << "a b";
    QTest::newRow("ideographic space kept") << "\u3000apple"
                                            << "\u3000apple";
    QTest::newRow("only blanks") << " \t "
                                 << "";
}

void TestFindDialog::findTextTrimmed()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    TkxFindDialog dialog;
    // The field keeps the text exactly as it was set. Trimming happens when FindText() is read.
    dialog.setFindText(typed);
    QCOMPARE(dialog.findEdit()->text(), typed);
    QCOMPARE(dialog.FindText(), expected);
}

// Entries have to be added before a range is set, since a range written to an empty list is
// dropped. An unknown range also clears the text, so a text set before it is lost;
// forgetsTextOfVanishedRange relies on this result.
void TestFindDialog::rangeWriting()
{
    TkxFindDialog dialog;
    dialog.setFindText(QStringLiteral("kept"));
    dialog.setRange(QStringLiteral("2")); // no entries: nothing selected, text kept
    QCOMPARE(dialog.Range(), QString());
    QCOMPARE(dialog.FindText(), QStringLiteral("kept"));
    dialog.AddRange(QStringLiteral("0"), QStringLiteral("代码"));
    dialog.AddRange(QStringLiteral("2"), QStringLiteral("名称"));
    QCOMPARE(dialog.rangeBox()->Items(), (QStringList {"代码", "名称"}));
    dialog.setRange(QStringLiteral("2"));
    QCOMPARE(dialog.Range(), QStringLiteral("2"));
    QCOMPARE(dialog.FindText(), QStringLiteral("kept"));
    dialog.setRange(QStringLiteral("7")); // no such entry: the first, and the text goes
    QCOMPARE(dialog.Range(), QStringLiteral("0"));
    QCOMPARE(dialog.FindText(), QString());
}

// An entry's value is the column's position in the grid, counted from 0 with the left-out columns
// included: behind "_select", NAME has the value "1". The "<全部>" entry appears when there is more
// than one column to choose from. The check box and state columns are recognised in either case.
void TestFindDialog::rangeEntries_data()
{
    QTest::addColumn<QStringList>("fields"); // "-" in front: hidden
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("four columns") << QStringList {"ID", "CODE", "NAME", "AMT"}
                                  << QStringList {"<全部>", "ID", "CODE", "NAME", "AMT"}
                                  << QStringList {"All", "0", "1", "2", "3"};
    QTest::newRow("one searchable column") << QStringList {"_select", "NAME", "l_xgbz", "-CODE"}
                                           << QStringList {"NAME"} << QStringList {"1"};
    QTest::newRow("hidden, check box and state left out")
        << QStringList {"_Select", "L_XGBZ", "-ID", "CODE", "AMT"} << QStringList {"<全部>", "CODE", "AMT"}
        << QStringList {"All", "3", "4"};
}

void TestFindDialog::rangeEntries()
{
    QFETCH(QStringList, fields);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, values);
    FindFixture f;
    f.grid()->columns()->clear();
    for (QString name : fields) {
        TColumnEh* c = f.grid()->columns()->add();
        // The minus sign is part of the table's notation and is cut off before the field name is
        // set.
        const bool hidden = name.startsWith(u'-');
        c->setFieldName(hidden ? name.mid(1) : name);
        c->setVisible(!hidden);
    }
    QStringList gotTexts, gotValues;
    QString selected;
    QVERIFY(withFindDialog([&] { QTest::keyClick(f.grid(), Qt::Key_F, Qt::ControlModifier); },
                           [&](OpenDialog& d) {
                               gotTexts = d.rangeTexts();
                               gotValues = d.rangeValues();
                               selected = d.range->Value();
                           }));
    QCOMPARE(gotTexts, texts);
    QCOMPARE(gotValues, values);
    QCOMPARE(selected, values.first()); // the first opening selects the first entry
}

// Text and range are stored when find is pressed, the text in its trimmed form: "  pie " comes
// back as "pie". Closing the dialog without a press leaves the stored pair as it was.
void TestFindDialog::remembersTextAndRange()
{
    FindFixture f;
    const auto ctrlF = [&] { QTest::keyClick(f.grid(), Qt::Key_F, Qt::ControlModifier); };
    QVERIFY(withFindDialog(ctrlF, [&](OpenDialog& d) {
        QCOMPARE(d.edit->text(), QString());
        d.type(QStringLiteral("  pie "));
        d.pickRange(QStringLiteral("2"));
        QTest::keyClick(d.edit, Qt::Key_Return);
        QTest::keyClick(d.edit, Qt::Key_Escape);
    }));
    QCOMPARE(f.dataSet.recNo(), 3);
    QCOMPARE(f.frame->findText(), QStringLiteral("pie"));
    QCOMPARE(f.frame->findRange(), QStringLiteral("2"));
    QString text, range;
    QVERIFY(withFindDialog(ctrlF, [&](OpenDialog& d) {
        text = d.edit->text();
        range = d.range->Value();
        // Picked but never pressed: not remembered.
        d.type(QStringLiteral("other"));
        d.pickRange(QStringLiteral("1"));
    }));
    QCOMPARE(text, QStringLiteral("pie"));
    QCOMPARE(range, QStringLiteral("2"));
    QCOMPARE(f.frame->findText(), QStringLiteral("pie"));
    QCOMPARE(f.frame->findRange(), QStringLiteral("2"));
}

// "cherry" is not in column 3, but the press stores text and range even when nothing is found.
// Once the column is hidden, its value "3" is no longer offered, so the dialog falls back to its
// first entry and drops the text.
void TestFindDialog::forgetsTextOfVanishedRange()
{
    FindFixture f;
    const auto ctrlF = [&] { QTest::keyClick(f.grid(), Qt::Key_F, Qt::ControlModifier); };
    QVERIFY(withFindDialog(ctrlF, [&](OpenDialog& d) {
        d.type(QStringLiteral("cherry"));
        d.pickRange(QStringLiteral("3"));
        QTest::mouseClick(d.find, Qt::LeftButton);
    }));
    f.grid()->columns()->items(3)->setVisible(false);
    QString text, range;
    QVERIFY(withFindDialog(ctrlF, [&](OpenDialog& d) {
        text = d.edit->text();
        range = d.range->Value();
    }));
    QCOMPARE(range, QStringLiteral("All"));
    QCOMPARE(text, QString());
}

// Three blanks trim to an empty text. The press then neither moves the record nor stores anything.
void TestFindDialog::blankTextDoesNothing()
{
    FindFixture f;
    f.dataSet.setRecNo(2);
    const auto ctrlF = [&] { QTest::keyClick(f.grid(), Qt::Key_F, Qt::ControlModifier); };
    QVERIFY(withFindDialog(ctrlF, [&](OpenDialog& d) {
        d.type(QStringLiteral("   "));
        QTest::keyClick(d.edit, Qt::Key_Return);
    }));
    QCOMPARE(f.dataSet.recNo(), 2);
    // A start value the dialog cannot produce here, so the comparison fails if the lambda did not
    // run.
    QString text = QStringLiteral("unset");
    QVERIFY(withFindDialog(ctrlF, [&](OpenDialog& d) { text = d.edit->text(); }));
    QCOMPARE(text, QString());
}

// Each press starts at the record after the current one and wraps past the last. The current
// record is not searched, so "Banana" from record 2 finds nothing and stays there. Case counts:
// "APPLE" matches record 5 alone, and "Apple" matches none.
void TestFindDialog::findSteps_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("hidden"); // field of a hidden column, or empty
    QTest::addColumn<QList<int>>("after"); // record number after each press
    QTest::newRow("next match, then wrap") << 1 << "apple"
                                           << "All"
                                           << "" << QList<int> {3, 1, 3};
    QTest::newRow("upper case differs") << 2 << "APPLE"
                                        << "All"
                                        << "" << QList<int> {5, 5};
    QTest::newRow("lower case differs") << 5 << "Apple"
                                        << "All"
                                        << "" << QList<int> {5};
    QTest::newRow("from the last to record 1") << 5 << "A1"
                                               << "All"
                                               << "" << QList<int> {1};
    QTest::newRow("only in the current record") << 2 << "Banana"
                                                << "All"
                                                << "" << QList<int> {2};
    QTest::newRow("nothing found") << 3 << "zzz"
                                   << "All"
                                   << "" << QList<int> {3, 3};
    QTest::newRow("one column: NAME") << 1 << "apple"
                                      << "2"
                                      << "" << QList<int> {3};
    QTest::newRow("one column: CODE") << 1 << "apple"
                                      << "1"
                                      << "" << QList<int> {1};
    QTest::newRow("numeric, plain value") << 1 << "1234567.25"
                                          << "3"
                                          << "" << QList<int> {3};
    QTest::newRow("numeric, shown value") << 1 << "1,234,567.25"
                                          << "3"
                                          << "" << QList<int> {3};
    QTest::newRow("numeric, shown decimals") << 1 << "0.50"
                                             << "3"
                                             << "" << QList<int> {5};
    // "1234" is part of the plain values 1234567.25 and 1234.50 but not of the shown
    // "1,234,567.25" and "1,234.50". From record 2 the first press therefore reaches 3 and the
    // second wraps to 1.
    QTest::newRow("numeric, plain beats shown") << 2 << "1234"
                                                << "All"
                                                << "" << QList<int> {3, 1};
    QTest::newRow("numeric, ID") << 3 << "40"
                                 << "All"
                                 << "" << QList<int> {4};
    // "D4" stands in CODE alone, so with that column hidden a search over all columns finds
    // nothing.
    QTest::newRow("hidden column not searched") << 1 << "D4"
                                                << "All"
                                                << "CODE" << QList<int> {1};
}

void TestFindDialog::findSteps()
{
    QFETCH(int, start);
    QFETCH(QString, text);
    QFETCH(QString, range);
    QFETCH(QString, hidden);
    QFETCH(QList<int>, after);
    FindFixture f;
    // The column is hidden before the dialog opens, because the range entries reflect the columns
    // visible at that point.
    if (!hidden.isEmpty()) {
        for (int i = 0; i < f.grid()->columns()->count(); ++i) {
            if (f.grid()->columns()->items(i)->fieldName() == hidden)
                f.grid()->columns()->items(i)->setVisible(false);
        }
    }
    f.dataSet.setRecNo(start);
    QList<int> got;
    QVERIFY(withFindDialog([&] { QTest::keyClick(f.grid(), Qt::Key_F, Qt::ControlModifier); },
                           [&](OpenDialog& d) {
                               d.type(text);
                               d.pickRange(range);
                               // Stops the row if the wanted range was not offered, instead of
                               // searching in whichever entry is selected.
                               QCOMPARE(d.range->Value(), range);
                               for (int i = 0; i < after.size(); ++i) {
                                   QTest::keyClick(d.edit, Qt::Key_Return);
                                   // Checked after each press, since a step disables the controls
                                   // for its walk and must enable them again whether it found
                                   // something or not.
                                   QVERIFY(!f.dataSet.controlsDisabled());
                                   got << f.dataSet.recNo();
                               }
                           }));
    QCOMPARE(got, after);
    // The grid shows the record the step left current.
    QCOMPARE(f.grid()->currentIndex().row() + 1, after.last());
}

// The single record holds "apple", but it is the current one and there is no other to visit. The
// press must still come to an end and leave record 1 current.
void TestFindDialog::oneRecordNeverFound()
{
    FindFixture f;
    f.dataSet.setRecordset(findRecords({kRows.front()}));
    QVERIFY(withFindDialog([&] { QTest::keyClick(f.grid(), Qt::Key_F, Qt::ControlModifier); },
                           [&](OpenDialog& d) {
                               d.type(QStringLiteral("apple"));
                               QTest::keyClick(d.edit, Qt::Key_Return);
                           }));
    QCOMPARE(f.dataSet.recNo(), 1);
}

void TestFindDialog::walkEnds_data()
{
    QTest::addColumn<WalkDataSet::Fault>("fault");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::vector<int>>("visits"); // records moved to while the grid is suspended
    using Fault = WalkDataSet::Fault;
    // Six records, starting at 4: the walk visits 5 and 6, wraps to 1, 2 and 3, and the last move
    // returns to 4. That is record count - 1 visits plus the way back. When "r2" is searched, the
    // walk ends on the match and makes no return move.
    QTest::newRow("sound, nothing found") << Fault::None << "zz" << std::vector<int> {5, 6, 1, 2, 3, 4};
    QTest::newRow("sound, found") << Fault::None << "r2" << std::vector<int> {5, 6, 1, 2};
    // Each record once; with no start known there is none to go back to.
    QTest::newRow("no record number") << Fault::NoRecordNumber << "zz" << std::vector<int> {1, 2, 3, 4, 5, 6};
    // Record count - 1 visits, then back to the start.
    QTest::newRow("grows under the walk") << Fault::GrowsUnderWalk << "zz" << std::vector<int> {5, 6, 7, 8, 9, 4};
}

void TestFindDialog::walkEnds()
{
    QFETCH(WalkDataSet::Fault, fault);
    QFETCH(QString, text);
    QFETCH(std::vector<int>, visits);
    FrameOnForm f(0);
    WalkDataSet ds(6, fault);
    ds.open();
    // The controls are enabled here, so this move is neither logged in visits nor subject to the
    // growing fault.
    ds.setRecNo(4);
    f.frame->dsData->setDataSet(&ds);
    // The grid's own columns name other fields. One column on V is left, so the range list has
    // that single entry.
    f.grid()->columns()->clear();
    f.grid()->columns()->add()->setFieldName(QStringLiteral("V"));
    QVERIFY(withFindDialog([&] { QTest::keyClick(f.grid(), Qt::Key_F, Qt::ControlModifier); },
                           [&](OpenDialog& d) {
                               d.type(text);
                               // Opening the dialog and typing must not walk the records; the walk
                               // belongs to the press.
                               QVERIFY(ds.visits.empty());
                               QTest::keyClick(d.edit, Qt::Key_Return);
                           }));
    QCOMPARE(ds.visits, visits);
    QVERIFY(!ds.controlsDisabled());
}

// From record 1 the walk reaches 2 and raises on the move to 3. Pressed in the dialog, the
// exception ends in the application's handler, and the dialog must stay open with the controls
// enabled. Called directly, DoFind must pass the exception on.
void TestFindDialog::failureReEnablesControls()
{
    FrameOnForm f(0);
    WalkDataSet ds(6, WalkDataSet::Fault::RaisesAt3);
    ds.open();
    ds.setRecNo(1);
    f.frame->dsData->setDataSet(&ds);
    f.grid()->columns()->clear();
    f.grid()->columns()->add()->setFieldName(QStringLiteral("V"));
    QStringList shown;
    // Collects the message instead of showing it, as a message box would stop the test.
    const ApplicationExceptionHandler previous =
        setApplicationExceptionHandler([&](const Exception& e) { shown << e.message(); });
    // Both start with the opposite of what is expected, so the checks fail if act did not run.
    bool openAfter = false, disabledAfter = true;
    QVERIFY(withFindDialog([&] { QTest::keyClick(f.grid(), Qt::Key_F, Qt::ControlModifier); },
                           [&](OpenDialog& d) {
                               d.type(QStringLiteral("zz"));
                               QTest::keyClick(d.edit, Qt::Key_Return);
                               openAfter = d.form->isVisible();
                               disabledAfter = ds.controlsDisabled();
                           }));
    // Put back before the checks, because a failing one returns at once and would leave a handler
    // installed that refers to the destroyed list.
    setApplicationExceptionHandler(previous);
    QCOMPARE(shown, QStringList {QStringLiteral("lost connection")});
    QVERIFY(openAfter);
    QVERIFY(!disabledAfter);
    // The search text is remembered even though the search itself failed.
    QCOMPARE(f.frame->findText(), QStringLiteral("zz"));
    // The step raised out of the walk; the direct call shows it reaching its caller.
    TkxFindDialog dialog;
    dialog.AddRange(QStringLiteral("0"), QStringLiteral("V"));
    dialog.setFindText(QStringLiteral("zz"));
    ds.setRecNo(1);
    QVERIFY_THROWS_EXCEPTION(Exception, f.frame->DoFind(&dialog));
    QVERIFY(!ds.controlsDisabled());
}

void TestFindDialog::findUpdateAndFindEnabled_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("findEnabled");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("open") << "open" << true << true;
    QTest::newRow("no dataset") << "none" << true << false;
    QTest::newRow("closed") << "closed" << true << false;
    QTest::newRow("empty") << "empty" << true << false;
    QTest::newRow("find switched off") << "open" << false << false;
}

// Find is available when the dataset is open, has records and the command is switched on; if one
// of these is missing, action and menu item are disabled. The item stays visible either way.
void TestFindDialog::findUpdateAndFindEnabled()
{
    QFETCH(QString, data);
    QFETCH(bool, findEnabled);
    QFETCH(bool, enabled);
    FindFixture f;
    f.setDataState(data, findRecords({}));
    f.frame->setFindEnabled(findEnabled);
    QCOMPARE(f.frame->findEnabled(), findEnabled);
    QCOMPARE(f.frame->acFind->OnExecute.assigned(), findEnabled);
    // Set to the wrong state first, so that the check passes only if update() really corrects it.
    f.frame->acFind->setEnabled(!enabled);
    QVERIFY(f.frame->acFind->update());
    QCOMPARE(f.frame->acFind->enabled(), enabled);
    QCOMPARE(f.frame->NacFind->enabled(), enabled);
    QVERIFY(f.frame->NacFind->visible());
    QCOMPARE(f.frame->acFind->shortCut(), QKeySequence(Qt::CTRL | Qt::Key_F));
}

void TestFindDialog::findDisabledOpensNothing()
{
    FindFixture f;
    f.frame->setFindEnabled(false);
    const auto ctrlF = [&] { QTest::keyClick(f.grid(), Qt::Key_F, Qt::ControlModifier); };
    QVERIFY(!withFindDialog(ctrlF, [](OpenDialog&) {}));
    QVERIFY(!withFindDialog([&] { f.frame->NacFind->click(); }, [](OpenDialog&) {}));
    QVERIFY(!f.frame->NacFind->enabled());
    f.frame->setFindEnabled(true);
    // Shows that switching on again works, and that the same key press does open the dialog, which
    // gives the refusals above their meaning.
    QVERIFY(withFindDialog(ctrlF, [](OpenDialog&) {}));
    // A grid without columns has nothing to search.
    f.grid()->columns()->clear();
    QVERIFY(!withFindDialog(ctrlF, [](OpenDialog&) {}));
}

// From record 2, "kiwi" is nowhere, "apple" is found in 3, and "cherry" stands in the current
// record 4 alone. The four collected messages are thus a text, empty after typing, empty after a
// find, and a text again.
void TestFindDialog::nothingFoundIsSaidInTheDialog()
{
    FindFixture f;
    f.dataSet.setRecNo(2);
    QStringList messages;
    bool stillOpen = false;
    QString modalDuring;
    QVERIFY(withFindDialog([&] { QTest::keyClick(f.grid(), Qt::Key_F, Qt::ControlModifier); },
                           [&](OpenDialog& d) {
                               // Fetched by object name because OpenDialog does not carry the
                               // message label.
                               auto* line = d.form->findChild<QLabel*>(QStringLiteral("lblMessage"));
                               QVERIFY(line);
                               d.type(QStringLiteral("kiwi"));
                               QTest::keyClick(d.edit, Qt::Key_Return);
                               messages << line->text();
                               // No box over the list: the dialog is the only modal window, still open.
                               modalDuring = QApplication::activeModalWidget()->windowTitle();
                               stillOpen = d.form->isVisible();
                               // Typing again clears the line; a press that finds leaves it empty.
                               QTest::keyClicks(d.edit, QStringLiteral("x"));
                               messages << line->text();
                               d.type(QStringLiteral("apple"));
                               QTest::keyClick(d.edit, Qt::Key_Return);
                               messages << line->text();
                               // Only the current record holds it: not found either.
                               f.dataSet.setRecNo(4);
                               d.type(QStringLiteral("cherry"));
                               QTest::keyClick(d.edit, Qt::Key_Return);
                               messages << line->text();
                           }));
    QCOMPARE(messages, (QStringList {QStringLiteral("没有找到“kiwi”"), QString(), QString(), QStringLiteral("没有找到“cherry”")}));
    QVERIFY(stillOpen);
    QCOMPARE(modalDuring, QStringLiteral("查找"));
    QCOMPARE(f.dataSet.recNo(), 4);
}

// F3 uses the stored text and range without a dialog: after the first find on record 3, three
// presses give 1, 3 and 1. With nothing stored it opens the dialog as Ctrl+F does.
void TestFindDialog::f3RepeatsTheLastSearch()
{
    FindFixture f;
    f.dataSet.setRecNo(1);
    // Nothing looked for yet: F3 asks what to look for.
    QVERIFY(withFindDialog([&] { QTest::keyClick(f.grid(), Qt::Key_F3); },
                           [&](OpenDialog& d) {
                               d.type(QStringLiteral("apple"));
                               QTest::keyClick(d.edit, Qt::Key_Return);
                               QTest::keyClick(d.edit, Qt::Key_Escape);
                           }));
    QCOMPARE(f.dataSet.recNo(), 3);
    // The dialog closed, F3 finds the next one, wrapping past the last record.
    QList<int> found;
    for (int i = 0; i < 3; ++i) {
        // The helper is used here to show that no dialog came up.
        QVERIFY(!withFindDialog([&] { QTest::keyClick(f.grid(), Qt::Key_F3); }, [](OpenDialog&) {}));
        found << f.dataSet.recNo();
    }
    QCOMPARE(found, (QList<int> {1, 3, 1}));
    QCOMPARE(f.grid()->currentIndex().row(), 0);
    QVERIFY(!QToolTip::isVisible());

    // Within the last range only: NAME, where "A1" is not.
    QVERIFY(withFindDialog([&] { QTest::keyClick(f.grid(), Qt::Key_F, Qt::ControlModifier); },
                           [&](OpenDialog& d) {
                               d.type(QStringLiteral("A1"));
                               d.pickRange(QStringLiteral("2"));
                               // Finds nothing in NAME, but the press stores "A1" and the range
                               // "2" for the F3 below.
                               QTest::keyClick(d.edit, Qt::Key_Return);
                               QTest::keyClick(d.edit, Qt::Key_Escape);
                           }));
    QCOMPARE(f.frame->findRange(), QStringLiteral("2"));
    // Record 1 has "A1" in CODE, so a repeat that ignored the stored range would move from 2 to 1.
    f.dataSet.setRecNo(2);
    QVERIFY(!withFindDialog([&] { QTest::keyClick(f.grid(), Qt::Key_F3); }, [](OpenDialog&) {}));
    // Nothing found is said beside the list, in no box; the line stays current.
    QCOMPARE(f.dataSet.recNo(), 2);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("没有找到“A1”"));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // The tooltip is global to the application and would otherwise stay up beyond this point.
    QToolTip::hideText();

    // Switched off with the find command.
    f.frame->setFindEnabled(false);
    // Updated by hand, so the test need not wait for the application to refresh its actions.
    f.frame->acFindNext->update();
    QVERIFY(!f.frame->acFindNext->enabled());
    QVERIFY(!withFindDialog([&] { f.frame->acFindNext->execute(); }, [](OpenDialog&) {}));
    QCOMPARE(f.dataSet.recNo(), 2);
}

// Creates the QApplication the widgets need and runs the tests. The moc file is included below
// because classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(TestFindDialog)
#include "tst_FindDialog.moc"
