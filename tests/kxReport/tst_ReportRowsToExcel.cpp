// kxReport's ReportRowsToExcel, loaded by name as the host loads it: rows written as their
// producer makes them, with the columns of a real grid, give the file ReportToExcel writes of
// that grid once it shows the same rows (as the window's grid gets them: built while the
// producer makes them). Whatever the producer hands over (texts, UTF-8, a result text), and
// whatever the grid's columns do (a pick list, a hidden column, a field the rows lack).
#include "tests/ZipTimes.h"

#include "libraries/kxReport/ReportRowsToExcel.h"
#include "libraries/kxReport/ReportToExcel.h"
#include "platform/core/Recordset.h"
#include "platform/core/RecordsetBuilder.h"
#include "platform/core/RowsetSink.h"
#include "platform/core/RowsetXmlSink.h"
#include "platform/data/TADODataSet.h"
#include "platform/data/TDataSource.h"
#include "platform/grid/TDBGridEh.h"
#include "platform/spreadsheet/Workbook.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using namespace kx;

namespace {

// A non-zero scale also sets the precision to 19, so bwb becomes 19 digits with 2 decimals; texts
// and dates keep 0 for both.
FieldInfo field(const char* name, FieldType type, int scale = 0)
{
    FieldInfo f;
    f.name = QString::fromUtf8(name);
    f.type = type;
    f.numericScale = scale;
    f.precision = scale ? 19 : 0;
    return f;
}

// The fields of the rows: a code, a name, an amount, debit or credit, a date, a rate, a field no
// column shows.
std::vector<FieldInfo> fields()
{
    return {field("kjkm", FieldType::String), field("kmmc", FieldType::String), field("bwb", FieldType::Numeric, 2),
            field("jdfx", FieldType::String), field("d_make", FieldType::Date), field("hl", FieldType::Numeric, 6),
            field("unshown", FieldType::String)};
}

// Row i in the fields' written form; null pointers are Null.
std::vector<QString> rowTexts(int i)
{
    // The five names repeat by i % 5: row 1 begins with a UTF-8 byte order mark, row 2 holds a
    // control character, row 3 is a null QString that produce hands over as Null, and row 4 has
    // characters XML must escape.
    const QString names[] = {QString::fromUtf8("银行存款"), QString::fromUtf8("\xEF\xBB\xBF前有字节序标记"),
                             QString::fromUtf8("控制\x01字符"), QString(), QString::fromUtf8("A & B < C")};
    // The values stand in the order of fields(). Row 3 gives the code 100103, the amount -3.03,
    // the key X that the pick list lacks, the date 2024-01-04 and the rate 8.123459. Rates have
    // eight characters for the row counts used here (70000 still gives six decimals), so left(8)
    // cuts nothing off. Dates start again after 366 days, the length of 2024.
    return {QStringLiteral("%1").arg(100100 + i % 37, 6, 10, QLatin1Char('0')), names[i % 5],
            QStringLiteral("%1.%2").arg(i % 3 == 0 ? -i : i).arg(i % 100, 2, 10, QLatin1Char('0')),
            i % 4 == 3 ? QStringLiteral("X") : (i % 2 ? QStringLiteral("D") : QStringLiteral("C")),
            QDate(2024, 1, 1).addDays(i % 366).toString(QStringLiteral("yyyy-MM-dd")),
            QStringLiteral("%1.%2").arg(7 + i % 2).arg(123456 + i, 6, 10, QLatin1Char('0')).left(8),
            QStringLiteral("hidden")};
}

// The data table carries a road as an int, and the test casts it back before calling produce.
enum class Road { Texts,
                  Utf8,
                  Xml };

// Hands rows to a sink by the road given; the text road as a business method's result text.
void produce(RowsetSink& sink, int rows, Road road)
{
    // The result text is made by running the text road into a RowsetXmlSink first. The recursion
    // goes one level deep, and the outer sink gets the whole text in a single addXml call, with no
    // begin or end from here.
    if (road == Road::Xml) {
        QByteArray xml;
        // The buffer writes straight into xml, which must therefore be declared before it and
        // outlive it.
        QBuffer buffer(&xml);
        buffer.open(QIODevice::WriteOnly);
        RowsetXmlSink text(buffer);
        produce(text, rows, Road::Texts);
        sink.addXml(xml);
        return;
    }
    // The fields go ahead of the first row, since the rows carry values by position alone; end
    // follows the last row.
    sink.begin(fields());
    for (int i = 0; i < rows; ++i) {
        const std::vector<QString> texts = rowTexts(i);
        // utf8 owns the bytes that views merely points into, as texts owns the strings behind
        // values. Both must live until the sink has taken the row.
        std::vector<QByteArray> utf8;
        std::vector<const QString*> values;
        std::vector<std::string_view> views;
        for (const QString& t : texts)
            utf8.push_back(t.toUtf8());
        for (std::size_t c = 0; c < texts.size(); ++c) {
            // Only kmmc, column 1, can be Null. It has to be marked explicitly: constData() of an
            // empty QByteArray is not a null pointer, so a view made from it would differ from the
            // default string_view that stands for Null.
            const bool null = c == 1 && texts[c].isNull();
            values.push_back(null ? nullptr : &texts[c]);
            views.push_back(null ? std::string_view() : std::string_view(utf8[c].constData(), std::size_t(utf8[c].size())));
        }
        if (road == Road::Texts)
            sink.addRowTexts(values);
        else
            sink.addRowUtf8(views);
    }
    sink.end();
}

} // namespace

