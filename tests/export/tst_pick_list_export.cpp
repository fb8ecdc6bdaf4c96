// A column whose grid text comes from its key and pick lists (the stored key shown as a word)
// is exported as the grid shows it: through the export action and the real report library,
// read back by openpyxl (.xlsx) and xlrd (.xls).
#include "IndependentReaders.h"

#include "kxExportToSun/export/kxExportUtils_NEW.h"
#include "packages/kxLib/MsgBox.h"
#include "platform/core/recordset/Recordset.h"
#include "platform/data/TADODataSet.h"
#include "platform/data/TDataSource.h"
#include "platform/grid/TDBGridEh.h"

#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using namespace kx;
using namespace kx::testing;

namespace {

// Sets only the name and type; the other members of FieldInfo keep their defaults.
FieldInfo field(const char* name, FieldType type)
{
    FieldInfo f;
    f.name = QString::fromUtf8(name);
    f.type = type;
    return f;
}

} // namespace

class PickListExportTest : public QObject {
    Q_OBJECT

private slots:
    void exportedCellHoldsTheShownText_data();
    void exportedCellHoldsTheShownText();
};

void PickListExportTest::exportedCellHoldsTheShownText_data()
{
    QTest::addColumn<QString>("extension");
    QTest::newRow("xlsx") << QStringLiteral("xlsx");
    QTest::newRow("xls") << QStringLiteral("xls");
}

// The same five records are taken down two paths: the grid's model gives the expected text, and
// the file written by the action and read back gives the actual text. The two are then compared as
// rows of joined cells, so the grid itself is the reference for the export.
void PickListExportTest::exportedCellHoldsTheShownText()
{
    QFETCH(QString, extension);
    // The directory and the exported file in it are removed when this object goes out of scope, so
    // the file has to be read back inside this function.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto rs = std::make_shared<Recordset>(std::vector<FieldInfo> {
        field("kjkm", FieldType::String), field("jdfx", FieldType::String), field("zt", FieldType::Int32)});
    // Keys in and out of the lists, and Null.
    rs->addRow({QStringLiteral("1001"), QStringLiteral("D"), std::int32_t(1)});
    rs->addRow({QStringLiteral("1002"), QStringLiteral("C"), std::int32_t(2)});
    rs->addRow({QStringLiteral("1003"), QStringLiteral("D"), std::int32_t(3)});
    // X is not among the keys D,C and 7 is not among 1,2,3, so both cells are expected empty; the
    // raw key must not come through.
    rs->addRow({QStringLiteral("1004"), QStringLiteral("X"), std::int32_t(7)});
    rs->addRow({QStringLiteral("1005"), Variant(), Variant()});

    // The view is the parent of the grid, the data source and the dataset, so they are destroyed
    // with it.
    QWidget view;
    auto* layout = new QVBoxLayout(&view);
    auto* grid = new TDBGridEh(&view);
    layout->addWidget(grid);
    auto* source = new TDataSource(&view);
    auto* data = new TADODataSet(&view);
    data->setRecordset(rs);
    source->setDataSet(data);
    grid->setDataSource(source);
    // Keys and picks pair by position: D goes with 借方, and 2 with 修改. The first column has no
    // lists and shows its stored value.
    const struct {
        const char* field;
        const char* title;
        const char* keys;
        const char* picks;
    } columns[] = {
        {"kjkm", "科目", "", ""},
        {"jdfx", "借方/贷方", "D,C", "借方,贷方"},
        {"zt", "状态", "1,2,3", "新增,修改,删除"},
    };
    for (const auto& c : columns) {
        TColumnEh* column = grid->columns()->add();
        column->setFieldName(QString::fromUtf8(c.field));
        column->title().setCaption(QString::fromUtf8(c.title));
        column->keyList()->setCommaText(QString::fromUtf8(c.keys));
        column->pickList()->setCommaText(QString::fromUtf8(c.picks));
    }
    view.resize(600, 300);
    view.show();

    // What the grid shows, cell by cell; the words, not the keys.
    QAbstractItemModel* shown = grid->model();
    QCOMPARE(shown->rowCount(), 5);
    QStringList shownRows;
    for (int r = 0; r < shown->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 3; ++c)
            cells << shown->index(r, c).data(Qt::DisplayRole).toString();
        shownRows << cells.join(u'|');
    }
    // The extra parentheses are needed because the commas inside the braces would otherwise split
    // the macro's arguments.
    QCOMPARE(shownRows, (QStringList {QString::fromUtf8("1001|借方|新增"), QString::fromUtf8("1002|贷方|修改"),
                                      QString::fromUtf8("1003|借方|删除"), QStringLiteral("1004||"), QStringLiteral("1005||")}));

    std::vector<QString> boxes;
    // Collects the text of message boxes raised during the export; the later check that none came
    // up then fails with the first text as its message.
    ScopedMsgBoxHandler noBoxes([&](const QString& text, const QString&, int) { boxes.push_back(text); });
    TRepExportExcel action;
    action.setReportView(&view);
    action.setShowTitle(true);
    action.setReportTitle(QString::fromUtf8("凭证数据导出"));
    const QString path = dir.filePath(QStringLiteral("凭证.") + extension);
    action.setDefaultFile(path);
    QVERIFY(action.execute());
    QVERIFY2(boxes.empty(), boxes.empty() ? "" : qPrintable(boxes.front()));

    std::vector<ReadSheet> sheets;
    try {
        sheets = readWithPython(path);
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
    QCOMPARE(sheets.size(), size_t(1));
    const ReadSheet& sheet = sheets.front();
    // The header is looked up by the third column's caption instead of a fixed row number, since a
    // report title is asked for as well. The search ends at the first match, and the data starts
    // one row below it.
    int header = -1;
    for (int r = 0; r < static_cast<int>(sheet.rows.size()) && header < 0; ++r)
        if (const ReadCell* cell = sheet.at(r, 2); cell && cell->value.toString() == QString::fromUtf8("状态"))
            header = r;
    QVERIFY2(header >= 0, "no header row");
    QStringList exportedRows;
    for (int r = 0; r < shown->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 3; ++c) {
            const ReadCell* cell = sheet.at(header + 1 + r, c);
            // A missing cell and a null one both count as empty text, so record 1004 reads back as
            // "1004||" however the file stores its blanks.
            cells << (cell && !cell->value.isNull() ? cell->value.toString() : QString());
        }
        exportedRows << cells.join(u'|');
    }
    QCOMPARE(exportedRows, shownRows);
}

QTEST_MAIN(PickListExportTest)
#include "tst_pick_list_export.moc"
