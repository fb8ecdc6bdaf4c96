// A form opening on screens of its own: two screens of 1280 x 800 pixels side by side, one at
// 96 pixels per inch, one at 144 (853 x 533 device-independent pixels), with window frames.
#include "platform/components/TForm.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

using namespace kx;

namespace {
QScreen* screenNamed(const char* name)
{
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->name() == QLatin1String(name))
            return s;
    }
    return nullptr;
}

// Shows the form and waits for the placing after the frame is known.
bool shown(TForm& form)
{
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return false;
    QTest::qWait(20);
    return true;
}
} // namespace

class FormScreensTest : public QObject {
    Q_OBJECT
private slots:
    void screensAreAsConfigured();
    void placing_data();
    void placing();
    void restoredWindowKeepsWhatTheUserGaveIt();
};

void FormScreensTest::screensAreAsConfigured()
{
    QScreen* plain = screenNamed("plain");
    QScreen* dense = screenNamed("dense");
    QVERIFY(plain && dense);
    QCOMPARE(plain->availableGeometry(), QRect(0, 0, 1280, 800));
    QCOMPARE(dense->availableGeometry().size(), QSize(853, 533));
}

void FormScreensTest::placing_data()
{
    QTest::addColumn<QRect>("design"); // left, top, outer width and height
    QTest::addColumn<QRect>("expected"); // the outer geometry once shown
    // The export window's design at 1280 x 800: moved in to the left.
    QTest::newRow("right edge beyond") << QRect(364, 186, 979, 563) << QRect(301, 186, 979, 563);
    QTest::newRow("inside stays") << QRect(100, 100, 400, 300) << QRect(100, 100, 400, 300);
    QTest::newRow("left and top beyond") << QRect(-50, -20, 400, 300) << QRect(0, 0, 400, 300);
    QTest::newRow("bottom beyond") << QRect(200, 600, 400, 300) << QRect(200, 500, 400, 300);
    // At 144 pixels per inch the design is larger than the screen: shrunk to it.
    QTest::newRow("larger than the dense screen") << QRect(1280 + 364, 186, 979, 563) << QRect(1280, 0, 853, 533);
    QTest::newRow("wider only") << QRect(1280 + 10, 10, 979, 300) << QRect(1280, 10, 853, 300);
}

void FormScreensTest::placing()
{
    QFETCH(QRect, design);
    QFETCH(QRect, expected);
    TForm form;
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(new QWidget(&form));
    form.setBounds(design.left(), design.top(), design.width(), design.height());
    QVERIFY(shown(form));
    QCOMPARE(form.frameGeometry(), expected);
    QVERIFY(form.frameGeometry().size() != form.geometry().size()); // a frame was counted
    QVERIFY(form.screen()->availableGeometry().contains(form.frameGeometry()));
}

void FormScreensTest::restoredWindowKeepsWhatTheUserGaveIt()
{
    TForm form;
    form.setBounds(100, 100, 400, 300);
    QVERIFY(shown(form));
    // The user moves it partly off the screen and makes it larger; minimising and restoring it
    // (a show event of the window system) changes neither.
    form.move(1000, 700);
    form.resize(500, 400);
    form.setWindowState(Qt::WindowMinimized);
    form.setWindowState(Qt::WindowNoState);
    QTest::qWait(20);
    QCOMPARE(form.pos(), QPoint(1000, 700));
    QCOMPARE(form.size(), QSize(500, 400));
}

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(R"({"windowFrameMargins": true, "screens": [
        {"name": "plain", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "dense", "x": 1280, "y": 0, "width": 1280, "height": 800, "logicalDpi": 144, "logicalBaseDpi": 96, "dpr": 1}]})");
    f.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QApplication app(argc, argv);
    FormScreensTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_form_screens.moc"