class ReportRowsToExcelTest : public QObject {
    Q_OBJECT

private:
    // Shared by the data rows of the comparison, which write grid.* and rows.* over the files of
    // the row before.
    QTemporaryDir dir;
    ReportToExcelFunc gridReport = nullptr;
    ReportRowsToExcelFunc rowsReport = nullptr;
    // Owns the grid, the source, the data set and the action as its children, so the raw pointers
    // below are valid only between init() and cleanup().
    std::unique_ptr<QWidget> view;
    TDBGridEh* grid = nullptr;
    TDataSource* source = nullptr;
    TADODataSet* dataSet = nullptr;
    // Carries the title settings into both exports and brings the numbers of rows and worksheets
    // back as dynamic properties.
    QObject* action = nullptr;

    // A panel holding the grid, as the window's: a code, a name, an amount, debit or credit
    // through a pick list, a hidden column, the date, a field the rows lack, the rate.
    void buildView()
    {
        view = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(view.get());
        grid = new TDBGridEh(view.get());
        layout->addWidget(grid);
        source = new TDataSource(view.get());
        dataSet = new TADODataSet(view.get());
        source->setDataSet(dataSet);
        grid->setDataSource(source);
        // The order here is the order in the worksheet. The hidden column stands before the date
        // on purpose: leaving it out must move the date up to the fifth place. No field of the
        // rows is called t9, so that column gets a header and no values.
        const struct {
            const char* field;
            const char* title;
            int width;
            bool visible;
        } columns[] = {{"kjkm", "会计科目代码", 82, true}, {"kmmc", "会计科目名称", 88, true}, {"bwb", "本位币", 40, true}, {"jdfx", "借方/贷方", 63, true}, {"unshown", "隐藏", 50, false}, {"d_make", "业务日期", 30, true}, {"t9", "T9", 45, true}, {"hl", "汇兑率", 30, true}};
        for (const auto& c : columns) {
            TColumnEh* column = grid->columns()->add();
            column->setFieldName(QString::fromUtf8(c.field));
            column->title().setCaption(QString::fromUtf8(c.title));
            column->setWidth(c.width);
            column->setVisible(c.visible);
            // Keys and texts are paired by position: D shows 借 and C shows 贷. The key X of every
            // fourth row has no partner and must come out empty.
            if (QByteArray(c.field) == "jdfx") {
                column->keyList()->add(QStringLiteral("D"));
                column->keyList()->add(QStringLiteral("C"));
                column->pickList()->add(QString::fromUtf8("借"));
                column->pickList()->add(QString::fromUtf8("贷"));
            }
        }
        action = new QObject(view.get());
        action->setProperty("ReportTitle", QString::fromUtf8("凭证数据导出"));
        action->setProperty("ShowTitle", true);
        view->resize(800, 300);
        view->show();
    }

    // The parameter produce hides the free function of that name. The entry's own return value is
    // dropped, so callers judge by result.outcome. The local name keeps the bytes alive that
    // constData() points to during the call.
    ReportRowsResult streamed(const QString& path, const ReportRowsProducer& produce)
    {
        ReportRowsResult result;
        const QByteArray name = path.toUtf8();
        rowsReport(action, view.get(), name.constData(), &produce, &result);
        return result;
    }

    // A file that cannot be opened gives the same empty array as a file without content.
    static QByteArray contents(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // QLibrary's destructor does not unload the library, so the resolved pointers stay valid
        // after this local object is gone.
        QLibrary library(qEnvironmentVariable("KX_BIN_DIR") + QStringLiteral("/libkxReport.so"));
        gridReport = reinterpret_cast<ReportToExcelFunc>(library.resolve("ReportToExcel"));
        rowsReport = reinterpret_cast<ReportRowsToExcelFunc>(library.resolve("ReportRowsToExcel"));
        QVERIFY2(gridReport && rowsReport, qPrintable(library.errorString()));
    }

