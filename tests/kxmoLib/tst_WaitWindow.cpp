/*
 * Checks the wait window from outside: the tests call ShowWaitForm and CloseWaitForm, then look
 * for a visible top-level widget by its object name. The window is shared by the whole process, so
 * a test that opens it closes it at its end, and the first test relies on none being up at the
 * start. The message box tests queue a zero timer before kxMsgBox blocks; the timer fires inside
 * the box's own loop, takes its readings and clicks a button so that the call returns.
 */
#include "packages/kxLib/MsgBox.h"
#include "packages/kxmoLib/WaitForm.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QtTest>

using namespace kx;

namespace {
// A hidden wait window counts as absent here, so null means not created or not visible, and the
// tests need not know which.
QWidget* waitWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QStringLiteral("kxWaitForm") && w->isVisible())
            return w;
    }
    return nullptr;
}
} // namespace

class TestWaitWindow : public QObject {
    Q_OBJECT
private slots:
    void showsReplacesAndCloses()
    {
        QVERIFY(!waitWindow());
        ShowWaitForm(QStringLiteral("导入对照数据开始，请稍候..."));
        QWidget* window = waitWindow();
        QVERIFY(window);
        QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        auto* label = window->findChild<QLabel*>();
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("导入对照数据开始，请稍候..."));
        QVERIFY(WaitFormShown());

        ShowWaitForm(QStringLiteral("正在导入[成长基金]，请稍候..."));
        QCOMPARE(waitWindow(), window); // the same window, new text
        QCOMPARE(label->text(), QStringLiteral("正在导入[成长基金]，请稍候..."));
        // No event loop runs between the call and this check, so the label must already be laid
        // out for the new text; a width kept from the first text could cut it off.
        QVERIFY(label->width() >= label->sizeHint().width());

        CloseWaitForm();
        QVERIFY(!waitWindow());
        QVERIFY(!WaitFormShown());
        CloseWaitForm(); // nothing shown: nothing happens
        QVERIFY(!waitWindow());
    }

    void isPaintedWithoutReturningToTheEventLoop()
    {
        ShowWaitForm(QStringLiteral("请稍候"));
        QWidget* window = waitWindow();
        QVERIFY(window);
        // Shown and laid out at once: the caller blocks the loop right after the call.
        QVERIFY(window->isVisible());
        const QImage image = window->grab().toImage();
        QVERIFY(!image.isNull());
        QVERIFY(window->width() > 0 && window->height() > 0);
        CloseWaitForm();
    }

    void textIsShownAsPlainText()
    {
        ShowWaitForm(QStringLiteral("<b>A&B</b>"));
        auto* label = waitWindow()->findChild<QLabel*>();
        // With automatic detection the tags would be taken as markup and vanish from the text.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        CloseWaitForm();
    }

    // The import shows its boxes while the wait window is up; the box must be readable in
    // full, the wait window back once it is answered.
    void neverCoversAMessageBox_data()
    {
        QTest::addColumn<int>("flags");
        QTest::newRow("success list") << 0;
        QTest::newRow("failure") << int(MB_ICONERROR);
        QTest::newRow("warning") << int(MB_ICONWARNING);
    }
    void neverCoversAMessageBox()
    {
        QFETCH(int, flags);
        QWidget owner;
        owner.setGeometry(100, 100, 400, 300);
        owner.show();
        owner.activateWindow();
        ShowWaitForm(QStringLiteral("正在导入[成长基金]，请稍候..."));
        QWidget* wait = waitWindow();
        QVERIFY(wait);

        bool boxSeen = false;
        bool waitVisibleWithBox = true;
        QRect boxGeometry;
        QRect waitGeometry;
        bool boxIsTheActiveModal = false;
        // The readings go into locals and are checked after the box has closed, since a QVERIFY in
        // here would leave only the lambda and the box would stay open.
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            boxSeen = box->isVisible();
            boxIsTheActiveModal = true;
            boxGeometry = box->frameGeometry();
            // A hidden widget keeps its geometry, so the overlap can be measured although the wait
            // window is not on screen.
            waitGeometry = wait->frameGeometry();
            waitVisibleWithBox = wait->isVisible();
            QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
        });
        kxMsgBox(QStringLiteral("以下账套导入对照数据成功：\n成长基金\n稳健基金"), QString(), flags);
        QVERIFY(boxSeen);
        QVERIFY(boxIsTheActiveModal);
        // Shown together they would overlap: both are centred on the same window.
        QVERIFY(boxGeometry.intersects(waitGeometry));
        QVERIFY(!waitVisibleWithBox);
        // Checks two things at once: the window is visible again, and it is the same widget as
        // before the box.
        QCOMPARE(waitWindow(), wait);
        QCOMPARE(wait->findChild<QLabel*>()->text(), QStringLiteral("正在导入[成长基金]，请稍候..."));
        CloseWaitForm();
    }

    void unmarkedWindowsStayWithTheBox()
    {
        QWidget other;
        other.show();
        bool otherVisibleWithBox = false;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            otherVisibleWithBox = box && other.isVisible();
            if (box)
                QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
        });
        kxMsgBox(QStringLiteral("提示"));
        QVERIFY(otherVisibleWithBox);
    }
};

QTEST_MAIN(TestWaitWindow)
#include "tst_WaitWindow.moc"
