// The export window's keys as its user presses them: with rows in the grid, the path edit
// keeps its editing keys and the list frame keeps its short-cuts everywhere else.
#include "WindowTestScope.h"

#include "kxExportToSun/listframe/Base_ListFrame.h"
#include "kxExportToSun/window/FrmExpVouchersToSun.h"
#include "packages/kxLib/IniFile.h"
#include "packages/kxLib/MsgBox.h"
#include "packages/kxLib/TkxCheckComboBox.h"
#include "packages/kxmoLib/BackOfficeConnection.h"
#include "platform/components/TAction.h"
#include "platform/components/TApplication.h"
#include "platform/data/TADODataSet.h"
#include "platform/grid/TDBGridEh.h"
#include "platform/widgets/TFilenameEdit.h"
#include "platform/widgets/TGlyphButton.h"

#include <QLineEdit>
#include <QtTest>
#include <memory>
#include <optional>

using namespace kx;

// The application is made once and kept between tests; the scope and the counters start afresh for
// each one.
class WindowKeysTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pathEditKeepsItsKeysWhileRowsAreShown();
    void gridKeysReachTheFrame();

private:
    // The window shown and active, with five voucher lines in the grid; the frame's refresh
    // and add events count their calls.
    std::unique_ptr<TFrmExpVouchersToSun> shownWithRows();

    std::optional<test::WindowTestScope> scope_;
    std::unique_ptr<TApplication> application_;
    int shown_ = 0;
    int refreshes_ = 0;
    int adds_ = 0;
};

void WindowKeysTest::init()
{
    shown_ = refreshes_ = adds_ = 0;
    // Message boxes are only counted, so a test can check afterwards that none came up.
    scope_.emplace([this](const QString&, const QString&, int) { ++shown_; });
    QVERIFY(scope_->valid());
    // Has to be set before shownWithRows() clicks btn2, which fetches these five lines.
    scope_->session().answer.xml = test::voucherXml(5, QStringLiteral("一月"));
    if (!application_)
        application_ = std::make_unique<TApplication>();
}

void WindowKeysTest::cleanup()
{
    scope_.reset();
}

// Returns null if the window does not become active. QVERIFY cannot be used in here because it
// returns without a value, so the callers check the pointer.
std::unique_ptr<TFrmExpVouchersToSun> WindowKeysTest::shownWithRows()
{
    auto w = std::make_unique<TFrmExpVouchersToSun>(application_.get());
    w->cbbztbh->setCheckedValues(QStringLiteral("001"));
    w->btn2->click();
    TBaseListFrame* frame = w->BaseListFrame1;
    // Hooked up after the click on btn2, so that nothing the loading does can be counted; the
    // tests rely on both counters being 0 at this point.
    frame->setOnRefresh(TRefreshEvent::fromFunction([this](TDataSet*&) { ++refreshes_; }));
    frame->setOnAddNode(TAddNodeEvent::fromFunction([this](Variant&) {
        ++adds_;
        return false;
    }));
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w.get()))
        return nullptr;
    return w;
}

void WindowKeysTest::pathEditKeepsItsKeysWhileRowsAreShown()
{
    auto w = shownWithRows();
    QVERIFY(w);
    QCOMPARE(w->BaseListFrame1->DBGridEh1->model()->rowCount(), 5);
    // Brings the action's enabled state up to date now. If Delete were not live in the frame, the
    // path edit keeping that key would prove nothing.
    w->BaseListFrame1->acDel->update();
    QVERIFY(w->BaseListFrame1->acDel->enabled()); // the frame's Delete is live
    QLineEdit* path = w->fedtPath1->lineEdit();
    w->fedtPath1->setFileName(QStringLiteral("D:/对应关系.xls"));
    path->setFocus();
    // With the cursor in front of the "D", Delete must take exactly that letter and leave
    // ":/对应关系.xls".
    path->setCursorPosition(0);

    QTest::keyClick(path, Qt::Key_Delete);
    QCOMPARE(path->text(), QStringLiteral(":/对应关系.xls"));
    QTest::keyClick(path, Qt::Key_End);
    // QCOMPARE wants the same type on both sides, and size() need not be an int.
    QCOMPARE(path->cursorPosition(), static_cast<int>(path->text().size()));
    QTest::keyClick(path, Qt::Key_Home);
    QCOMPARE(path->cursorPosition(), 0);
    QTest::keyClick(path, Qt::Key_Insert);
    QTest::keyClick(path, Qt::Key_Return);
    // Insert did not reach the frame's add event, Delete removed no voucher line, and no key
    // brought up a message.
    QCOMPARE(adds_, 0);
    QCOMPARE(w->dsHylb->recordCount(), 5);
    QCOMPARE(shown_, 0);
}

void WindowKeysTest::gridKeysReachTheFrame()
{
    auto w = shownWithRows();
    QVERIFY(w);
    TDBGridEh* grid = w->BaseListFrame1->DBGridEh1;
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F5);
    QCOMPARE(refreshes_, 1);
    QTest::keyClick(grid, Qt::Key_Insert);
    QCOMPARE(adds_, 1);
    // F5 is nobody's editing key: from the path edit it refreshes as well.
    QLineEdit* path = w->fedtPath1->lineEdit();
    path->setFocus();
    QTest::keyClick(path, Qt::Key_F5);
    // One refresh from the grid and one from the path edit.
    QCOMPARE(refreshes_, 2);
    // No path was set in this test, so F5 must leave the edit empty.
    QCOMPARE(path->text(), QString());
}

QTEST_MAIN(WindowKeysTest)
#include "tst_window_keys.moc"
