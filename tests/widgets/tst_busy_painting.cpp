// Long work on the user-interface thread: the windows keep painting, input made during the work
// is dropped, a box the work opens takes its answer.
#include "platform/core/base/KeepAlive.h"
#include "platform/widgets/BusyPainting.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <thread>

using namespace kx;

namespace {
// Counts the paint events it receives.
class PaintCounter : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// A click as the window system would queue it: press and release, posted.
void postClick(QWidget* target)
{
    const QPointF at = QRectF(target->rect()).center();
    const QPointF global = target->mapToGlobal(at);
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

void postKey(QWidget* target, Qt::Key key, const QString& text)
{
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

void work(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Window {
    Window()
    {
        auto* layout = new QVBoxLayout(&form);
        button = new QPushButton(QStringLiteral("生成"), &form);
        edit = new QLineEdit(&form);
        canvas = new PaintCounter(&form);
        canvas->setMinimumSize(100, 100);
        layout->addWidget(button);
        layout->addWidget(edit);
        layout->addWidget(canvas);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        edit->setFocus();
        QCoreApplication::processEvents();
    }
    QWidget form;
    QPushButton* button = nullptr;
    QLineEdit* edit = nullptr;
    PaintCounter* canvas = nullptr;
    int clicks = 0;
};
} // namespace

class BusyPaintingTest : public QObject {
    Q_OBJECT
private slots:
    void paintsWhileTheWorkRuns();
    void inputDuringTheWorkIsDropped();
    void boxOfTheWorkTakesItsAnswer();
    void nestsAndLeavesNothingBehind();
};

void BusyPaintingTest::paintsWhileTheWorkRuns()
{
    Window w;
    const int before = w.canvas->paints;
    const int width = w.canvas->width();
    {
        const BusyPainting painting;
        QVERIFY(BusyPainting::active());
        // Uncovered or resized during the work.
        w.canvas->update();
        w.form.resize(w.form.width() + 40, w.form.height() + 30);
        keepAlive(); // too soon: the work goes on at once
        QCOMPARE(w.canvas->paints, before);
        work(60);
        keepAlive();
        QVERIFY(w.canvas->paints > before);
        // The layout followed the new size.
        QCOMPARE(w.canvas->width(), width + 40);
        const int during = w.canvas->paints;
        w.canvas->update();
        work(60);
        keepAlive();
        QVERIFY(w.canvas->paints > during);
    }
    QVERIFY(!BusyPainting::active());
}

void BusyPaintingTest::inputDuringTheWorkIsDropped()
{
    Window w;
    {
        const BusyPainting painting;
        postClick(w.button);
        postKey(w.edit, Qt::Key_A, QStringLiteral("a"));
        work(60);
        keepAlive();
        // Made in the work's last stretch, after the last keepAlive.
        postClick(w.button);
        postKey(w.edit, Qt::Key_B, QStringLiteral("b"));
    }
    QCoreApplication::processEvents();
    QCOMPARE(w.clicks, 0);
    QCOMPARE(w.edit->text(), QString());
    // Afterwards input is carried out as usual.
    postClick(w.button);
    postKey(w.edit, Qt::Key_C, QStringLiteral("c"));
    QCoreApplication::processEvents();
    QCOMPARE(w.clicks, 1);
    QCOMPARE(w.edit->text(), QStringLiteral("c"));
}

void BusyPaintingTest::boxOfTheWorkTakesItsAnswer()
{
    Window w;
    int result = -1;
    {
        const BusyPainting painting;
        QDialog box(&w.form);
        auto* ok = new QPushButton(QStringLiteral("确定"), &box);
        QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
        QTimer::singleShot(0, ok, [ok] { postClick(ok); });
        // Should the click be lost, the box gives up after a while instead of waiting forever.
        QTimer::singleShot(5000, &box, &QDialog::reject);
        result = box.exec();
        // The window behind the box still drops what it is sent.
        postClick(w.button);
    }
    QCoreApplication::processEvents();
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(w.clicks, 0);
}

void BusyPaintingTest::nestsAndLeavesNothingBehind()
{
    int handled = 0;
    const ScopedKeepAliveHandler own([&] { ++handled; });
    keepAlive();
    QCOMPARE(handled, 1);
    Window w;
    {
        const BusyPainting outer;
        {
            const BusyPainting inner;
            QVERIFY(BusyPainting::active());
        }
        QVERIFY(BusyPainting::active());
        postClick(w.button);
        work(60);
        keepAlive(); // the scope's, not the one installed before it
        QCOMPARE(handled, 1);
    }
    QCOMPARE(w.clicks, 0);
    QVERIFY(!BusyPainting::active());
    keepAlive();
    QCOMPARE(handled, 2);
    // Without a scope nothing is pumped by keepAlive.
    setKeepAliveHandler({});
    postClick(w.button);
    keepAlive();
    QCOMPARE(w.clicks, 0);
    QCoreApplication::processEvents();
    QCOMPARE(w.clicks, 1);
}

QTEST_MAIN(BusyPaintingTest)
#include "tst_busy_painting.moc"
