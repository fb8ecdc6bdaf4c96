// The export window on real widgets: creation, layout, "生成" and what the window says after it
// and after "导出", with a stand-in back-office session behind the gateway and the real
// dictionary and report libraries.
#include "WindowTestScope.h"

#include "backoffice/vouchers/VoucherQuery.h"
#include "kxExportToSun/export/TRepExportExcel.h"
#include "kxExportToSun/listframe/Base_ListFrame.h"
#include "kxExportToSun/window/FrmExpVouchersToSun.h"
#include "kxExportToSun/window/VoucherColumns.h"
#include "packages/kxLib/IniFile.h"
#include "packages/kxLib/MsgBox.h"
#include "packages/kxLib/TkxCheckComboBox.h"
#include "packages/kxmoLib/BackOfficeConnection.h"
#include "platform/components/Component.h"
#include "platform/components/TAction.h"
#include "platform/components/TApplication.h"
#include "platform/core/values/Clock.h"
#include "platform/data/TADODataSet.h"
#include "platform/data/TDataSource.h"
#include "platform/grid/TDBGridEh.h"
#include "platform/grid/TGridCanvas.h"
#include "platform/widgets/DesignWidth.h"
#include "platform/widgets/FileDialogFilter.h"
#include "platform/widgets/Screen.h"
#include "platform/widgets/TDatePicker.h"
#include "platform/widgets/TFilenameEdit.h"
#include "platform/widgets/TGlyphButton.h"
#include "platform/widgets/TSaveDialog.h"
#include "platform/widgets/TStatusLine.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QAbstractItemView>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using namespace kx;
using kx::test::FakeSession;

namespace {
// Hands over its lines slowly, as a back office does for a long period, and lets the test act
// while it does.
class SlowSession : public FakeSession {
public:
    // Twenty thousand lines with a 15 ms pause after each thousand make at least 300 ms of work,
    // long enough for paint events to arrive in between. paintsAndDropsInputWhileGenerating()
    // compares the record count with this same number, so change the two together.
    int lines = 20000;
    // Runs once per voucher request, after line index 100, that is after 101 lines; with a smaller
    // count in lines it would not run at all. It is called on the thread that is still delivering
    // rows, so whatever it posts has to wait until the window handles events.
    std::function<void()> whileWorking; // run once the first lines are out
    std::function<void()> beforeTheEnd; // run after the last line, before the call returns

    // Slows down the voucher request alone and leaves other methods to FakeSession, so the rest of
    // the window's traffic behaves as in the other tests.
    int callRows(const QString& method, const QString& requestXml, RowsetSink& rows, QString& error) override
    {
        if (method != QStringLiteral("Get_Vouchers"))
            return FakeSession::callRows(method, requestXml, rows, error);
        // Recorded before the first line goes out, so the number of calls already includes a
        // request that is still running. The cursor is entered as a fixed arrow rather than
        // observed; checks on the cursor or on the ini at call time belong with FakeSession.
        calls.push_back({method, requestXml, {}, Qt::ArrowCursor});
        const std::vector<FieldInfo> fields = test::voucherFields();
        rows.begin(fields);
        const QString code = QStringLiteral("001001"), name = QStringLiteral("现金"), amount = QStringLiteral("12.50"),
                      side = QStringLiteral("D");
        // One pointer per field, in field order; those not set below stay null. The texts they
        // point at are locals that outlive the loop, so the same vector serves all rows without
        // rebuilding it.
        std::vector<const QString*> line(fields.size(), nullptr);
        line[0] = &code;
        line[1] = &name;
        line[3] = &amount;
        line[4] = &side;
        for (int i = 0; i < lines; ++i) {
            rows.addRowTexts(line);
            if (i == 100 && whileWorking)
                whileWorking();
            if (i % 1000 == 999)
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        rows.end();
        // Called with the rowset closed but the request not yet returned: the last moment that
        // still counts as "while the back office works".
        if (beforeTheEnd)
            beforeTheEnd();
        // The line count doubles as the status. The window treats negative values as failure, so a
        // count of zero or more is a success.
        return lines;
    }
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    // Sees just the events of the object it is installed on, because Qt passes a filter the events
    // sent to that object; paints of child widgets are not counted.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the widget, so counting does not stop it from being
        // painted.
        return false;
    }
};

// Queues a left click instead of performing it. A call to click() would run the handler at once,
// inside the caller, whereas these events wait in Qt's queue as a user's click does during a long
// operation, which is what the input-dropping test needs. Qt takes ownership of the posted events.
void postClick(QWidget* target)
{
    const QPointF at = QRectF(target->rect()).center();
    const QPointF global = target->mapToGlobal(at);
    // The buttons argument is the state after the event: the left button is held after the press
    // and nothing is held after the release. Both events carry the same point, so the release
    // lands inside the widget and makes the pair a click.
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

// One message box the program asked for, kept as data so that a test can compare text, caption and
// flags, or check that no box came up at all.
struct Box {
    QString text;
    QString caption;
    int flags;
};
} // namespace

// Qt Test runs the private slots in declaration order and calls init() and cleanup() around each
// of them, and around each row where a slot has a matching _data() function. The tests share state
// through the members at the end, which init() sets up afresh apart from application_. Most follow
// one path: prepare the ini or the session's answer, create the window, press its buttons, then
// read the widgets, the recorded calls, the recorded boxes and the ini.
class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void freshIni();
    void tabFollowsTheLayout();
    void hourglassWhileTheBackOfficeWorks();
    void savedIniRestored();
    void savedCodeNoLongerKnown();
    void iniWithOldRowIdsChecksNoLedgerSet();
    void noDictionaryLibraryAnswerLeavesSelectorEmpty();
    void layout_data();
    void layout();
    void windowSettings();
    void gridColumns();
    void exportBeforeGenerateDoesNothing();
    void importCarriesModalResult();

    void requestText_data();
    void requestText();
    void refusedChoices_data();
    void refusedChoices();
    void iniWrittenBeforeRequest();
    void periodText_data();
    void periodText();
    void actionSettingsAndOneLink();
    void rowsShown();
    void fieldsMatchedWithoutRegardToCase();
    void failureMessage();
    void failureWithoutTextIsSilent();
    void emptyOrFailedResultEmptiesGrid();
    void twoWindowsLastWriterWins();
    void statusLineAfterGenerate_data();
    void statusLineAfterGenerate();
    void exportTellsWhereAndRemembersFolderAndType();
    void everyFigureReadableOnceGenerated();
    void paintsAndDropsInputWhileGenerating();

private:
    // The caller owns the window. Held in a local, it is destroyed when the test function returns,
    // before cleanup() takes the scope and its session away.
    std::unique_ptr<TFrmExpVouchersToSun> createWindow();
    // A window with ledger set 001 checked, ready for "生成".
    std::unique_ptr<TFrmExpVouchersToSun> generatingWindow();
    void writeIni(const QString& key, const QString& value);

    // Optional so that it can be built in init() and destroyed in cleanup(), giving each test and
    // each data row its own surroundings.
    std::optional<test::WindowTestScope> scope_;
    // Points into scope_ and owns nothing. It is null between tests, and also in the last test,
    // which installs a session of its own.
    FakeSession* session_ = nullptr;
    // Boxes in the order they were asked for since init(); tests with several rounds clear it
    // themselves so that a count refers to one round.
    std::vector<Box> shown_;
    // Built once on the first init() and kept for the whole run, unlike the scope; the windows get
    // it as their constructor argument.
    std::unique_ptr<TApplication> application_;
};

