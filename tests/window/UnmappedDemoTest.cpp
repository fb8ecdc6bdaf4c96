// The export window on the demo back office, SQLite and PostgreSQL: what "生成" says of the
// January lines of 001 and 002 (201 lines, 10 without a target code), the step through those
// 10, the question before "导出" and what kxhost's batch export tells of the same lines,
// against what the back office itself holds.
#include "tests/backoffice/BackOfficeFixture.h"

#include "backoffice/demo/DemoData.h"
#include "backoffice/mapping/MappingCheck.h"
#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/users/LedgerSetStore.h"
#include "host/BatchRun.h"
#include "host/ExitCodes.h"
#include "host/HostOptions.h"
#include "kxExportToSun/listframe/Base_ListFrame.h"
#include "kxExportToSun/window/FrmExpVouchersToSun.h"
#include "kxExportToSun/window/UnmappedLines.h"
#include "kxExportToSun/window/VoucherSummary.h"
#include "packages/kxLib/IniFile.h"
#include "packages/kxLib/MsgBox.h"
#include "packages/kxLib/TkxCheckComboBox.h"
#include "packages/kxmoLib/BackOfficeConnection.h"
#include "platform/components/TApplication.h"
#include "platform/core/values/Decimal.h"
#include "platform/data/TADODataSet.h"
#include "platform/data/TField.h"
#include "platform/grid/TDBGridEh.h"
#include "platform/widgets/TDatePicker.h"
#include "platform/widgets/TGlyphButton.h"
#include "platform/widgets/TSaveDialog.h"
#include "platform/widgets/TStatusLine.h"

#include <QApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace kx::backoffice::test {
namespace {

// Runs each test once per database engine, on a window that has already loaded January 2024 for
// ledger sets 001 and 002. The tests therefore begin with an open dsHylb and a filled status line.
class UnmappedDemo : public BackOfficeTest {
protected:
    void SetUp() override
    {
        BackOfficeTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked here before the database is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        DemoOptions demo;
        // On PostgreSQL a clerk of 001 and 002 works through the server's row rules.
        seedDemo(db(), demo);
        // The INI path and the session are globals, set before the window is built so that it
        // finds the test's own directory and login from the start.
        IniFilename = dir_.filePath(QStringLiteral("kxhost.ini"));
        SetBackOfficeSession(GetParam() == Engine::PostgreSQL ? Session::login(db(), QStringLiteral("zhangsan"), QString())
                                                              : Session::loginDesktopUser(db()));
        application_ = std::make_unique<TApplication>();
        window_ = std::make_unique<TFrmExpVouchersToSun>(application_.get());
        window_->cbbztbh->setCheckedValues(QStringLiteral("001,002"));
        window_->dtpBegin->setDate(QDate(2024, 1, 1));
        window_->dtpEnd->setDate(QDate(2024, 1, 31));
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        QTest::mouseClick(window_->btn2, Qt::LeftButton);
        // Checked right after the click, with no waiting: the dataset must be open by the time the
        // button's handler returns. A failure here keeps the test body from running.
        ASSERT_TRUE(window_->dsHylb->active());
    }

    void TearDown() override
    {
        // The window goes before the application object it was constructed with, and both go
        // before the session and the database. GoogleTest also calls TearDown after a skipped
        // SetUp, when these pointers are still null and reset() does nothing.
        window_.reset();
        application_.reset();
        ClearBackOfficeSession();
        BackOfficeTest::TearDown();
    }

    // Cents of the January lines of 001 and 002 on one side, as the back office stores them.
    Decimal januaryCents(char side)
    {
        QSqlQuery q(SqlDatabase::of(db()).connection());
        // Dates are stored as whole numbers in the form yyyymmdd, so BETWEEN takes in both the
        // first and the last day of January. COALESCE turns the NULL sum of no matching lines into
        // 0.
        q.prepare(QStringLiteral("SELECT COALESCE(SUM(l.amount), 0), COUNT(*) FROM vouchers v"
                                 " JOIN voucher_lines l ON l.v_id = v.v_id JOIN ledger_sets s ON s.l_id = v.l_id"
                                 " WHERE s.code IN ('001', '002') AND v.v_date BETWEEN 20240101 AND 20240131"
                                 " AND l.dc = ?"));
        q.addBindValue(QString(QChar::fromLatin1(side)));
        // The query is executed inside this check. It is an EXPECT because GoogleTest's ASSERT
        // macros cannot be used in a function that returns a value.
        EXPECT_TRUE(q.exec() && q.next());
        // The sum is in whole cents and the scale of 2 places the point: 1250 becomes 12.50.
        return Decimal(q.value(0).toLongLong(), 2);
    }

    // Lines without a target code as the back office's own check counts them.
    std::int64_t uncoveredByTheCheck()
    {
        std::int64_t lines = 0;
        for (const LedgerSet& l : LedgerSetStore(db()).all()) {
            if (l.code != u"001" && l.code != u"002")
                continue;
            // The check reports accounts, not lines, and one account can stand for several lines,
            // so the line counts are added up rather than the entries.
            for (const UnmappedAccount& a : unmappedAccounts(db(), l.id, QDate(2024, 1, 1), QDate(2024, 1, 31)))
                lines += a.lines;
        }
        return lines;
    }

    TDBGridEh* grid() const { return window_->BaseListFrame1->DBGridEh1; }

