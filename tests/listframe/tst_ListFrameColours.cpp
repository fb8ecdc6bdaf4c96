// The frame's row colours on the painted grid: white and pale green by record number, pale
// blue on marked cells, red text for pending changes while the review columns are on.
#include "kxExportToSun/listframe/Base_ListFrame.h"
#include "packages/kxLib/TVariantList.h"
#include "platform/components/TForm.h"
#include "platform/core/recordset/Recordset.h"
#include "platform/data/TADODataSet.h"
#include "platform/data/TDataSource.h"

#include <QHash>
#include <QVBoxLayout>
#include <QtTest>

using namespace kx;

namespace {
// backgrounds() compares these without tolerance, so a changed shade in the frame has to be
// changed here too.
const QColor kWhite(255, 255, 255);
const QColor kGreen(245, 255, 240);
const QColor kBlue(223, 232, 246);

// Six records ID 10..60, NAME "WWWW", and a change state L_XGBZ: 0, 2, NULL, 1, "abc", 3 (the
// text when the field is a text field, NULL in its place when it is an integer field).
RecordsetPtr stateRecords(bool stateAsText)
{
    std::vector<FieldInfo> fields(3);
    fields[0] = {QStringLiteral("ID"), FieldType::Int32};
    fields[1] = {QStringLiteral("NAME"), FieldType::String, 20};
    fields[2] = {QStringLiteral("L_XGBZ"), stateAsText ? FieldType::String : FieldType::Int32, 10};
    auto rs = std::make_shared<Recordset>(fields);
    // The order is part of the tests: state i belongs to record i + 1, so textColour_data() finds
    // 2 at record 2 and "abc" at record 5.
    const QList<Variant> states = {Variant(0), Variant(2), Variant(), Variant(1),
                                   stateAsText ? Variant("abc") : Variant(), Variant(3)};
    for (int i = 0; i < states.size(); ++i) {
        Variant state = states.at(i);
        // Null is left alone, since turning it into text would make it a value and lose the case.
        if (stateAsText && !state.isNull())
            state = Variant(state.toString());
        rs->addRow({Variant(10 * (i + 1)), Variant("WWWW"), state});
    }
    return rs;
}

// Builds a shown and active window around one frame, because the tests judge painted pixels. The
// frame belongs to the form as its child and is deleted with it.
struct ColourFixture {
    explicit ColourFixture(bool stateAsText)
    {
        dataSet.setRecordset(stateRecords(stateAsText));
        frame = new TBaseListFrame(&form);
        auto* layout = new QVBoxLayout(&form);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(frame);
        for (const char* name : {"ID", "NAME"})
            frame->DBGridEh1->columns()->add()->setFieldName(QString::fromLatin1(name));
        frame->dsData->setDataSet(&dataSet);
        frame->setLookField(QStringLiteral("ID"));
        form.resize(500, 300);
        form.show();
        // On failure the macro returns from the constructor only. The test is marked as failed but
        // its body still runs, with the later setup steps skipped.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        frame->DBGridEh1->setFocus();
    }
    // Only the viewport is captured, without the title row, so its pixels match the viewport
    // coordinates that cell() returns.
    QImage render() const { return frame->DBGridEh1->viewport()->grab().toImage(); }
    QRect cell(int recNo, int column) const { return frame->DBGridEh1->cellRect(recNo, column); }

    // Declared before the form and so destroyed after it: the frame never outlives the data it
    // shows.
    TADODataSet dataSet;
    TForm form;
    TBaseListFrame* frame = nullptr;
};

// The background: the colour most pixels of the cell have.
QColor backgroundOf(const QImage& image, const QRect& cell)
{
    QHash<QRgb, int> counts;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x)
            ++counts[image.pixel(x, y)];
    }
    // Starting at -1 lets the first colour counted win. An empty rectangle leaves 0, which comes
    // out as black and matches none of the expected backgrounds. The method relies on the text
    // covering fewer pixels than the background does.
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor::fromRgb(best);
}

// The text pixel farthest from the background.
QColor inkOf(const QImage& image, const QRect& cell, const QColor& background)
{
    int best = -1;
    QColor ink = background;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The distance is the sum of the three channel differences. On white, pure black is
            // 765 away and pure red 510; smoothed edge pixels lie nearer, so the strongest pixel
            // of a stroke wins. A cell without text yields its background colour.
            const int d = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                          + std::abs(c.blue() - background.blue());
            if (d > best) {
                best = d;
                ink = c;
            }
        }
    }
    return ink;
}

// The limits leave room for font smoothing. White and the pale backgrounds are neither red nor
// black, so a cell without text fails both checks.
bool isRed(const QColor& c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; }
bool isBlack(const QColor& c) { return c.red() < 90 && c.green() < 90 && c.blue() < 90; }
} // namespace

class TestListFrameColours : public QObject {
    Q_OBJECT
private slots:
    void backgrounds_data();
    void backgrounds();
    void textColour_data();
    void textColour();
    void closedDataSetPaintsWhite();
};