void WindowTest::init()
{
    shown_.clear();
    // The callback runs whenever the program asks for a message box and notes it, so a test can go
    // on without anybody to close it. It captures this, so the scope must not outlive the test
    // object.
    scope_.emplace([this](const QString& text, const QString& caption, int flags) {
        shown_.push_back({text, caption, flags});
    });
    // When this check fails in init(), Qt Test skips the test function itself, so no test runs
    // against a half-built scope. It also comes before session() is used.
    QVERIFY(scope_->valid());
    session_ = &scope_->session();
    if (!application_)
        application_ = std::make_unique<TApplication>();
}

void WindowTest::cleanup()
{
    scope_.reset();
    // The session belongs to the scope just destroyed, so the pointer is cleared rather than left
    // dangling until the next init().
    session_ = nullptr;
}

std::unique_ptr<TFrmExpVouchersToSun> WindowTest::createWindow()
{
    return std::make_unique<TFrmExpVouchersToSun>(application_.get());
}

std::unique_ptr<TFrmExpVouchersToSun> WindowTest::generatingWindow()
{
    auto w = createWindow();
    // Without a checked ledger set "生成" is refused before any request, as refusedChoices() shows.
    // The dates are left at what the constructor chose, today for both, so tests that depend on
    // the period must set them.
    w->cbbztbh->setCheckedValues(QStringLiteral("001"));
    return w;
}

// Call it before createWindow(): the window reads its saved settings while it is constructed, so a
// value written later reaches only windows created afterwards.
void WindowTest::writeIni(const QString& key, const QString& value)
{
    // A failed QVERIFY marks the test as failed but returns only from this helper, so the calling
    // test carries on.
    QVERIFY(WriteIniValue(IniFilename, QStringLiteral("CwExport"), key, Variant(value)));
}

void WindowTest::freshIni()
{
    // A fixed day, so that the check holds across midnight and proves the window asks the clock.
    const QDate day(2025, 2, 28);
    Clock::setTodayOverride(day);
    auto w = createWindow();
    // Taken back straight after construction and before the first check, because a failing
    // QCOMPARE returns at once and would otherwise leave the fixed day in force for the tests that
    // follow.
    Clock::setTodayOverride(QDate());
    QCOMPARE(w->fedtPath1->fileName(), QString());
    QCOMPARE(w->FPath, QString());
    QCOMPARE(w->FFundGroup, QString());
    QCOMPARE(w->cbbztbh->CheckedValues(), QString());
    QCOMPARE(w->dtpBegin->date(), day);
    QCOMPARE(w->dtpEnd->date(), day);
    // The picker holds a date and time; midnight is expected so that no time of day slips in with
    // the date.
    QCOMPARE(w->dtpBegin->dateTime().time(), QTime(0, 0));
    // The ledger sets as code_text, no all-entry.
    QCOMPARE(w->cbbztbh->ValueList()->items(), QStringList({"001", "002", "010"}));
    QCOMPARE(w->cbbztbh->TextList()->items(), QStringList({"001_成长基金", "002_稳健基金", "010_货币基金"}));
    QVERIFY(shown_.empty());
    QVERIFY(w->exportAction());
    QCOMPARE(w->exportAction()->parent(), w.get());
    QCOMPARE(w->exportAction()->caption(), QStringLiteral("导出Excel"));
    QCOMPARE(w->lb6->height(), 0);
    // isVisibleTo() asks whether the label would show if the window were shown. Plain isVisible()
    // would be false here for any child, since the window is never shown in this test.
    QVERIFY(!w->lb6->isVisibleTo(w.get()));
    // Opening the window must not cost a voucher request: filling the ledger sets leaves no entry
    // among the recorded calls.
    QVERIFY(session_->calls.empty());
}

void WindowTest::tabFollowsTheLayout()
{
    auto w = createWindow();
    w->show();
    // Qt reports no focus widget while the application has no active window, so activation has to
    // be requested and waited for before the first focus check.
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->fedtPath1->lineEdit()->setFocus();
    // Polled, as focus may arrive through events. The cast gives both sides the same pointer type,
    // which QTRY_COMPARE requires.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->fedtPath1->lineEdit()));
    const QList<QWidget*> expected = {w->fedtPath1->browseButton(), w->btn1, w->cbbztbh, w->dtpBegin,
                                      w->dtpEnd, w->btn2, w->btn3, w->BaseListFrame1->DBGridEh1};
    // Each key goes to whichever widget has the focus now, so the walk stops at the first wrong
    // step instead of reporting a shifted order. The browse button inside the path field is a stop
    // of its own.
    for (QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // And back, from the end date to the path.
    w->dtpEnd->setFocus();
    const QList<QWidget*> backwards = {w->dtpBegin, w->cbbztbh, w->btn1, w->fedtPath1->browseButton(),
                                       w->fedtPath1->lineEdit()};
    for (QWidget* previous : backwards) {
        // Qt delivers Shift+Tab as Key_Backtab with the shift modifier; sending Key_Tab with shift
        // would not be the same event.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), previous);
    }
}

void WindowTest::savedIniRestored()
{
    writeIni(QStringLiteral("Path_Sun"), QStringLiteral("/数据/科目对照.xls"));
    // The codes are stored comma-separated. They match the first and third entries of the list,
    // which is why indexes 0 and 2 are expected to be checked and index 1 is not.
    writeIni(QStringLiteral("FundGroup_Sun"), QStringLiteral("001,010"));
    auto w = createWindow();
    QCOMPARE(w->FPath, QStringLiteral("/数据/科目对照.xls"));
    QCOMPARE(w->fedtPath1->fileName(), QStringLiteral("/数据/科目对照.xls"));
    QCOMPARE(w->FFundGroup, QStringLiteral("001,010"));
    QCOMPARE(w->cbbztbh->CheckedValues(), QStringLiteral("001,010"));
    QVERIFY(w->cbbztbh->isChecked(0));
    QVERIFY(!w->cbbztbh->isChecked(1));
    QVERIFY(w->cbbztbh->isChecked(2));
    QCOMPARE(w->cbbztbh->CheckedTexts(), QStringLiteral("001_成长基金,010_货币基金"));
}

void WindowTest::savedCodeNoLongerKnown()
{
    // One code that exists and one that does not. FFundGroup keeps the stored text whole,
    // "002,999", while the selector checks just what it can find, "002", and no box is shown about
    // the rest.
    writeIni(QStringLiteral("FundGroup_Sun"), QStringLiteral("002,999"));
    auto w = createWindow();
    QCOMPARE(w->FFundGroup, QStringLiteral("002,999"));
    QCOMPARE(w->cbbztbh->CheckedValues(), QStringLiteral("002"));
    QVERIFY(shown_.empty());
}

void WindowTest::iniWithOldRowIdsChecksNoLedgerSet()
{
    // Written when the selector carried row ids: none of them is a code, so nothing is checked
    // and nothing is sent in their name; the next "生成" stores codes.
    writeIni(QStringLiteral("FundGroup_Sun"), QStringLiteral("1,3"));
    auto w = createWindow();
    QCOMPARE(w->cbbztbh->CheckedValues(), QString());
    // A successful answer is prepared although none should be fetched, so that a request sent by
    // mistake would not be masked by a failure.
    session_->answer = {0, QString(), test::voucherXml(1, QStringLiteral("x"))};
    // Nothing checked: refused, nothing asked for anybody's ledger sets.
    w->btn2->click();
    QVERIFY(session_->calls.empty());
    QCOMPARE(shown_.size(), size_t(1));
    w->cbbztbh->setCheckedValues(QStringLiteral("002"));
    w->btn2->click();
    // The request carries the code as checked, and the ini now holds "002" in place of "1,3", so
    // the old value is gone after a single accepted "生成".
    QVERIFY(session_->calls.back().request.contains(QStringLiteral("Fundid=\"002\"")));
    QString stored;
    ReadIniValue(IniFilename, QStringLiteral("CwExport"), QStringLiteral("FundGroup_Sun"), stored);
    QCOMPARE(stored, QStringLiteral("002"));
    // Still the one box from the refused press: the accepted press added none.
    QCOMPARE(shown_.size(), size_t(1));
}

void WindowTest::noDictionaryLibraryAnswerLeavesSelectorEmpty()
{
    // Cleared before the window exists, because the selector is filled during construction. An
    // empty list is a valid state and shows no box.
    session_->ledgerSets.clear();
    auto w = createWindow();
    QCOMPARE(w->cbbztbh->entryCount(), 0);
    QVERIFY(shown_.empty());
}

void WindowTest::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    // The status line takes its height from the bottom of the list: the heights of the list's
    // panel and frame are the design's less the status line's, and it lies below them.
    QTest::addColumn<bool>("lessStatusLine");
    // Geometries are relative to the parent and belong to a client area of 971 x 529: pnl1 takes
    // the top 117 and pnl2 the remaining 412. A null caption means the control's text is not
    // checked. sbStatus stands here with a height of 0, since its real height depends on the font
    // and is worked out in layout().
    const struct {
        const char* name;
        const char* parent;
        QRect geometry;
        const char* caption;
        bool lessStatusLine = false;
    } rows[] = {
        {"pnl1", "FrmExpVouchersToSun", {0, 0, 971, 117}, nullptr},
        {"lb1", "pnl1", {19, 16, 96, 12}, "选择科目对应关系"},
        {"fedtPath1", "pnl1", {119, 12, 333, 21}, nullptr},
        {"btn1", "pnl1", {459, 9, 81, 25}, "导入"},
        {"lb2", "pnl1", {67, 50, 48, 12}, "选择账套"},
        {"cbbztbh", "pnl1", {119, 48, 333, 20}, nullptr},
        {"btn2", "pnl1", {460, 45, 80, 25}, "生成"},
        {"lb3", "pnl1", {85, 84, 24, 12}, "日期"},
        {"dtpBegin", "pnl1", {120, 80, 110, 20}, nullptr},
        {"lb4", "pnl1", {234, 84, 6, 12}, "-"},
        {"dtpEnd", "pnl1", {245, 80, 110, 20}, nullptr},
        {"btn3", "pnl1", {460, 81, 81, 25}, "导出"},
        {"pnl2", "FrmExpVouchersToSun", {0, 117, 971, 412}, nullptr, true},
        {"lb6", "pnl2", {1, 1, 969, 0}, "lb6"},
        {"BaseListFrame1", "pnl2", {1, 1, 969, 410}, nullptr, true},
        {"sbStatus", "FrmExpVouchersToSun", {0, 529, 971, 0}, nullptr, true},
    };
    // A null caption must become a null QString and not an empty one, because layout() decides
    // with isNull() whether to compare the text.
    for (const auto& r : rows)
        QTest::newRow(r.name) << QString::fromLatin1(r.name) << QString::fromLatin1(r.parent)
                              << r.geometry << (r.caption ? QString::fromUtf8(r.caption) : QString())
                              << r.lessStatusLine;
}

