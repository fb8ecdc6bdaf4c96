// The status line on real widgets: clauses, the warning colour, links by mouse and keyboard.
#include "platform/widgets/TStatusLine.h"

#include <QLabel>
#include <QtTest>

using namespace kx;

namespace {
// The first point, left to right, where the label shows a pixel near colour; null when none.
QPoint firstPixelNear(QLabel* label, const QColor& colour)
{
    const QImage image = label->grab().toImage();
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) < 60)
                return QPoint(x, y);
        }
    }
    return {};
}
} // namespace

class StatusLineTest : public QObject {
    Q_OBJECT
private slots:
    void clausesJoinedAsText();
    void emptyLineKeepsItsHeight();
    void warningClauseInItsColour();
    void linkClauseByMouse();
    void linkClauseByKeyboard();
};

void StatusLineTest::clausesJoinedAsText()
{
    TStatusLine line;
    QCOMPARE(line.text(), QString());
    line.setParts({{QStringLiteral("共 3 行"), StatusPart::Tone::Normal, {}},
                   {QStringLiteral("借方合计 <1>&2"), StatusPart::Tone::Normal, {}}});
    QCOMPARE(line.text(), QStringLiteral("共 3 行，借方合计 <1>&2"));
    QCOMPARE(line.parts().size(), std::size_t(2));
    // Shown as written, not read as markup.
    QVERIFY(line.label()->text().contains(QStringLiteral("&lt;1&gt;&amp;2")));
    QCOMPARE(line.label()->toolTip(), line.text());
    line.setText(QStringLiteral("没有符合条件的凭证"));
    QCOMPARE(line.text(), QStringLiteral("没有符合条件的凭证"));
    QCOMPARE(line.parts().size(), std::size_t(1));
    line.clear();
    QVERIFY(line.parts().empty());
    QCOMPARE(line.text(), QString());
}

void StatusLineTest::emptyLineKeepsItsHeight()
{
    QWidget window;
    auto* line = new TStatusLine(&window);
    const int height = line->height();
    QVERIFY(height >= line->fontMetrics().height());
    line->setText(QStringLiteral("共 201 行"));
    QCOMPARE(line->height(), height);
    line->clear();
    QCOMPARE(line->height(), height);
}

void StatusLineTest::warningClauseInItsColour()
{
    TStatusLine line;
    line.resize(400, line.height());
    line.setText(QStringLiteral("借贷不平"));
    line.show();
    QVERIFY(QTest::qWaitForWindowExposed(&line));
    const QColor warning(0xb0, 0x00, 0x00);
    QVERIFY(firstPixelNear(line.label(), warning).isNull());
    line.setText(QStringLiteral("借贷不平"), StatusPart::Tone::Warning);
    QVERIFY(!firstPixelNear(line.label(), warning).isNull());
    // A warning that is also a link keeps the warning colour.
    line.setParts({{QStringLiteral("借贷不平"), StatusPart::Tone::Warning, [] {}}});
    QVERIFY(!firstPixelNear(line.label(), warning).isNull());
}

void StatusLineTest::linkClauseByMouse()
{
    TStatusLine line;
    line.resize(500, line.height());
    int clicks = 0;
    line.setParts({{QStringLiteral("共 201 行"), StatusPart::Tone::Normal, {}},
                   {QStringLiteral("其中 3 行没有对应的科目"), StatusPart::Tone::Normal, [&] { ++clicks; }}});
    line.show();
    QVERIFY(QTest::qWaitForWindowExposed(&line));
    // The plain clause does nothing; the link, drawn in the link colour, runs its handler.
    QTest::mouseClick(line.label(), Qt::LeftButton, {}, QPoint(4, line.label()->height() / 2));
    QCOMPARE(clicks, 0);
    const QPoint link = firstPixelNear(line.label(), line.label()->palette().color(QPalette::Link));
    QVERIFY(!link.isNull());
    // On the clause's first character, halfway up the line (the colour found may be its underline).
    QTest::mouseClick(line.label(), Qt::LeftButton, {}, QPoint(link.x() + 4, line.label()->height() / 2));
    QCOMPARE(clicks, 1);
    line.clickPart(0);
    line.clickPart(5);
    QCOMPARE(clicks, 1);
    line.clickPart(1);
    QCOMPARE(clicks, 2);
}

void StatusLineTest::linkClauseByKeyboard()
{
    QWidget window;
    auto* line = new TStatusLine(&window);
    line->resize(500, line->height());
    int clicks = 0;
    line->setParts({{QStringLiteral("共 201 行"), StatusPart::Tone::Normal, {}},
                    {QStringLiteral("查看"), StatusPart::Tone::Normal, [&] { ++clicks; }}});
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    line->label()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(line->label()->hasFocus());
    // Tab reaches the link inside the line, Enter follows it.
    QTest::keyClick(line->label(), Qt::Key_Tab);
    QVERIFY(line->label()->hasFocus());
    QTest::keyClick(line->label(), Qt::Key_Return);
    QCOMPARE(clicks, 1);
}

QTEST_MAIN(StatusLineTest)
#include "tst_status_line.moc"
