// The export window's grid as its user meets it, end to end on a demo back office: Ctrl+F and
// "查找" over the voucher lines, the copy keys on a cell.
#include "backoffice/contract/BackOffice.h"
#include "backoffice/demo/DemoData.h"
#include "kxExportToSun/listframe/Base_ListFrame.h"
#include "kxExportToSun/window/FrmExpVouchersToSun.h"
#include "packages/kxLib/IniFile.h"
#include "packages/kxLib/MsgBox.h"
#include "packages/kxLib/TkxCheckComboBox.h"
#include "packages/kxLib/TkxComboBoxValue.h"
#include "packages/kxmoLib/BackOfficeConnection.h"
#include "platform/components/TApplication.h"
#include "platform/components/TMenuItem.h"
#include "platform/data/TADODataSet.h"
#include "platform/data/TField.h"
#include "platform/grid/TDBGridEh.h"
#include "platform/widgets/TDatePicker.h"
#include "platform/widgets/TGlyphButton.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

using namespace kx;

namespace {
// Runs act on the modal find dialog that trigger opens, then closes it if act left it open.
bool withFindDialog(const std::function<void()>& trigger,
                    const std::function<void(QWidget*, QLineEdit*, TkxComboBoxValue*)>& act)
{
    // Stays false unless the callback below finds the right dialog, so callers wrap the call in
    // QVERIFY.
    bool opened = false;
    // The timer is set before trigger runs because trigger does not return while the modal dialog
    // is open. A zero timer fires once an event loop turns, which is then the dialog's own loop,
    // so act works on the open dialog.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // With no modal window, or one with another title, act is not run and the result stays
        // false.
        if (!modal || modal->windowTitle() != QStringLiteral("查找"))
            return;
        opened = true;
        auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("FEdit"));
        auto* range = modal->findChild<TkxComboBoxValue*>(QStringLiteral("FRangeBox"));
        if (edit && range)
            act(modal, edit, range);
        // trigger returns only when the dialog is gone. This also covers an act that a failed
        // check left early; after an act that pressed Escape there is nothing left to close.
        if (modal->isVisible())
            modal->close();
    });
    trigger();
    // If trigger opened nothing, the timer is still pending. It has to fire here, while the locals
    // it captured by reference still exist.
    QCoreApplication::processEvents();
    return opened;
}
} // namespace

class WindowFindTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void rangeOffersTheColumns();
    void ctrlFFindsNextLineWithDigest();
    void copyKeysOnBaseCurrencyCell();

private:
    TDBGridEh* grid() const { return window_->BaseListFrame1->DBGridEh1; }
    void ctrlF() { QTest::keyClick(grid(), Qt::Key_F, Qt::ControlModifier); }
    // Record numbers start at 1. The scope is a named local so that it is still in force when the
    // field's text is read.
    QString digestAt(int recNo) const
    {
        TADODataSet* ds = window_->dsHylb;
        TDataSet::ActiveRecordScope scope(ds, recNo);
        return ds->fieldByName(u"vc_digest")->displayText();
    }

    // Members are destroyed in reverse order, so the directory goes last, after the database whose
    // file lies in it.
    QTemporaryDir dir_;
    std::unique_ptr<backoffice::Database> db_;
    std::unique_ptr<TApplication> application_;
    std::unique_ptr<ScopedMsgBoxHandler> boxes_;
    std::unique_ptr<TFrmExpVouchersToSun> window_;
};

// Runs once for the whole class: the seeded database and the application are shared, while init()
// makes a new session and window for each test.
void WindowFindTest::initTestCase()
{
    QVERIFY(dir_.isValid());
    IniFilename = dir_.filePath(QStringLiteral("kxhost.ini"));
    backoffice::ConnectionSettings settings;
    settings.engine = backoffice::ConnectionSettings::Engine::SQLite;
    settings.sqlitePath = dir_.filePath(QStringLiteral("backoffice.db"));
    db_ = backoffice::Database::initialize(settings);
    backoffice::DemoOptions demo;
    demo.lines = 600;
    backoffice::seedDemo(*db_, demo);
    application_ = std::make_unique<TApplication>();
}

// cleanup() has already destroyed the last window, so the application it was built with can go
// now, and the database after it.
void WindowFindTest::cleanupTestCase()
{
    application_.reset();
    db_.reset();
}

void WindowFindTest::init()
{
    SetBackOfficeSession(backoffice::Session::loginDesktopUser(*db_));
    // No test here expects a message box. QFAIL returns from this handler only, so the code that
    // raised the message carries on with the test already marked as failed.
    boxes_ = std::make_unique<ScopedMsgBoxHandler>([](const QString& text, const QString&, int) {
        QFAIL(qPrintable(QStringLiteral("unexpected message: ") + text));
    });
    window_ = std::make_unique<TFrmExpVouchersToSun>(application_.get());
    // Ticks every ledger set on offer by joining the list's values with commas: items 001 and 002
    // would give "001,002".
    window_->cbbztbh->setCheckedValues(window_->cbbztbh->ValueList()->items().join(u','));
    window_->dtpBegin->setDate(QDate(2024, 1, 1));
    window_->dtpEnd->setDate(QDate(2024, 12, 31));
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_->activateWindow();
    // The window has to be active before the grid is given the focus, since a widget in an
    // inactive window does not get it at once.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QTest::mouseClick(window_->btn2, Qt::LeftButton);
    // Checked straight after the click, without waiting: the rows must be there when the click
    // handler returns.
    QVERIFY(window_->dsHylb->active());
    QVERIFY(window_->dsHylb->recordCount() > 100);
    grid()->setFocus();
}