void WindowTest::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(bool, lessStatusLine);
    auto w = createWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCoreApplication::processEvents();
    // The client area the design's window frame leaves of 979 x 563; the offscreen platform
    // draws no frame.
    w->resize(971, 529);
    // Applies the new size at once instead of waiting for a layout event. The window's layout goes
    // first because it gives pnl2 its size, which pnl2's own layout then divides among its
    // children.
    w->layout()->activate();
    w->pnl2->layout()->activate();
    auto* widget = w->findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    const int status = w->sbStatus->height();
    // At least one line of text must fit; a collapsed status line would otherwise make all the
    // adjusted geometries below agree with each other.
    QVERIFY(status >= w->sbStatus->fontMetrics().height());
    if (name == u"sbStatus")
        geometry = QRect(0, 529 - status, 971, status);
    else if (lessStatusLine)
        geometry.setHeight(geometry.height() - status);
    QCOMPARE(widget->geometry(), geometry);
    if (!caption.isNull()) {
        // Labels and buttons share no base class with a text() function, so each kind is tried in
        // turn. A table row that gives a caption to any other control fails instead of passing
        // unchecked.
        if (auto* label = qobject_cast<QLabel*>(widget))
            QCOMPARE(label->text(), caption);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            QCOMPARE(button->text(), caption);
        else
            QFAIL("a caption for a control without one");
    }
}

void WindowTest::windowSettings()
{
    auto w = createWindow();
    QCOMPARE(w->objectName(), QStringLiteral("FrmExpVouchersToSun"));
    QCOMPARE(w->caption(), QStringLiteral("凭证导出-Sun"));
    QCOMPARE(w->left(), 364);
    QCOMPARE(w->top(), 186);
    QCOMPARE(w->outerWidth(), 979);
    QCOMPARE(w->outerHeight(), 563);
    QCOMPARE(w->font().family(), QStringLiteral("宋体"));
    QCOMPARE(w->font().pointSize(), 9);
    QCOMPARE(w->backgroundRole(), QPalette::Button);
    QCOMPARE(w->cbbztbh->font().family(), QStringLiteral("宋体"));
    QCOMPARE(w->cbbztbh->currentIndex(), -1);
    // The browse filter: every readable kind first, then the two of old, then all files.
    const FileDialogFilter browse(w->fedtPath1->filter());
    // Qt separates filter entries with ";;". The first entry is checked through matches() below
    // rather than by its text, so its wording may change as long as it accepts the same kinds.
    const QStringList qtFilters = browse.toQtFilter().split(QStringLiteral(";;"));
    QCOMPARE(qtFilters.size(), 4);
    QCOMPARE(qtFilters.at(1), QStringLiteral("excel文件 (*.xls)"));
    QCOMPARE(qtFilters.at(2), QStringLiteral("dbf文件 (*.dbf)"));
    QCOMPARE(qtFilters.at(3), QStringLiteral("所有文件 (*)"));
    // "A.XLS" is in the list to show that the extension is matched without regard to letter case.
    for (const char* name : {"demo-mapping.xlsx", "a.xlsm", "A.XLS", "a.ods", "a.csv", "a.dbf"})
        QVERIFY2(browse.matches(0, QString::fromLatin1(name)), name);
    QVERIFY(!browse.matches(0, QStringLiteral("a.txt")));
    QCOMPARE(w->pnl1->frameShape(), QFrame::NoFrame);
    for (TGlyphButton* b : {w->btn1, w->btn2, w->btn3})
        QVERIFY2(!b->icon().isNull(), qPrintable(b->objectName()));
    QVERIFY(!w->btn3->disabledGlyph().isEmpty());
    // A non-zero modal result makes "导入" end a modal window with that value, which
    // importCarriesModalResult() exercises; "生成" has 0 and so leaves the window open.
    QCOMPARE(w->btn1->modalResult(), 1);
    QCOMPARE(w->btn2->modalResult(), 0);
    QCOMPARE(w->dsHylb->parent(), w.get());
    QCOMPARE(w->dsHylb->objectName(), QStringLiteral("dsHylb"));
    QVERIFY(!w->dsHylb->active());
    // The chain from dataset to grid is grid, then dsData, then dsHylb. A break at either link
    // would leave the grid blank even though the dataset has its records.
    QCOMPARE(w->BaseListFrame1->dsData->dataSet(), w->dsHylb);
    QCOMPARE(w->BaseListFrame1->DBGridEh1->dataSource(), w->BaseListFrame1->dsData);
    // Components in declaration order are reachable by name.
    for (const char* name : {"BaseListFrame1", "pnl1", "fedtPath1", "btn1", "lb1", "lb2", "lb3",
                             "dtpBegin", "lb4", "dtpEnd", "btn2", "cbbztbh", "btn3", "pnl2", "lb6"})
        QVERIFY2(w->findChild<QWidget*>(QString::fromLatin1(name)), name);
}

