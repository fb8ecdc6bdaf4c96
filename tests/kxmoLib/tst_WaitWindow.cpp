#include "packages/kxmoLib/WaitForm.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <QtTest>

using namespace kx;

namespace {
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
        QCOMPARE(label->textFormat(), Qt::PlainText);
        CloseWaitForm();
    }
};

QTEST_MAIN(TestWaitWindow)
#include "tst_WaitWindow.moc"