    // Qt Test runs init and cleanup around each data row as well, so properties left on the action
    // by one row never reach the next.
    void init() { buildView(); }
    void cleanup() { view.reset(); }

    void theRowsGiveTheFileOfTheGridShowingThem_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("road");
        for (const char* format : {"xlsx", "xls"}) {
            // 3000 rows go through the cycles of rowTexts several times; the longest, the dates,
            // takes 366 rows.
            QTest::addRow("%s, texts", format) << QString::fromLatin1(format) << 3000 << int(Road::Texts);
            QTest::addRow("%s, UTF-8", format) << QString::fromLatin1(format) << 3000 << int(Road::Utf8);
            QTest::addRow("%s, result text", format) << QString::fromLatin1(format) << 3000 << int(Road::Xml);
            QTest::addRow("%s, one line", format) << QString::fromLatin1(format) << 1 << int(Road::Utf8);
        }
        // A worksheet holds 65,536 rows, two of them title and header: 65,534 rows fill the first
        // and the remaining 4,466 go to a second.
        QTest::addRow("xls, a second worksheet") << QStringLiteral("xls") << 70000 << int(Road::Utf8);
    }
    void theRowsGiveTheFileOfTheGridShowingThem()
    {
        QFETCH(QString, format);
        QFETCH(int, rows);
        QFETCH(int, road);
        // The window's road: the grid gets the rows as a recordset built while they come.
        RecordsetBuilder built;
        // The grid's rows come by the UTF-8 road whatever road is being tested, so the roads are
        // measured against the same reference.
        produce(built, rows, Road::Utf8);
        dataSet->setRecordset(built.take());
        QVERIFY(dataSet->active());
        const QString gridFile = dir.filePath(QStringLiteral("grid.") + format);
        QString error;
        const QByteArray gridName = gridFile.toUtf8();
        QVERIFY2(gridReport(action, view.get(), gridName.constData(), &error), qPrintable(error));
        // Both entries tell the lines and the worksheets they took (a title and a header row
        // atop each of an .xls's 65,536 rows) on the action.
        const int sheets = format == QLatin1String("xls") && rows > 65534 ? 2 : 1;
        QCOMPARE(action->property("ExportedRows").toLongLong(), qlonglong(rows));
        QCOMPARE(action->property("ExportedSheets").toInt(), sheets);
        // An invalid QVariant removes a dynamic property. Without this, the numbers left by the
        // grid's export would satisfy the checks after the second one.
        action->setProperty("ExportedRows", QVariant());
        action->setProperty("ExportedSheets", QVariant());

        const QString rowsFile = dir.filePath(QStringLiteral("rows.") + format);
        // The producer returns 0 for success and leaves the message alone; failures are tried in
        // the next test.
        const ReportRowsResult r = streamed(rowsFile, [&](RowsetSink& sink, QString&) {
            produce(sink, rows, Road(road));
            return 0;
        });
        QCOMPARE(int(r.outcome), int(ReportRowsResult::Outcome::Written));
        QCOMPARE(r.rows, qint64(rows));
        QCOMPARE(r.sheets, sheets);
        QVERIFY(r.error.isEmpty());
        QCOMPARE(action->property("ExportedRows").toLongLong(), qlonglong(rows));
        QCOMPARE(action->property("ExportedSheets").toInt(), sheets);

        const QByteArray a = contents(gridFile);
        const QByteArray b = contents(rowsFile);
        // Comparing the sizes first reports both numbers when the files differ in length. The
        // bytes are then compared without the zip times, because the two files are written at
        // different moments.
        QCOMPARE(a.size(), b.size());
        QVERIFY2(testing::withoutZipTimes(a) == testing::withoutZipTimes(b), "the two entries wrote different bytes");
        // And the file holds the rows: pick-list texts, an unknown key empty, the hidden
        // column left out.
        const auto book = spreadsheet::openWorkbook(rowsFile);
        // Cells count from 1 here: row 1 is the title, row 2 the headers, and row i of the
        // producer stands at i + 3. So cell(3, 4) is the key C of row 0.
        const spreadsheet::Sheet& sheet = book->sheet(0);
        QCOMPARE(sheet.cell(2, 1).toString(), QString::fromUtf8("会计科目代码"));
        QCOMPARE(sheet.cell(3, 4).toString(), QString::fromUtf8("贷"));
        // Rows 1 and 3 of the producer (D and X) are looked at here, and the one-line case does
        // not have them.
        if (rows > 3) {
            QCOMPARE(sheet.cell(4, 4).toString(), QString::fromUtf8("借"));
            QVERIFY(sheet.cell(6, 4).isNull() || sheet.cell(6, 4).toString().isEmpty());
        }
        QCOMPARE(sheet.cell(2, 5).toString(), QString::fromUtf8("业务日期"));
    }

    void whatWasNotWrittenLeavesTheTarget_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("rowsBefore");
        QTest::addColumn<QString>("badValue"); // an amount the reader refuses, in the last row
        QTest::addColumn<int>("status");
        for (const char* format : {"xlsx", "xls"}) {
            const QString f = QString::fromLatin1(format);
            // The sink gets begin and end with no row between them, and status 0: that is an
            // outcome of its own, without an error text.
            QTest::addRow("%s: no rows", format) << f << int(ReportRowsResult::Outcome::NoRows) << QString() << 0 << QString() << 0;
            QTest::addRow("%s: failed after 2,000 rows", format) << f << int(ReportRowsResult::Outcome::ProducerFailed)
                                                                 << QString::fromUtf8("后台查询中断") << 2000 << QString() << -1;
            // The producer reports success with status 0, yet the outcome is ProducerFailed,
            // because the amount in the last row cannot be read.
            QTest::addRow("%s: an amount that is none", format) << f << int(ReportRowsResult::Outcome::ProducerFailed)
                                                                << QString::fromUtf8("后台返回的数据无法读取") << 2000
                                                                << QStringLiteral("12,5") << 0;
        }
    }
    void whatWasNotWrittenLeavesTheTarget()
    {
        QFETCH(QString, format);
        QFETCH(int, outcome);
        QFETCH(QString, error);
        QFETCH(int, rowsBefore);
        QFETCH(QString, badValue);
        QFETCH(int, status);
        // A folder of its own lets the last check demand that the target is the single entry in
        // it.
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("凭证.") + format);
        {
            // The inner block closes the file, and so flushes it, before the export starts.
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the previous export");
        }
        const ReportRowsResult r = streamed(target, [&](RowsetSink& sink, QString& message) {
            sink.begin(fields());
            for (int i = 0; i < rowsBefore; ++i) {
                std::vector<QString> texts = rowTexts(i);
                // Only the last row gets the bad amount, in field 2 (bwb), so 1,999 readable rows
                // have gone before it.
                if (i == rowsBefore - 1 && !badValue.isEmpty())
                    texts[2] = badValue;
                std::vector<const QString*> values;
                for (const QString& t : texts)
                    values.push_back(&t);
                sink.addRowTexts(values);
            }
            // end is called in the failing cases too: the rowset looks complete, and only the
            // status returned afterwards tells of the failure.
            sink.end();
            message = error;
            return status;
        });
        QCOMPARE(int(r.outcome), outcome);
        QCOMPARE(r.error, error);
        QCOMPARE(contents(target), QByteArray("the previous export"));
        // init() made a new action for this data row, so a property found here could only come
        // from the refused export.
        QVERIFY(!action->property("ExportedRows").isValid());
        // QDir::Hidden is needed to see a leftover temporary file whose name starts with a dot.
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList {QFileInfo(target).fileName()});
    }

    void aViewWithoutGridOrANameIsRefused()
    {
        QWidget empty;
        ReportRowsResult r;
        // This producer never touches its sink; the refusals below concern the view and the file
        // name, not the rows.
        const ReportRowsProducer none = [](RowsetSink&, QString&) { return 0; };
        // The temporary QByteArray lives until the end of the full expression, so its pointer
        // holds for the call.
        QVERIFY(!rowsReport(action, &empty, dir.filePath(QStringLiteral("x.xlsx")).toUtf8().constData(), &none, &r));
        QCOMPARE(int(r.outcome), int(ReportRowsResult::Outcome::NotWritten));
        QCOMPARE(r.error, QString::fromUtf8("未找到可导出的表格"));
        QVERIFY(!rowsReport(action, view.get(), "", &none, &r));
        QCOMPARE(r.error, QString::fromUtf8("未指定导出的文件名"));
        QVERIFY(!rowsReport(action, view.get(), dir.filePath(QStringLiteral("x.txt")).toUtf8().constData(), &none, &r));
        QCOMPARE(int(r.outcome), int(ReportRowsResult::Outcome::NotWritten));
        QVERIFY(r.error.contains(QStringLiteral("x.txt")));
    }
};

// Supplies main with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(ReportRowsToExcelTest)
#include "tst_ReportRowsToExcel.moc"
