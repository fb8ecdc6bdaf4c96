// "生成" of many lines on the real window: while the back office produces them the window keeps
// painting, and what the user clicks meanwhile is not carried out afterwards.
#include "FakeSession.h"

#include "kxExportToSun/window/FrmExpVouchersToSun.h"
#include "packages/kxLib/IniFile.h"
#include "packages/kxLib/MsgBox.h"
#include "packages/kxLib/TkxCheckComboBox.h"
#include "packages/kxmoLib/BackOfficeConnection.h"
#include "platform/components/TApplication.h"
#include "platform/data/TADODataSet.h"
#include "platform/widgets/TGlyphButton.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <thread>

using namespace kx;
using kx::test::FakeSession;

namespace {
// Hands over its lines slowly, as a back office does for a long period, and lets the test act
// while it does.
class SlowSession : public FakeSession {
public:
    int lines = 20000;
    std::function<void()> whileWorking; // run once the first lines are out
    std::function<void()> beforeTheEnd; // run after the last line, before the call returns

    int callRows(const QString& method, const QString& requestXml, RowsetSink& rows, QString& error) override
    {
        if (method != QStringLiteral("Get_Vouchers"))
            return FakeSession::callRows(method, requestXml, rows, error);
        calls.push_back({method, requestXml, {}, Qt::ArrowCursor});
        const std::vector<FieldInfo> fields = test::voucherFields();
        rows.begin(fields);
        const QString code = QStringLiteral("001001"), name = QStringLiteral("现金"), amount = QStringLiteral("12.50"),
                      side = QStringLiteral("D");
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
        if (beforeTheEnd)
            beforeTheEnd();
        return lines;
    }
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void postClick(QWidget* target)
{
    const QPointF at = QRectF(target->rect()).center();
    const QPointF global = target->mapToGlobal(at);
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}
} // namespace

class WindowBusyTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void paintsAndDropsInputWhileGenerating();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    SlowSession* session_ = nullptr;
    std::unique_ptr<ScopedMsgBoxHandler> boxes_;
    QStringList shown_;
    std::unique_ptr<TApplication> application_;
};

void WindowBusyTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    IniFilename = dir_->filePath(QStringLiteral("kxhost.ini"));
    auto session = std::make_unique<SlowSession>();
    session_ = session.get();
    SetBackOfficeSession(std::move(session));
    shown_.clear();
    boxes_ = std::make_unique<ScopedMsgBoxHandler>([this](const QString& text, const QString&, int) { shown_ << text; });
    if (!application_)
        application_ = std::make_unique<TApplication>();
}

void WindowBusyTest::cleanup()
{
    boxes_.reset();
    ClearBackOfficeSession();
    session_ = nullptr;
    dir_.reset();
}

void WindowBusyTest::paintsAndDropsInputWhileGenerating()
{
    auto w = std::make_unique<TFrmExpVouchersToSun>(application_.get());
    w->cbbztbh->setCheckedValues(QStringLiteral("001"));
    w->show();
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    PaintCounter counter;
    w->pnl1->installEventFilter(&counter);
    int paintsAtStart = -1, paintsAtEnd = -1;
    QSize sizeSeen;
    const QSize larger = w->size() + QSize(60, 40);
    session_->whileWorking = [&] {
        paintsAtStart = counter.paints;
        // The user opens the ledger sets and clicks "生成" again, and the window is resized.
        postClick(w->cbbztbh);
        postClick(w->btn2);
        w->resize(larger);
        w->pnl1->update();
    };
    session_->beforeTheEnd = [&] {
        paintsAtEnd = counter.paints;
        sizeSeen = w->pnl2->size();
    };
    w->btn2->click();
    QCOMPARE(w->dsHylb->recordCount(), 20000);
    // Painted, and laid out at the new size, while the lines were still coming.
    QVERIFY2(paintsAtEnd > paintsAtStart, qPrintable(QStringLiteral("%1 -> %2").arg(paintsAtStart).arg(paintsAtEnd)));
    QCOMPARE(sizeSeen.width(), larger.width());
    // Nothing of the clicks made meanwhile happens afterwards.
    QTest::qWait(50);
    QVERIFY(!w->cbbztbh->view()->isVisible());
    QCOMPARE(session_->calls.size(), std::size_t(1));
    QVERIFY(shown_.isEmpty());
    // Once it is over, the window takes clicks again.
    postClick(w->btn2);
    QTRY_COMPARE(session_->calls.size(), std::size_t(2));
}

QTEST_MAIN(WindowBusyTest)
#include "tst_window_busy.moc"