    // Members are destroyed in reverse order, so declaring application_ first lets window_ go
    // before it even without the resets in TearDown.
    std::unique_ptr<TApplication> application_;
    std::unique_ptr<TFrmExpVouchersToSun> window_;
};

// Holds the window against two independent sources: totals summed by plain SQL and the back
// office's own mapping check. Since debit equals credit, the expected text ends after the two
// totals, with no clause for a difference.
TEST_P(UnmappedDemo, StatusLineTellsTheLinesWithoutCodeAndTheTotals)
{
    const Decimal debit = januaryCents('D'), credit = januaryCents('C');
    EXPECT_EQ(window_->dsHylb->recordCount(), 201);
    EXPECT_EQ(uncoveredByTheCheck(), 10);
    EXPECT_EQ(window_->unmappedLines(), 10);
    // Demo vouchers balance: no difference to tell.
    EXPECT_EQ(debit, credit);
    EXPECT_EQ(window_->sbStatus->text(),
              QStringLiteral("共 201 行，其中 10 行没有对应的Sun科目，借方合计 %1，贷方合计 %2").arg(StatusAmount(debit), StatusAmount(credit)));
}

TEST_P(UnmappedDemo, CtrlUVisitsEachLineWithoutCodeOnceThenWraps)
{
    grid()->setFocus();
    TADODataSet* ds = window_->dsHylb;
    std::set<int> seen;
    int first = 0;
    for (int press = 0; press < 10; ++press) {
        QTest::keyClick(grid(), Qt::Key_U, Qt::ControlModifier);
        const int recNo = ds->recNo();
        // The first stop is remembered, not assumed to be a particular record, because the wrap at
        // the end is compared with it.
        if (press == 0)
            first = recNo;
        TDataSet::ActiveRecordScope scope(ds, recNo);
        EXPECT_TRUE(ds->fieldByName(u"kjkm")->displayText().isEmpty()) << recNo;
        // Record numbers count from 1 and model rows from 0, so record 7 is looked up in row 6.
        EXPECT_EQ(grid()->model()->data(grid()->model()->index(recNo - 1, 0), Qt::ToolTipRole).toString(), UnmappedCellHint());
        EXPECT_TRUE(seen.insert(recNo).second) << "visited twice: " << recNo;
    }
    // Ten presses with no repeat, on lines that all lack a code, cover the ten such lines
    // completely. Only the eleventh press may return to a known record.
    EXPECT_EQ(seen.size(), 10u);
    QTest::keyClick(grid(), Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(ds->recNo(), first) << "past the last one, back to the first";
}

TEST_P(UnmappedDemo, ExportAsksAndNoWritesNothing)
{
    QStringList asked;
    ScopedMsgBoxAnswerer answering([&](const QString& text, const QString&, int) {
        asked << text;
        return int(IDNO);
    });
    int dialogs = 0;
    // The dialog would answer with a usable file name if it were asked. An export that ignored the
    // "no" would thus be caught by the dialog count and by the file on disk.
    ScopedSaveDialogAnswerer saving([&](const SaveDialogRequest&) {
        ++dialogs;
        return std::optional<SaveDialogAnswer>(SaveDialogAnswer {dir_.filePath(QStringLiteral("一月.xlsx")), 2});
    });
    QTest::mouseClick(window_->btn3, Qt::LeftButton);
    // Comparing the whole list checks the wording and also that the question is put exactly once.
    EXPECT_EQ(asked, QStringList({QStringLiteral("有 10 行没有对应的Sun科目，目标总账将拒绝这些行。仍要导出吗？")}));
    EXPECT_EQ(dialogs, 0);
    EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("一月.xlsx"))));
}

// kxhost's batch export of the same lines, streamed from the back office into the workbook:
// what it tells on standard error is what the window's status line says, and --require-mapped
// writes nothing.
TEST_P(UnmappedDemo, BatchExportTellsWhatTheWindowSays)
{
    // Copied before the batch runs, because those runs are handed the same window.
    const QString status = window_->sbStatus->text();
    // The options repeat the ledger sets and dates SetUp entered in the window; otherwise the two
    // texts would describe different lines.
    host::HostOptions options;
    options.command = host::HostOptions::Command::Export;
    options.funds = QStringLiteral("001,002");
    options.from = QDate(2024, 1, 1);
    options.to = QDate(2024, 1, 31);
    options.outFile = dir_.filePath(QStringLiteral("一月.xlsx"));
    {
        std::ostringstream out, err;
        EXPECT_EQ(host::runBatchExport(*window_, options, out, err), host::ExitOk) << err.str();
        EXPECT_EQ(QString::fromStdString(err.str()), QStringLiteral("kxhost: ") + status + u'\n');
        EXPECT_TRUE(QFile::exists(options.outFile));
    }
    options.requireMapped = true;
    // A new file name is needed, as the first run has already written its workbook and the check
    // for a missing file would fail on that one.
    options.outFile = dir_.filePath(QStringLiteral("二月.xls"));
    {
        std::ostringstream out, err;
        EXPECT_EQ(host::runBatchExport(*window_, options, out, err), host::ExitUnmapped) << err.str();
        // The refusal follows the usual status line instead of replacing it, and each of the two
        // lines carries its own "kxhost: " prefix.
        EXPECT_EQ(QString::fromStdString(err.str()),
                  QStringLiteral("kxhost: ") + status + QStringLiteral("\nkxhost: 有 10 行没有对应的Sun科目，目标总账将拒绝这些行，未导出（--require-mapped）\n"));
        EXPECT_EQ(out.str(), "");
        EXPECT_FALSE(QFile::exists(options.outFile));
    }
}

// Tests written with TEST_P need an instantiation to run; this one supplies the engines that
// GetParam() returns in SetUp.
KX_BACKOFFICE_ENGINES(UnmappedDemo);

} // namespace
} // namespace kx::backoffice::test

int main(int argc, char** argv)
{
    // Widgets need a QApplication, so it is created before any test and outlives them all. It also
    // takes Qt's own options out of argc and argv before GoogleTest reads the rest.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