void WindowTest::gridColumns()
{
    auto w = createWindow();
    TDBGridEh* grid = w->BaseListFrame1->DBGridEh1;
    QCOMPARE(grid->titleFont().family(), QStringLiteral("宋体"));
    QCOMPARE(grid->titleFont().pointSize(), 9);
    QCOMPARE(grid->footerFont().family(), QStringLiteral("宋体"));
    QCOMPARE(grid->columns()->count(), 22);
    // The window's columns are the back office's fields, one each, in their order.
    const std::vector<FieldInfo> fields = backoffice::voucherLineFields();
    // Compared before the loop, which indexes both lists with the same number up to 21.
    QCOMPARE(std::size(VoucherColumns), fields.size());
    for (int i = 0; i < 22; ++i) {
        const VoucherColumn& expected = VoucherColumns[i];
        QCOMPARE(QString::fromLatin1(expected.field), fields[static_cast<std::size_t>(i)].name);
        TColumnEh* c = grid->columns()->items(i);
        QCOMPARE(c->fieldName(), QString::fromLatin1(expected.field));
        // Widths in the table are design units. The same scaling is applied to the expected value,
        // so the check holds for whatever font the machine supplies.
        QCOMPARE(c->width(), scaledDesignWidth(expected.width, grid->font(), grid));
        QCOMPARE(c->title().alignment(), TAlignment::taCenter);
        // Columns without a title in the table must leave the caption unassigned, so that it can
        // come from the field instead; column 12 shows this further down.
        QCOMPARE(c->title().captionAssigned(), expected.title != nullptr);
        if (expected.title)
            QCOMPARE(c->title().caption(), QString::fromUtf8(expected.title));
    }
    // The longest figures of a month fit their columns with the cell's margins, whatever
    // font stands in for the original's.
    const QFontMetrics metrics(grid->font(), grid);
    const struct {
        int column;
        const char* text;
    } figures[] = {{3, "1672151.61"}, {3, "-712345.67"}, {5, "12345.67"}, {7, "7.123457"}, {8, "2024-01-01"}};
    // The 4 added pixels are the cell's margins. Without them a figure as wide as the column would
    // pass here and still be cut when drawn.
    for (const auto& f : figures)
        QVERIFY2(grid->columns()->items(f.column)->width() >= metrics.horizontalAdvance(QString::fromLatin1(f.text)) + 4,
                 f.text);
    // T0 shows its field's display label once there is a field.
    session_->answer.xml = test::voucherXml(1, QStringLiteral("a"));
    w->cbbztbh->setCheckedValues(QStringLiteral("001"));
    w->btn2->click();
    // The dataset had no fields before this "生成", so the caption can be checked only now. The loop
    // over all titles below relies on the same press.
    QCOMPARE(grid->columns()->items(12)->title().caption(), QStringLiteral("T0"));
    // Every title reads whole in its column and names that column alone.
    const QFontMetrics titleMetrics(grid->titleFont(), grid);
    QSet<QString> titles;
    for (int i = 0; i < 22; ++i) {
        TColumnEh* c = grid->columns()->items(i);
        const QString title = c->title().caption();
        // A set of the titles seen so far catches a repeated one, and the failure names the field
        // whose title is empty or repeated.
        QVERIFY2(!title.isEmpty() && !titles.contains(title), qPrintable(c->fieldName()));
        titles.insert(title);
        QVERIFY2(c->width() >= titleMetrics.horizontalAdvance(title) + 4, qPrintable(title));
    }
}

void WindowTest::exportBeforeGenerateDoesNothing()
{
    auto w = createWindow();
    int asked = 0;
    // Answers in place of a save dialog for as long as the object lives. Returning an empty
    // optional means cancelled; here the counter matters, showing that no dialog was asked for.
    ScopedSaveDialogAnswerer answer([&](const SaveDialogRequest&) {
        ++asked;
        return std::optional<SaveDialogAnswer>();
    });
    // The export action already exists, as freshIni() shows, but it is linked to the button by
    // "生成". Until then a click on "导出" has nothing to run.
    QCOMPARE(buttonAction(w->btn3), nullptr);
    w->btn3->click();
    QCOMPARE(asked, 0);
    QVERIFY(shown_.empty());
    QVERIFY(session_->calls.empty());
}

void WindowTest::importCarriesModalResult()
{
    auto w = createWindow();
    // showModal() does not return until the window is closed, so the click has to be queued
    // beforehand; the zero timer fires once the modal loop is running. The window is the timer's
    // context, so the click is dropped if the window goes first.
    QTimer::singleShot(0, w.get(), [&] { w->btn1->click(); });
    QCOMPARE(w->showModal(), 1);
}

void WindowTest::requestText_data()
{
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QDate>("begin");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QString>("request");
    // Dates travel as yyyyMMdd without separators, and the period includes both days. The
    // attribute names are compared letter for letter, including the small e of endDate.
    QTest::newRow("one ledger set, a 31-day month")
        << "001" << QDate(2024, 1, 1) << QDate(2024, 1, 31)
        << R"(<Param Fundid="001" BeginDate="20240101" endDate="20240131"/>)";
    QTest::newRow("two ledger sets") << "001,010" << QDate(2024, 2, 1) << QDate(2024, 2, 29)
                                     << R"(<Param Fundid="001,010" BeginDate="20240201" endDate="20240229"/>)";
    QTest::newRow("same day") << "010" << QDate(2024, 3, 5) << QDate(2024, 3, 5)
                              << R"(<Param Fundid="010" BeginDate="20240305" endDate="20240305"/>)";
    // A code made of the five characters XML reserves: & becomes &amp;, the quote &quot;, <
    // becomes &lt;, the apostrophe &apos; and > becomes &gt;. An unescaped quote would end the
    // attribute early.
    QTest::newRow("codes escaped") << R"(A&"<'>)" << QDate(2024, 1, 1) << QDate(2024, 1, 2)
                                   << R"(<Param Fundid="A&amp;&quot;&lt;&apos;&gt;" BeginDate="20240101" endDate="20240102"/>)";
}

