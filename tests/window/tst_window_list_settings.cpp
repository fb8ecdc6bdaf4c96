// The list's two settings of the export window, read from the host's INI file at window
// creation: title-click sorting and the "显示" column menu. Both shape the exported file,
// which is read back with an independent reader.
#include "WindowTestScope.h"
#include "IndependentReaders.h"

#include "kxExportToSun/export/TRepExportExcel.h"
#include "kxExportToSun/listframe/Base_ListFrame.h"
#include "kxExportToSun/window/FrmExpVouchersToSun.h"
#include "packages/kxLib/IniFile.h"
#include "packages/kxLib/MsgBox.h"
#include "packages/kxLib/TkxCheckComboBox.h"
#include "packages/kxmoLib/BackOfficeConnection.h"
#include "platform/components/TApplication.h"
#include "platform/components/TMenuItem.h"
#include "platform/components/TPopupMenu.h"
#include "platform/data/TADODataSet.h"
#include "platform/grid/TDBGridEh.h"
#include "platform/widgets/TGlyphButton.h"
#include "platform/widgets/TSaveDialog.h"

#include <QHeaderView>
#include <QMenu>
#include <QtTest>
#include <memory>
#include <optional>

using namespace kx;
using namespace kx::test;

// Each test writes a switch into the INI file before it builds a window, because a window picks
// its settings up once, while it is being created. windowWithRows then fills the list from a
// prepared answer and shows it, the test acts on the real header or menu, and exportAndRead
// presses the export button and returns the cells of the written file. Texts reported through the
// scope's callback gather in shown_, which the export tests expect to stay empty.
class WindowListSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void offByDefault();
    void switches_data();
    void switches();
    void titleClickOrdersTheExport();
    void titleClickKeepsTheCurrentLine();
    void hiddenColumnLeftOutOfTheExport();

private:
    std::unique_ptr<TFrmExpVouchersToSun> windowWithRows(int rows);
    std::vector<QStringList> exportAndRead(TFrmExpVouchersToSun& w);
    std::optional<WindowTestScope> scope_;
    // Points into scope_, so it is valid only between init and cleanup.
    FakeSession* session_ = nullptr;
    QStringList shown_;
    // Created by the first init and kept for all later tests; cleanup leaves it alone.
    std::unique_ptr<TApplication> application_;
};

void WindowListSettingsTest::init()
{
    // One test object serves every test function, so texts left by the previous test must go
    // first.
    shown_.clear();
    scope_.emplace([this](const QString& text, const QString&, int) { shown_ << text; });
    QVERIFY(scope_->valid());
    session_ = &scope_->session();
    if (!application_)
        application_ = std::make_unique<TApplication>();
}

void WindowListSettingsTest::cleanup()
{
    scope_.reset();
    session_ = nullptr;
}

std::unique_ptr<TFrmExpVouchersToSun> WindowListSettingsTest::windowWithRows(int rows)
{
    // The answer has to be in place before btn2 is clicked, since that click asks for the lines.
    auto w = std::make_unique<TFrmExpVouchersToSun>(application_.get());
    session_->answer.xml = voucherXml(rows, QStringLiteral("一月"));
    w->cbbztbh->setCheckedValues(QStringLiteral("001"));
    w->btn2->click();
    w->show();
    // QVERIFY cannot be used in a function that returns a value, so a window that never appears
    // comes back as null and the caller's QVERIFY(w) fails. Clicks at header positions need the
    // exposed window.
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    return w;
}

// Exports to an .xlsx through the save dialog's seam; the sheet's rows as texts.
std::vector<QStringList> WindowListSettingsTest::exportAndRead(TFrmExpVouchersToSun& w)
{
    const QString path = scope_->filePath(QStringLiteral("out.xlsx"));
    // The answerer must outlive the click below; its 2 is the file type that goes with the .xlsx
    // name.
    ScopedSaveDialogAnswerer answer([&](const SaveDialogRequest&) { return std::optional<SaveDialogAnswer>({path, 2}); });
    w.btn3->click();
    std::vector<QStringList> rows;
    // A missing file gives no rows, so callers must not take the absence of a text as proof of an
    // export.
    if (!QFile::exists(path))
        return rows;
    const std::vector<testing::ReadSheet> sheets = testing::readWithPython(path);
    for (const auto& row : sheets.at(0).rows) {
        QStringList texts;
        for (const testing::ReadCell& cell : row)
            texts << cell.value.toString();
        rows.push_back(texts);
    }
    return rows;
}