void TestListFrameColours::backgrounds_data()
{
    QTest::addColumn<bool>("multiSelect");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("recNo");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("odd record") << false << QList<int> {} << 1 << 3 << kWhite;
    QTest::newRow("even record") << false << QList<int> {} << 1 << 4 << kGreen;
    QTest::newRow("record 5") << false << QList<int> {} << 1 << 5 << kWhite;
    // Without multi-selection the current record is the marked one, and blue replaces the green of
    // an even number.
    QTest::newRow("current row, even") << false << QList<int> {} << 4 << 4 << kBlue;
    QTest::newRow("current row, odd") << false << QList<int> {} << 5 << 5 << kBlue;
    // ID 40 is record 4. The current record is kept at 1, so the blue can only come from the
    // selection.
    QTest::newRow("multi: selected even row") << true << QList<int> {40} << 1 << 4 << kBlue;
    QTest::newRow("multi: selected odd row") << true << QList<int> {30, 50} << 1 << 5 << kBlue;
    // With multi-selection on, being current no longer marks a row: record 2 keeps the green of
    // its even number.
    QTest::newRow("multi: current row not selected") << true << QList<int> {30} << 2 << 2 << kGreen;
    QTest::newRow("multi: empty selection, current") << true << QList<int> {} << 3 << 3 << kWhite;
}

void TestListFrameColours::backgrounds()
{
    QFETCH(bool, multiSelect);
    QFETCH(QList<int>, selected);
    QFETCH(int, current);
    QFETCH(int, recNo);
    QFETCH(QColor, expected);
    ColourFixture f(false);
    f.frame->setMultiSelect(multiSelect);
    if (multiSelect)
        f.frame->selectList()->Clear(); // the row current at switching on starts selected
    for (int id : selected)
        f.frame->selectList()->Add(Variant(id));
    f.dataSet.setRecNo(current);
    // Rendered once, after selection and current record are set, so both cells are judged from the
    // same painting.
    const QImage image = f.render();
    // Every cell of the row agrees.
    for (int column = 0; column < 2; ++column)
        QCOMPARE(backgroundOf(image, f.cell(recNo, column)), expected);
}

void TestListFrameColours::textColour_data()
{
    QTest::addColumn<bool>("verify");
    QTest::addColumn<bool>("stateAsText");
    QTest::addColumn<int>("recNo");
    QTest::addColumn<bool>("red");
    QTest::newRow("0") << true << false << 1 << false;
    QTest::newRow("2") << true << false << 2 << true;
    QTest::newRow("NULL") << true << false << 3 << false;
    QTest::newRow("1") << true << false << 4 << true;
    QTest::newRow("3, even row") << true << false << 6 << true;
    // The same record and state as the red row "2"; only the review setting differs.
    QTest::newRow("2, review off") << false << false << 2 << false;
    QTest::newRow("text 2") << true << true << 2 << true;
    QTest::newRow("text 0") << true << true << 1 << false;
    // Text that is no number must count as no pending change and must not disturb the painting.
    QTest::newRow("text not a number") << true << true << 5 << false;
}

void TestListFrameColours::textColour()
{
    QFETCH(bool, verify);
    QFETCH(bool, stateAsText);
    QFETCH(int, recNo);
    QFETCH(bool, red);
    ColourFixture f(stateAsText);
    f.frame->SetVerifyEnabled(verify);
    QCOMPARE(f.frame->verifyEnabled(), verify);
    f.dataSet.setRecNo(recNo == 1 ? 2 : 1); // the row drawn is not the current one
    const QImage image = f.render();
    // The review columns stand in front of the data columns while they are on.
    for (const QString& name : {QStringLiteral("ID"), QStringLiteral("NAME")}) {
        // The index is looked up by field name because it depends on the review setting: ID is
        // column 0 only while the review columns are off.
        const QRect cell = f.cell(recNo, f.frame->FindGridColumn(name, false)->index());
        const QColor background = backgroundOf(image, cell);
        const QColor ink = inkOf(image, cell, background);
        if (red)
            QVERIFY2(isRed(ink), qPrintable(ink.name()));
        else
            QVERIFY2(isBlack(ink), qPrintable(ink.name()));
    }
}

void TestListFrameColours::closedDataSetPaintsWhite()
{
    ColourFixture f(false);
    f.frame->SetVerifyEnabled(true);
    // Record 2 is even, current and has state 2, so while open it would be coloured and its text
    // red. None of that may survive the close.
    f.dataSet.setRecNo(2);
    f.dataSet.close();
    // The grid asks as it would for a cell; nothing is open to decide by.
    TFont font;
    // Both colours start with values the frame must not leave behind, so the checks prove that it
    // sets them. Passing gdSelected shows that even a selected cell turns white.
    font.setColor(Qt::blue);
    QColor background = Qt::darkGray;
    f.frame->DBGridEh1->OnGetCellParams(f.frame->DBGridEh1, f.frame->DBGridEh1->columns()->items(0), font,
                                        background, gdSelected);
    QCOMPARE(background, kWhite);
    QCOMPARE(font.color(), QColor(Qt::black));
    const QImage image = f.render();
    // The call above tests the event alone; this pixel tests what the grid really paints.
    QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2), kWhite);
}

QTEST_MAIN(TestListFrameColours)
#include "tst_ListFrameColours.moc"