void WindowTest::requestText()
{
    QFETCH(QString, checked);
    QFETCH(QDate, begin);
    QFETCH(QDate, end);
    QFETCH(QString, request);
    // Added before the window is built, so that the selector has an entry for the odd code; a code
    // without an entry could not be checked. The comparison after setCheckedValues() confirms that
    // it took.
    session_->ledgerSets.push_back({QStringLiteral(R"(A&"<'>)"), QStringLiteral("特殊")});
    auto w = createWindow();
    w->cbbztbh->setCheckedValues(checked);
    QCOMPARE(w->cbbztbh->CheckedValues(), checked);
    w->dtpBegin->setDate(begin);
    w->dtpEnd->setDate(end);
    w->btn2->click();
    // Exactly one request per press, which also makes reading calls[0] below valid.
    QCOMPARE(session_->calls.size(), size_t(1));
    QCOMPARE(session_->calls[0].method, QStringLiteral("Get_Vouchers"));
    QCOMPARE(session_->calls[0].request, request);
}

void WindowTest::refusedChoices_data()
{
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QDate>("begin");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("no ledger set") << "" << QDate(2024, 3, 5) << QDate(2024, 3, 5) << "请至少选择一个账套";
    QTest::newRow("start after end") << "002" << QDate(2024, 5, 31) << QDate(2024, 5, 1)
                                     << "开始日期2024-05-31晚于结束日期2024-05-01，请重新选择日期";
    // With both choices wrong the missing ledger set is the one reported, so that check comes
    // before the one on the dates and the user sees a single box.
    QTest::newRow("both") << "" << QDate(2024, 12, 31) << QDate(2024, 1, 1) << "请至少选择一个账套";
}

void WindowTest::refusedChoices()
{
    QFETCH(QString, checked);
    QFETCH(QDate, begin);
    QFETCH(QDate, end);
    QFETCH(QString, refusal);
    // A successful January run comes first, so that there are three lines, a period and an export
    // name which the refused second press could damage.
    auto w = generatingWindow();
    w->dtpBegin->setDate(QDate(2024, 1, 1));
    w->dtpEnd->setDate(QDate(2024, 1, 31));
    session_->answer.xml = test::voucherXml(3, QStringLiteral("一月"));
    w->btn2->click();
    QCOMPARE(session_->calls.size(), size_t(1));

    w->cbbztbh->setCheckedValues(checked);
    w->dtpBegin->setDate(begin);
    w->dtpEnd->setDate(end);
    w->btn2->click();
    // Nothing asked; told in a box and on the status line.
    QCOMPARE(session_->calls.size(), size_t(1));
    // shown_ is not cleared between the two presses, so a count of one also proves that the first,
    // successful press showed no box.
    QCOMPARE(shown_.size(), size_t(1));
    QCOMPARE(shown_[0].text, refusal);
    QCOMPARE(shown_[0].caption, QStringLiteral("凭证导出-Sun"));
    QCOMPARE(shown_[0].flags, 48);
    QCOMPARE(w->sbStatus->text(), refusal);
    QCOMPARE(w->sbStatus->parts().at(0).tone, StatusPart::Tone::Warning);
    // The choice is still written first; the grid, the period and the export stay.
    QString stored;
    ReadIniValue(IniFilename, QStringLiteral("CwExport"), QStringLiteral("FundGroup_Sun"), stored);
    // For the row with the dates reversed this is "002", and for the others the empty text: the
    // ini is written before either check can refuse the press.
    QCOMPARE(stored, checked);
    QCOMPARE(w->dsHylb->recordCount(), 3);
    // Still the January period. Were label and file name updated before the refusal, the grid's
    // January lines would be exported under the refused dates.
    QCOMPARE(w->lb6->text(), QStringLiteral("2024-01-01至2024-01-31"));
    QCOMPARE(w->exportAction()->defaultFile(), QStringLiteral("凭证数据导出[2024-01-01至2024-01-31]"));
}

void WindowTest::hourglassWhileTheBackOfficeWorks()
{
    auto w = generatingWindow();
    for (int status : {0, -1}) {
        session_->answer = {status, status < 0 ? QStringLiteral("后台出错") : QString(),
                            status >= 0 ? test::voucherXml(2, QStringLiteral("x")) : QByteArray()};
        shown_.clear();
        w->btn2->click();
        // The session notes the cursor at the moment it is called, so this sees the hourglass from
        // inside the request, where the test itself cannot look.
        QCOMPARE(session_->calls.back().cursor, Qt::WaitCursor);
        // Back to the arrow, also when the answer was a failure shown in a box.
        QCOMPARE(Screen::cursor(), Qt::ArrowCursor);
    }
    // shown_ is cleared at the start of each round, so this is the box of the failing round, the
    // last one.
    QCOMPARE(shown_.size(), size_t(1));
}

void WindowTest::iniWrittenBeforeRequest()
{
    auto w = createWindow();
    // One window goes through an accepted press, a failed one and a refused one in turn. The
    // status of the third is not used, as its request is not sent.
    const struct {
        const char* checked;
        int status;
        const char* error;
    } presses[] = {{"001,002", 0, ""}, {"010", -1, "后台出错"}, {"", -1, ""}};
    for (const auto& p : presses) {
        session_->answer = {p.status, QString::fromUtf8(p.error),
                            p.status >= 0 ? test::voucherXml(2, QStringLiteral("x")) : QByteArray()};
        w->cbbztbh->setCheckedValues(QString::fromLatin1(p.checked));
        const size_t before = session_->calls.size();
        w->btn2->click();
        // Nothing checked is refused without a request, the choice written all the same.
        QCOMPARE(session_->calls.size(), before + (*p.checked ? 1 : 0));
        // The session notes what the ini held when the request arrived. Reading the ini after the
        // press could not tell a write before the request from one after it, and the failing press
        // shows that the choice is stored whatever the answer.
        if (*p.checked)
            QCOMPARE(session_->calls.back().fundGroupInIni, QString::fromLatin1(p.checked));
        QCOMPARE(w->FFundGroup, QString::fromLatin1(p.checked));
        QString stored;
        ReadIniValue(IniFilename, QStringLiteral("CwExport"), QStringLiteral("FundGroup_Sun"), stored);
        QCOMPARE(stored, QString::fromLatin1(p.checked));
    }
}

void WindowTest::periodText_data()
{
    QTest::addColumn<QDate>("begin");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QString>("period");
    QTest::newRow("month") << QDate(2024, 1, 1) << QDate(2024, 1, 31) << "2024-01-01至2024-01-31";
    // A single day is still written as a range with both ends, so the form of the label and of the
    // file name does not depend on the length of the period.
    QTest::newRow("same day") << QDate(2024, 7, 9) << QDate(2024, 7, 9) << "2024-07-09至2024-07-09";
    QTest::newRow("a year") << QDate(2024, 1, 1) << QDate(2024, 12, 31) << "2024-01-01至2024-12-31";
}

void WindowTest::periodText()
{
    QFETCH(QDate, begin);
    QFETCH(QDate, end);
    QFETCH(QString, period);
    auto w = generatingWindow();
    w->dtpBegin->setDate(begin);
    w->dtpEnd->setDate(end);
    // The session's answer is left as the fixture made it; label and file name come from the two
    // pickers, not from the lines received.
    w->btn2->click();
    QCOMPARE(w->lb6->text(), period);
    QCOMPARE(w->exportAction()->defaultFile(), QStringLiteral("凭证数据导出[") + period + u']');
}

void WindowTest::actionSettingsAndOneLink()
{
    auto w = generatingWindow();
    TRepExportExcel* action = w->exportAction();
    w->dtpBegin->setDate(QDate(2024, 1, 1));
    w->dtpEnd->setDate(QDate(2024, 1, 31));
    // Pressed three times because "生成" sets up and links the action on each press; repeating it
    // must neither create a second action nor link the first one twice.
    for (int press = 0; press < 3; ++press)
        w->btn2->click();
    QCOMPARE(w->exportAction(), action);
    QCOMPARE(ownedComponents<TRepExportExcel>(w.get()).size(), 1);
    QCOMPARE(action->objectName(), QStringLiteral("actExportExcel"));
    // "生成" changes the caption: freshIni() finds "导出Excel" on a new window, and after the first
    // press it is "导出", which the button then shows as well.
    QCOMPARE(action->caption(), QStringLiteral("导出"));
    QCOMPARE(action->hint(), QStringLiteral("导出到Excel"));
    QCOMPARE(action->imageIndex(), 22);
    QCOMPARE(action->defaultFile(), QStringLiteral("凭证数据导出[2024-01-01至2024-01-31]"));
    QCOMPARE(action->reportView(), static_cast<QWidget*>(w->pnl2));
    QVERIFY(action->saveFileDlg());
    QCOMPARE(action->reportTitle(), QStringLiteral("凭证数据导出"));
    QVERIFY(action->showTitle());
    QCOMPARE(buttonAction(w->btn3), action);
    QCOMPARE(w->btn3->text(), QStringLiteral("导出"));
    QCOMPARE(w->btn3->toolTip(), QStringLiteral("导出到Excel"));

    // One press of "导出" runs the action once, however often "生成" linked it.
    QList<SaveDialogRequest> asked;
    // Each request is noted and answered as cancelled, so the test sees what the dialog would be
    // opened with and no file is written. The check on shown_ at the end means that cancelling is
    // silent.
    ScopedSaveDialogAnswerer answer([&](const SaveDialogRequest& r) {
        asked.append(r);
        return std::optional<SaveDialogAnswer>();
    });
    w->btn3->click();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, QStringLiteral("导出"));
    QCOMPARE(asked[0].fileName, QStringLiteral("凭证数据导出[2024-01-01至2024-01-31]"));
    QVERIFY(shown_.empty());
}

void WindowTest::rowsShown()
{
    auto w = generatingWindow();
    session_->answer.xml = test::voucherXml(5, QStringLiteral("一月"));
    w->btn2->click();
    QVERIFY(w->dsHylb->active());
    QCOMPARE(w->dsHylb->recordCount(), 5);
    QCOMPARE(w->BaseListFrame1->DBGridEh1->model()->rowCount(), 5);
    // displayText() counts rows from 1, so this is the first line, while items() counts columns
    // from 0.
    QCOMPARE(w->BaseListFrame1->DBGridEh1->columns()->items(0)->displayText(1), QStringLiteral("001001"));
    QVERIFY(shown_.empty());
}

void WindowTest::fieldsMatchedWithoutRegardToCase()
{
    // A result whose field names are written in other letter cases and that lacks most fields.
    std::vector<FieldInfo> fields = {{QStringLiteral("KJKM"), FieldType::String, 50},
                                     {QStringLiteral("t0"), FieldType::String, 50},
                                     {QStringLiteral("Vc_Digest"), FieldType::String, 50}};
    // KJKM, t0 and Vc_Digest belong to columns 0, 12 and 11. The result's own order of fields
    // differs from the grid's, so a match by position would put the texts in the wrong columns.
    Recordset rs(fields);
    // The ampersand has to survive being written as XML and read back. The codes are texts, so the
    // leading zeros of "0011" in the next row must be kept too.
    rs.addRow({Variant("10020000"), Variant("001"), Variant("摘要 & 说明")});
    rs.addRow({Variant("0011"), Variant("002"), Variant("")});
    session_->answer.xml = rs.toXml();
    auto w = generatingWindow();
    w->btn2->click();
    QVERIFY(shown_.empty());
    TDBGridEh* grid = w->BaseListFrame1->DBGridEh1;
    // The columns belong to the window and not to the result: three fields came in and there are
    // still 22 columns.
    QCOMPARE(grid->columns()->count(), 22);
    QCOMPARE(grid->model()->rowCount(), 2);
    QCOMPARE(grid->columns()->items(0)->displayText(1), QStringLiteral("10020000"));
    QCOMPARE(grid->columns()->items(0)->displayText(2), QStringLiteral("0011"));
    QCOMPARE(grid->columns()->items(11)->displayText(1), QStringLiteral("摘要 & 说明"));
    QCOMPARE(grid->columns()->items(12)->displayText(2), QStringLiteral("002"));
    // Columns whose field the result lacks stay, empty.
    for (int c : {1, 2, 3, 8, 13, 21}) {
        QCOMPARE(grid->columns()->items(c)->displayText(1), QString());
        QCOMPARE(grid->columns()->items(c)->displayText(2), QString());
    }
}

void WindowTest::failureMessage()
{
    auto w = generatingWindow();
    session_->answer = {-1, QStringLiteral("账套[999]不存在"), {}};
    w->btn2->click();
    QCOMPARE(shown_.size(), size_t(1));
    // The back office's text is shown word for word; the prefix "生成失败：" appears on the status line
    // and not in the box.
    QCOMPARE(shown_[0].text, QStringLiteral("账套[999]不存在"));
    QCOMPARE(shown_[0].caption, QStringLiteral("凭证导出-Sun"));
    QCOMPARE(shown_[0].flags, 48);
}

void WindowTest::failureWithoutTextIsSilent()
{
    auto w = generatingWindow();
    // A negative status is a failure even without a text, but an empty box would tell the user
    // nothing, so none is shown. The status line still reads "生成失败", as statusLineAfterGenerate()
    // checks.
    session_->answer = {-3, QString(), {}};
    w->btn2->click();
    QVERIFY(shown_.empty());
    QCOMPARE(session_->calls.size(), size_t(1));
}

void WindowTest::emptyOrFailedResultEmptiesGrid()
{
    // The second answers that must leave no lines behind. Two are failures, the other a success
    // with partial rows already in the dataset being the hardest to undo: those two lines must go
    // as well. The last three count as successes without lines, malformed XML included.
    const struct {
        const char* what;
        int status;
        QByteArray xml;
        int linesBeforeFailure = 0;
    } seconds[] = {
        {"failure", -1, {}},
        {"failure after some lines", -1, {}, 2},
        {"no records", 0, test::voucherXml(0, QStringLiteral("空"))},
        {"no result text", 0, {}},
        {"malformed result", 0, QByteArray("<xml")},
    };
    for (const auto& second : seconds) {
        // A new window for each case, filled with three January lines, so that emptying it is
        // visible and no case inherits the state of the one before.
        auto w = generatingWindow();
        w->dtpBegin->setDate(QDate(2024, 1, 1));
        w->dtpEnd->setDate(QDate(2024, 1, 31));
        session_->answer = {0, {}, test::voucherXml(3, QStringLiteral("一月"))};
        w->btn2->click();
        QCOMPARE(w->BaseListFrame1->DBGridEh1->model()->rowCount(), 3);

        w->dtpBegin->setDate(QDate(2024, 2, 1));
        w->dtpEnd->setDate(QDate(2024, 2, 29));
        // The error text is set for the successful cases too, to show that the status alone
        // decides whether it is shown.
        session_->answer = {second.status, QStringLiteral("失败了"), second.xml, second.linesBeforeFailure};
        shown_.clear();
        w->btn2->click();
        QVERIFY2(w->dsHylb->isEmpty(), second.what);
        // A failure is told as the back office tells it, however far it got.
        QCOMPARE(shown_.size(), size_t(second.status < 0 ? 1 : 0));
        if (second.status < 0)
            QCOMPARE(shown_[0].text, QStringLiteral("失败了"));
        QCOMPARE(w->BaseListFrame1->DBGridEh1->model()->rowCount(), 0);
        // Label and name move on to February even when the second request fails, unlike after a
        // refused press, where they stay.
        QCOMPARE(w->exportAction()->defaultFile(), QStringLiteral("凭证数据导出[2024-02-01至2024-02-29]"));
        QCOMPARE(w->sbStatus->text(), second.status < 0 ? QStringLiteral("生成失败：失败了") : QStringLiteral("没有符合条件的凭证"));
    }
}

namespace {
// A result of lines given as (jdfx, bwb); a null amount is left out.
QByteArray sidedLines(const std::vector<std::pair<const char*, std::optional<Decimal>>>& lines)
{
    // The fixture's full set of fields, so that positions 0, 3 and 4 mean the same here as in the
    // other results.
    Recordset rs(test::voucherFields());
    for (const auto& [side, amount] : lines) {
        VariantArray row(rs.fieldCount());
        row[0] = Variant(QStringLiteral("001001"));
        // A null Variant stands for a missing amount, which is different from zero: the line is
        // there but has nothing to add up.
        row[3] = amount ? Variant(*amount) : Variant();
        row[4] = Variant(QString::fromUtf8(side));
        rs.addRow(row);
    }
    return rs.toXml();
}
} // namespace

void WindowTest::statusLineAfterGenerate_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("warned"); // the clauses in the warning colour, joined
    // Debit is 1,672,151.61 + 0.10 = 1,672,151.71 and credit 712,345.67 + 5.00 = 712,350.67, which
    // leaves 959,801.04. Lower-case letters and the Chinese words count for their side. The line
    // marked X with 100.00 belongs to neither side and the line without an amount adds nothing,
    // yet both are among the 6 lines.
    QTest::newRow("lines on both sides")
        << 0 << QString()
        << sidedLines({{"D", Decimal(167215161, 2)}, {"C", Decimal(71234567, 2)}, {"d", Decimal(10, 2)},
                       {"贷", Decimal(500, 2)}, {"X", Decimal(10000, 2)}, {"D", std::nullopt}})
        << "共 6 行，借方合计 1,672,151.71，贷方合计 712,350.67，借方多 959,801.04" << "借方多 959,801.04";
    // Blanks around the side are ignored. Credit is 1,000.00 + 234.56 = 1,234.56, equal to the
    // debit, so the clause about the difference is left out altogether instead of showing 0.00.
    QTest::newRow("balanced") << 0 << QString()
                              << sidedLines({{" D ", Decimal(123456, 2)}, {"c", Decimal(100000, 2)}, {"C", Decimal(23456, 2)}})
                              << "共 3 行，借方合计 1,234.56，贷方合计 1,234.56" << QString();
    // A negative debit stays on its own side as -12,345.67. With the credit at 0.00 the credit is
    // then the larger side, and the difference is written without a sign.
    QTest::newRow("one side only, negative") << 0 << QString() << sidedLines({{"借", Decimal(-1234567, 2)}})
                                             << "共 1 行，借方合计 -12,345.67，贷方合计 0.00，贷方多 12,345.67"
                                             << "贷方多 12,345.67";
    // One cent is enough for a warning: the amounts are compared exactly, with no tolerance.
    QTest::newRow("credit larger by a cent") << 0 << QString()
                                             << sidedLines({{"D", Decimal(100, 2)}, {"C", Decimal(101, 2)}})
                                             << "共 2 行，借方合计 1.00，贷方合计 1.01，贷方多 0.01" << "贷方多 0.01";
    // The line count gets thousands separators as the sums do. 15,000.00 over 1,200 lines is 12.50
    // a line, all of it on the debit side.
    QTest::newRow("many lines") << 0 << QString() << test::voucherXml(1200, QStringLiteral("x"))
                                << "共 1,200 行，借方合计 15,000.00，贷方合计 0.00，借方多 15,000.00" << "借方多 15,000.00";
    QTest::newRow("no lines") << 0 << QString() << test::voucherXml(0, QStringLiteral("x")) << "没有符合条件的凭证" << QString();
    QTest::newRow("no result") << 0 << QString() << QByteArray() << "没有符合条件的凭证" << QString();
    QTest::newRow("failure") << -1 << QStringLiteral("账套[999]不存在") << QByteArray() << "生成失败：账套[999]不存在"
                             << "生成失败：账套[999]不存在";
    // Without a text the colon is dropped too, so the line does not end in an open "生成失败：".
    QTest::newRow("failure without text") << -3 << QString() << QByteArray() << "生成失败" << "生成失败";
}

void WindowTest::statusLineAfterGenerate()
{
    QFETCH(int, status);
    QFETCH(QString, error);
    QFETCH(QByteArray, xml);
    QFETCH(QString, line);
    QFETCH(QString, warned);
    auto w = generatingWindow();
    QCOMPARE(w->sbStatus->text(), QString()); // empty until the first command
    session_->answer = {status, error, xml};
    w->btn2->click();
    QCOMPARE(w->sbStatus->text(), line);
    QStringList warnings;
    // Collects just the clauses in the warning tone, so a case fails both when a clause lacks the
    // colour and when an ordinary one has it.
    for (const StatusPart& part : w->sbStatus->parts()) {
        if (part.tone == StatusPart::Tone::Warning)
            warnings << part.text;
    }
    QCOMPARE(warnings.join(TStatusLine::kJoiner), warned);
    // Shown along the bottom of the window, below the list.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(w->sbStatus->isVisible());
    // QRect::bottom() is the last row inside the rectangle, so widgets that touch have a top one
    // greater than the other's bottom. The comparison rules out an overlap.
    QVERIFY(w->sbStatus->geometry().top() >= w->pnl2->geometry().bottom());
    QCOMPARE(w->sbStatus->geometry().bottom(), w->rect().bottom());
}

void WindowTest::everyFigureReadableOnceGenerated()
{
    // Amounts as large as a fund's, in base and foreign currency, with rates and dates.
    Recordset rs(test::voucherFields());
    // Amounts in cents, base and foreign: 98765432101 is shown as 987,654,321.01 and 1250 as
    // 12.50. The negative pair adds room for a sign, and the zero makes sure that a short figure
    // is readable as well.
    const std::pair<std::int64_t, std::int64_t> amounts[] = {{167215161, 98765432101}, {-71234567, -12345678901}, {1250, 0}};
    for (const auto& [base, foreign] : amounts) {
        VariantArray row(rs.fieldCount());
        row[0] = Variant(QStringLiteral("1002010100"));
        row[1] = Variant(QStringLiteral("银行存款-工商银行-北京分行营业部"));
        row[3] = Variant(Decimal(base, 2));
        row[4] = Variant(QStringLiteral("D"));
        row[5] = Variant(Decimal(foreign, 2));
        // Six decimals, so 7123457 is the rate 7.123457.
        row[7] = Variant(Decimal(7123457, 6));
        row[8] = Variant(DateTime(QDate(2024, 12, 31)));
        rs.addRow(row);
    }
    session_->answer.xml = rs.toXml();
    auto w = generatingWindow();
    TDBGridEh* grid = w->BaseListFrame1->DBGridEh1;
    TColumnEh* foreign = grid->columns()->items(5);
    QCOMPARE(foreign->fieldName(), QStringLiteral("wb"));
    // Taken before "生成", since the column is expected to grow with the lines that arrive.
    const int designWidth = foreign->width();
    // Makes sure that the largest figure does not fit at the design width. If it did, the checks
    // below would pass without any column having been widened.
    QVERIFY(figureThatFits(QStringLiteral("987,654,321.01"), grid->cellFont(), designWidth - 4) != QStringLiteral("987,654,321.01"));
    w->btn2->click();
    for (int c : {3, 5, 7, 8}) {
        TColumnEh* column = grid->columns()->items(c);
        for (int r = 1; r <= 3; ++r) {
            const QString text = column->displayText(r);
            // figureThatFits() gives back the same text when there is room for it, so equality
            // means that the cell shows the whole figure. The 4 pixels taken off are the margins.
            QVERIFY2(figureThatFits(text, grid->cellFont(), column->width() - 4) == text,
                     qPrintable(column->fieldName() + u' ' + text));
        }
    }
    QVERIFY(foreign->width() > designWidth);
    // Texts keep the layout's widths.
    for (int c : {0, 1, 11})
        QCOMPARE(grid->columns()->items(c)->width(), scaledDesignWidth(c == 0 ? 82 : c == 1 ? 88 : 191, grid->font(), grid));
}

void WindowTest::exportTellsWhereAndRemembersFolderAndType()
{
    const QString folder = scope_->filePath(QStringLiteral("导出"));
    QVERIFY(QDir().mkpath(folder));
    session_->answer.xml = test::voucherXml(3, QStringLiteral("一月"));
    QList<SaveDialogRequest> asked;
    SaveDialogAnswer answer {QDir(folder).filePath(QStringLiteral("一月")), 2};
    // Captures answer by reference, so assigning a new value to it further down changes what the
    // next dialog returns without installing another answerer.
    ScopedSaveDialogAnswerer answering([&](const SaveDialogRequest& r) {
        asked.append(r);
        return std::optional<SaveDialogAnswer>(answer);
    });
    {
        // Each window lives in its own block and is gone before the next is created, so what the
        // next one knows can have come only from the ini.
        auto w = generatingWindow();
        w->btn2->click();
        w->btn3->click();
        // The ternary keeps shown_[0] from being read while the vector is empty, as the message
        // may be evaluated even when the check passes.
        QVERIFY2(shown_.empty(), shown_.empty() ? "" : qPrintable(shown_[0].text));
        QCOMPARE(asked.size(), 1);
        // The first time: a folder that is the same in every run, not the working folder.
        QVERIFY(!asked[0].initialDir.isEmpty());
        QVERIFY(asked[0].initialDir != QDir::currentPath());
        QCOMPARE(asked[0].filterIndex, 1);
        // The name was given without an extension; type 2 of the dialog supplies .xlsx, and type 1
        // supplies .xls further down.
        const QString file = QDir(folder).filePath(QStringLiteral("一月.xlsx"));
        QVERIFY(QFile::exists(file));
        QCOMPARE(w->sbStatus->text(), QStringLiteral("已导出 3 行到 ") + QDir::toNativeSeparators(file));
    }
    QString storedFolder, storedType;
    ReadIniValue(IniFilename, QStringLiteral("CwExport"), QStringLiteral("ExportDir_Sun"), storedFolder);
    ReadIniValue(IniFilename, QStringLiteral("CwExport"), QStringLiteral("ExportType_Sun"), storedType);
    QCOMPARE(storedFolder, folder);
    QCOMPARE(storedType, QStringLiteral("xlsx"));

    // The next window's dialog opens there, with the type last chosen; .xls chosen then is
    // remembered as well.
    answer = {QDir(folder).filePath(QStringLiteral("二月")), 1};
    {
        auto w = generatingWindow();
        // Already set before any button is pressed: folder and type are read from the ini during
        // construction.
        QCOMPARE(w->exportAction()->initialDir(), folder);
        QCOMPARE(w->exportAction()->filterIndex(), 2);
        w->btn2->click();
        w->btn3->click();
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[1].initialDir, folder);
        // The dialog was offered type 2, remembered from the last export, although the answer then
        // picks type 1. The request shows the old choice and the ini the new one.
        QCOMPARE(asked[1].filterIndex, 2);
        QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("二月.xls"))));
    }
    ReadIniValue(IniFilename, QStringLiteral("CwExport"), QStringLiteral("ExportType_Sun"), storedType);
    QCOMPARE(storedType, QStringLiteral("xls"));
    auto again = createWindow();
    QCOMPARE(again->exportAction()->filterIndex(), 1);

    // A name typed with the other type's extension is written as that type, and that type is
    // the one remembered.
    answer = {QDir(folder).filePath(QStringLiteral("三月.xlsx")), 1};
    {
        auto w = generatingWindow();
        w->btn2->click();
        w->btn3->click();
        QCOMPARE(asked.size(), 3);
        // The answer named type 1, which is .xls, but the typed extension wins, and no second
        // extension is appended to the name.
        QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("三月.xlsx"))));
    }
    ReadIniValue(IniFilename, QStringLiteral("CwExport"), QStringLiteral("ExportType_Sun"), storedType);
    QCOMPARE(storedType, QStringLiteral("xlsx"));

    // A folder since removed, and a type of no entry, leave the dialog's defaults.
    writeIni(QStringLiteral("ExportDir_Sun"), scope_->filePath(QStringLiteral("已删除")));
    // The type is stored as an extension rather than as an index, so an unknown one can be
    // recognised and falls back to the first entry.
    writeIni(QStringLiteral("ExportType_Sun"), QStringLiteral("pdf"));
    auto removed = createWindow();
    QCOMPARE(removed->exportAction()->initialDir(), QString());
    QCOMPARE(removed->exportAction()->filterIndex(), 1);
}