void WindowListSettingsTest::offByDefault()
{
    // No switch is written here, so this window shows the defaults.
    auto w = std::make_unique<TFrmExpVouchersToSun>(application_.get());
    QVERIFY(!w->BaseListFrame1->sortEnabled());
    QVERIFY(!w->BaseListFrame1->colVisibility());
    QVERIFY(!w->BaseListFrame1->multiSelect());
    QVERIFY(!w->BaseListFrame1->verifyEnabled());
}

void WindowListSettingsTest::switches_data()
{
    // The words count in any letter case ("True", "YES"), and a word that is neither yes nor no
    // leaves the setting off.
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("on");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("true") << "True" << true;
    QTest::newRow("yes") << "YES" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("other") << "maybe" << false;
}

void WindowListSettingsTest::switches()
{
    QFETCH(QString, value);
    QFETCH(bool, on);
    QVERIFY(WriteIniValue(IniFilename, QStringLiteral("CwExport"), QStringLiteral("TitleSort_Sun"), Variant(value)));
    // With only the sort switch written, the column menu must stay off, which shows that the two
    // settings do not share a key.
    auto sortOnly = std::make_unique<TFrmExpVouchersToSun>(application_.get());
    QCOMPARE(sortOnly->BaseListFrame1->sortEnabled(), on);
    QVERIFY(!sortOnly->BaseListFrame1->colVisibility());
    QVERIFY(WriteIniValue(IniFilename, QStringLiteral("CwExport"), QStringLiteral("ColumnMenu_Sun"), Variant(value)));
    // A second window is needed because the first has already read its settings.
    auto both = std::make_unique<TFrmExpVouchersToSun>(application_.get());
    QCOMPARE(both->BaseListFrame1->colVisibility(), on);
}

void WindowListSettingsTest::titleClickOrdersTheExport()
{
    QVERIFY(WriteIniValue(IniFilename, QStringLiteral("CwExport"), QStringLiteral("TitleSort_Sun"), Variant(1)));
    auto w = windowWithRows(4);
    QVERIFY(w);
    TBaseListFrame* frame = w->BaseListFrame1;
    TColumnEh* account = frame->FindGridColumn(QStringLiteral("kjkm"), false);
    QVERIFY(account);
    QHeaderView* titles = frame->DBGridEh1->horizontalHeader();
    // The middle of the title, clear of the resize handles at its edges: a section at 100 that is
    // 60 wide is clicked at 130.
    const int x = titles->sectionViewportPosition(account->index()) + titles->sectionSize(account->index()) / 2;
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, QPoint(x, titles->height() / 2));
    // The second click reverses the order. An ascending sort would equal the order the lines
    // arrive in and prove nothing about the file.
    QCOMPARE(static_cast<TCustomADODataSet*>(w->dsHylb)->sort(), QStringLiteral("kjkm DESC"));

    QStringList accounts;
    for (const QStringList& row : exportAndRead(*w)) {
        for (const QString& text : row) {
            // Account codes are picked out by their prefix, so neither the column's position nor
            // the heading rows matter. This holds for up to nine lines, 001001 to 001009.
            if (text.startsWith(u"00100"))
                accounts << text;
        }
    }
    QCOMPARE(accounts, (QStringList {"001004", "001003", "001002", "001001"}));
    QVERIFY2(shown_.isEmpty(), qPrintable(shown_.join(u'\n')));
}