// Undoes init() backwards: the window goes while its message handler and session are still in
// place.
void WindowFindTest::cleanup()
{
    window_.reset();
    boxes_.reset();
    ClearBackOfficeSession();
}

void WindowFindTest::rangeOffersTheColumns()
{
    QStringList texts, values;
    QVERIFY(withFindDialog([&] { ctrlF(); },
                           [&](QWidget*, QLineEdit*, TkxComboBoxValue* range) {
                               texts = range->Items();
                               values = range->Values();
                           }));
    // One entry for all columns plus the 22 columns. Since a failed check returns, the indexes
    // used below are within the list.
    QCOMPARE(texts.size(), 23);
    QCOMPARE(texts.first(), QStringLiteral("<全部>"));
    QCOMPARE(values.first(), QStringLiteral("All"));
    // Entry i + 1 belongs to column i because "<全部>" takes the first place. Column 3, for example,
    // is entry 4 with the value "3" and the caption "本位币".
    for (int i = 0; i < 22; ++i) {
        QCOMPARE(texts.at(i + 1), grid()->columns()->items(i)->title().caption());
        QCOMPARE(values.at(i + 1), QString::number(i));
    }
    QCOMPARE(texts.at(4), QStringLiteral("本位币"));
    // The popup menu's item opens the same dialog.
    QVERIFY(withFindDialog([&] { window_->BaseListFrame1->NacFind->click(); },
                           [&](QWidget*, QLineEdit*, TkxComboBoxValue* range) { texts = range->Items(); }));
    QCOMPARE(texts.size(), 23);
}

void WindowFindTest::ctrlFFindsNextLineWithDigest()
{
    TADODataSet* ds = window_->dsHylb;
    const int count = ds->recordCount();
    // The search is expected to go on from the current record, so the matches are collected from
    // record 2; record 1 holds the digest itself and must not be the first hit.
    ds->setRecNo(1);
    const QString digest = digestAt(1);
    QVERIFY(!digest.isEmpty());
    std::vector<int> withDigest;
    for (int r = 2; r <= count; ++r) {
        if (digestAt(r).contains(digest))
            withDigest.push_back(r);
    }
    // Two matches are needed because the dialog is asked for the next one twice.
    QVERIFY2(withDigest.size() >= 2, qPrintable(digest));

    QList<int> found;
    QVERIFY(withFindDialog([&] { ctrlF(); },
                           [&](QWidget* dialog, QLineEdit* edit, TkxComboBoxValue*) {
                               // Chinese text arrives from the input method.
                               QInputMethodEvent typed;
                               typed.setCommitString(digest);
                               QApplication::sendEvent(edit, &typed);
                               // The committed text goes in at the cursor and replaces a
                               // selection, so equality also shows that nothing else was left in
                               // the edit.
                               QCOMPARE(edit->text(), digest);
                               // Each Return moves the data set's current record while the dialog
                               // stays open. With the digest in records 1, 4 and 9, the two
                               // presses give 4 and then 9.
                               QTest::keyClick(edit, Qt::Key_Return);
                               found << ds->recNo();
                               QTest::keyClick(edit, Qt::Key_Return);
                               found << ds->recNo();
                               QTest::keyClick(edit, Qt::Key_Escape);
                               QVERIFY(!dialog->isVisible());
                           }));
    QCOMPARE(found, (QList<int> {withDigest[0], withDigest[1]}));
    // The grid shows the line found.
    QCOMPARE(grid()->currentIndex().row() + 1, withDigest[1]);

    QString text, range;
    // The dialog is opened a second time without typing: it must come up with the last text and
    // range.
    QVERIFY(withFindDialog([&] { ctrlF(); },
                           [&](QWidget*, QLineEdit* edit, TkxComboBoxValue* box) {
                               text = edit->text();
                               range = box->Value();
                           }));
    QCOMPARE(text, digest);
    QCOMPARE(range, QStringLiteral("All"));
}

void WindowFindTest::copyKeysOnBaseCurrencyCell()
{
    TADODataSet* ds = window_->dsHylb;
    ds->setRecNo(3);
    TColumnEh* bwb = grid()->columns()->items(3);
    // Guards the fixed index 3: if the columns were reordered, the test would stop here and not go
    // on with another cell.
    QCOMPARE(bwb->fieldName(), QStringLiteral("bwb"));
    grid()->setSelectedIndex(3);
    const QString shown = bwb->displayText();
    QVERIFY(!shown.isEmpty());
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A marker text, put back before the second key as well, so that a key that copies nothing
    // cannot pass on what the clipboard already held.
    clipboard->setText(QStringLiteral("before"));
    QTest::keyClick(grid(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(clipboard->text(), shown);
    clipboard->setText(QStringLiteral("before"));
    QTest::keyClick(grid(), Qt::Key_C, Qt::ControlModifier);
    // With Shift the column's text is expected, without it the text of the field in the current
    // record.
    QCOMPARE(clipboard->text(), ds->fieldByName(u"bwb")->displayText());
    // Neither key may move the current record.
    QCOMPARE(ds->recNo(), 3);
}

QTEST_MAIN(WindowFindTest)
#include "tst_window_find.moc"