void WindowTest::twoWindowsLastWriterWins()
{
    writeIni(QStringLiteral("FundGroup_Sun"), QStringLiteral("001"));
    auto a = createWindow();
    // Both windows have read "001" by now, and neither is told of what the other writes later.
    auto b = createWindow();
    QVERIFY(a->exportAction() != b->exportAction());
    a->cbbztbh->setCheckedValues(QStringLiteral("002"));
    b->cbbztbh->setCheckedValues(QStringLiteral("010"));
    a->btn2->click();
    b->btn2->click();
    // Each window keeps its own choice in memory; pressing "生成" in b does not change a. The ini
    // alone is shared, and it holds what was written last.
    QCOMPARE(a->FFundGroup, QStringLiteral("002"));
    QCOMPARE(b->FFundGroup, QStringLiteral("010"));
    QString stored;
    ReadIniValue(IniFilename, QStringLiteral("CwExport"), QStringLiteral("FundGroup_Sun"), stored);
    QCOMPARE(stored, QStringLiteral("010"));
    // A window created now restores the last writer's choice.
    auto c = createWindow();
    QCOMPARE(c->cbbztbh->CheckedValues(), QStringLiteral("010"));
}

void WindowTest::paintsAndDropsInputWhileGenerating()
{
    // A back office that hands over its lines slowly, in place of the fixture's.
    auto installed = std::make_unique<SlowSession>();
    // Kept because ownership moves away in the next call. The pointer stays usable for as long as
    // this session remains installed.
    SlowSession* slow = installed.get();
    SetBackOfficeSession(std::move(installed));
    // The fixture's session is no longer the one in use, so the member is cleared rather than left
    // to be used by mistake.
    session_ = nullptr;
    // Created after the exchange, so that the window works with the slow session from the start;
    // its ledger sets come through what SlowSession inherits.
    auto w = generatingWindow();
    w->show();
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    PaintCounter counter;
    w->pnl1->installEventFilter(&counter);
    int paintsAtStart = -1, paintsAtEnd = -1;
    QSize sizeSeen;
    const QSize larger = w->size() + QSize(60, 40);
    // Captures the locals by reference. The second "生成" at the end runs it again, so they must
    // still exist then, as they do until the function returns.
    slow->whileWorking = [&] {
        paintsAtStart = counter.paints;
        // The user opens the ledger sets and clicks "生成" again, and the window is resized.
        postClick(w->cbbztbh);
        postClick(w->btn2);
        w->resize(larger);
        // update() merely schedules a repaint. The count can rise before the request ends only if
        // the window handles paint events between the incoming lines.
        w->pnl1->update();
    };
    slow->beforeTheEnd = [&] {
        paintsAtEnd = counter.paints;
        // Measured while the request is still open. After it returns, the ordinary event loop
        // would lay the window out anyway and the check would prove nothing.
        sizeSeen = w->pnl2->size();
    };
    // Runs the whole generation before it returns, both callbacks included, so the values they
    // store can be read straight after it.
    w->btn2->click();
    QCOMPARE(w->dsHylb->recordCount(), 20000);
    // Painted, and laid out at the new size, while the lines were still coming.
    QVERIFY2(paintsAtEnd > paintsAtStart, qPrintable(QStringLiteral("%1 -> %2").arg(paintsAtStart).arg(paintsAtEnd)));
    // pnl2 spans the width of the window, so its width equals the new one as soon as the layout
    // has followed the resize.
    QCOMPARE(sizeSeen.width(), larger.width());
    // Nothing of the clicks made meanwhile happens afterwards.
    QTest::qWait(50);
    QVERIFY(!w->cbbztbh->view()->isVisible());
    QCOMPARE(slow->calls.size(), std::size_t(1));
    QVERIFY(shown_.empty());
    // Once it is over, the window takes clicks again.
    postClick(w->btn2);
    QTRY_COMPARE(slow->calls.size(), std::size_t(2));
}

// Creates the QApplication that the widgets need and runs the slots. The moc output is included
// after it because a class with Q_OBJECT defined in a .cpp file has no header for moc to process.
QTEST_MAIN(WindowTest)
#include "tst_window.moc"