void WindowListSettingsTest::titleClickKeepsTheCurrentLine()
{
    // The window's list has no key fields, so its lines have no NodeID.
    QVERIFY(WriteIniValue(IniFilename, QStringLiteral("CwExport"), QStringLiteral("TitleSort_Sun"), Variant(1)));
    // Five lines with the second one current: reversing moves it to place 5 - 2 + 1 = 4. The
    // middle line would stay at 3 and hide a lost position.
    auto w = windowWithRows(5);
    QVERIFY(w);
    TBaseListFrame* frame = w->BaseListFrame1;
    QVERIFY(frame->GetNodeID().isNull());
    TColumnEh* account = frame->FindGridColumn(QStringLiteral("kjkm"), false);
    QVERIFY(account);
    w->dsHylb->setRecNo(2);
    QCOMPARE(account->displayText(), QStringLiteral("001002"));
    QHeaderView* titles = frame->DBGridEh1->horizontalHeader();
    const int x = titles->sectionViewportPosition(account->index()) + titles->sectionSize(account->index()) / 2;
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, QPoint(x, titles->height() / 2));
    // The first click sorts ascending, which leaves this line where it was; the next one moves it.
    QCOMPARE(account->displayText(), QStringLiteral("001002"));
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, QPoint(x, titles->height() / 2));
    QCOMPARE(static_cast<TCustomADODataSet*>(w->dsHylb)->sort(), QStringLiteral("kjkm DESC"));
    // The same line, at its new place, and the grid shows it as current.
    QCOMPARE(account->displayText(), QStringLiteral("001002"));
    QCOMPARE(w->dsHylb->recNo(), 4);
    // Record numbers start at 1 and model rows at 0, so record 4 is row 3.
    QCOMPARE(frame->DBGridEh1->currentIndex().row(), 3);
}

void WindowListSettingsTest::hiddenColumnLeftOutOfTheExport()
{
    QVERIFY(WriteIniValue(IniFilename, QStringLiteral("CwExport"), QStringLiteral("ColumnMenu_Sun"), Variant(QStringLiteral("true"))));
    auto w = windowWithRows(2);
    QVERIFY(w);
    TBaseListFrame* frame = w->BaseListFrame1;
    TColumnEh* name = frame->FindGridColumn(QStringLiteral("kmmc"), false);
    QVERIFY(name);
    // The caption serves twice, as the heading looked for in the file and as the last part of the
    // menu path.
    const QString title = name->title().caption();

    const std::vector<QStringList> before = exportAndRead(*w);
    auto holds = [](const std::vector<QStringList>& rows, const QString& text) {
        for (const QStringList& row : rows) {
            if (row.contains(text))
                return true;
        }
        return false;
    };
    // Both texts must be in the file while the column is visible, otherwise their absence later
    // would mean nothing.
    QVERIFY(holds(before, title));
    QVERIFY(holds(before, QStringLiteral("现金")));

    // The user opens the grid's menu and unchecks the column under "显示".
    QWidget* viewport = frame->DBGridEh1->viewport();
    const QPoint at = frame->DBGridEh1->cellRect(1, 0).center();
    QTest::mousePress(viewport, Qt::RightButton, {}, at);
    // The context menu event is sent explicitly between press and release. sendEvent returns once
    // the handler has run, so the menu must open without blocking for the lines below to be
    // reached.
    QContextMenuEvent ev(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &ev);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
    QMenu* menu = frame->PopupMenu1->builtMenu();
    QVERIFY(menu);
    TMenuItem* item = GetMenuItemByPath(frame->PopupMenu1, QStringLiteral("显示|") + title, false,
                                        TNotifyEvent::bind(frame, &TBaseListFrame::ColumnMenuItemClick));
    QVERIFY(item);
    QVERIFY(item->checked());
    // Triggering the action directly does not go through the menu, so the menu is closed by hand.
    item->qAction()->trigger();
    menu->close();
    QVERIFY(!name->visible());

    // This writes to the same out.xlsx again. Had the second export written nothing, the first
    // file would be read once more and the title found in it.
    const std::vector<QStringList> after = exportAndRead(*w);
    // An empty result would pass both negative checks below.
    QVERIFY(!after.empty());
    QVERIFY(!holds(after, title));
    QVERIFY(!holds(after, QStringLiteral("现金")));
    // The account code shows that the lines are still exported and only the hidden column is gone.
    QVERIFY(holds(after, QStringLiteral("001001")));
    QVERIFY2(shown_.isEmpty(), qPrintable(shown_.join(u'\n')));
}

QTEST_MAIN(WindowListSettingsTest)
#include "tst_window_list_settings.moc"
