// Layout widths given for the original's font, scaled to the fonts and resolutions in use.
#include "platform/widgets/DesignWidth.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QtTest>

using namespace kx;

namespace {
// A paint device with the given logical resolution.
QImage deviceAt(int ppi)
{
    QImage image(8, 8, QImage::Format_RGB32);
    const int dotsPerMeter = qRound(ppi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
}

QFont font9(const QString& family)
{
    QFont f(family);
    f.setPointSize(9);
    return f;
}
} // namespace

class DesignWidthTest : public QObject {
    Q_OBJECT
private slots:
    void scalesByDigitWidthAndResolution_data();
    void scalesByDigitWidthAndResolution();
    void emptyWidthStaysEmpty();
};

void DesignWidthTest::scalesByDigitWidthAndResolution_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("ppi");
    for (const char* family : {"DejaVu Sans", "DejaVu Sans Mono"}) {
        for (int ppi : {96, 120, 144})
            QTest::addRow("%s %d", family, ppi) << QString::fromLatin1(family) << ppi;
    }
}

void DesignWidthTest::scalesByDigitWidthAndResolution()
{
    QFETCH(QString, family);
    QFETCH(int, ppi);
    if (!QFontDatabase::families().contains(family))
        QSKIP("font not installed");
    const QFont font = font9(family);
    const QImage device = deviceAt(ppi);
    const QFontMetricsF metrics(font, const_cast<QImage*>(&device));
    const double digit = averageDigitWidth(metrics);
    QVERIFY(digit > 0);

    // The rule: design pixels × digit width ÷ 6, rounded up.
    const struct {
        int design;
        const char* figure; // the longest figure the original column held, with margins
    } columns[] = {{72, "1672151.61"}, {52, "7.123457"}, {49, "1234.56"}};
    for (const auto& c : columns) {
        const int scaled = scaledDesignWidth(c.design, font, &device);
        QVERIFY2(std::abs(scaled - c.design * digit / DesignDigitWidth) < 1.0, c.figure);
        // What fitted the original's column fits the scaled one, margins (2 px a side) included.
        QVERIFY2(scaled >= metrics.horizontalAdvance(QString::fromLatin1(c.figure)) + 4, c.figure);
    }

    // The same font at one and a half times the resolution: about 1.5 times as wide.
    if (ppi == 96) {
        const QImage high = deviceAt(144);
        const double ratio = double(scaledDesignWidth(191, font, &high)) / scaledDesignWidth(191, font, &device);
        QVERIFY2(ratio > 1.4 && ratio < 1.6, qPrintable(QString::number(ratio)));
    }
}

void DesignWidthTest::emptyWidthStaysEmpty()
{
    const QImage device = deviceAt(96);
    QCOMPARE(scaledDesignWidth(0, font9(QStringLiteral("DejaVu Sans")), &device), 0);
    QCOMPARE(scaledDesignWidth(-5, font9(QStringLiteral("DejaVu Sans")), &device), 0);
}

QTEST_MAIN(DesignWidthTest)
#include "tst_design_width.moc"
