// The list frame's facilities over many voucher lines, each against the bare work underneath,
// measured in one run:
// - a title click (sort by the column, the current row found again) on a text and on a decimal
//   column, against std::stable_sort of the same values;
// - select-all from the check column's title, against a bare loop over the same kind of clone
//   that reads the key of every record;
// - painting the rows in view with every row selected, against painting with none selected.
//
// Usage: bench_listframe_facilities [LINES]   (default 1,000,000)
#include "../core/BenchUtil.h"
#include "../core/VoucherData.h"

#include "kxExportToSun/listframe/Base_ListFrame.h"
#include "packages/kxLib/TVariantList.h"
#include "packages/kxmoLib/TpsADOData.h"
#include "platform/core/values/Decimal.h"
#include "platform/data/TADODataSet.h"
#include "platform/data/TDataSource.h"

#include <QApplication>
#include <QImage>

using namespace kx;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int lines = 0;
    RecordsetPtr lines0 = bench::voucherLines(argc, argv, lines);
    if (!lines0)
        return 1;
    // A list's rows carry a unique key; the voucher lines get a line number as theirs.
    std::vector<FieldInfo> fields = bench::voucherFields();
    FieldInfo line;
    line.name = QStringLiteral("line");
    line.type = FieldType::Int32;
    fields.push_back(line);
    auto rs = std::make_shared<Recordset>(fields);
    for (int i = 0; i < lines; ++i) {
        VariantArray row;
        row.reserve(fields.size());
        for (int f = 0; f + 1 < static_cast<int>(fields.size()); ++f)
            row.push_back(lines0->valueAt(i, f));
        row.push_back(Variant(static_cast<std::int32_t>(i + 1)));
        rs->addRow(row);
    }
    lines0.reset();

    TADODataSet ds;
    ds.setRecordset(rs);
    TBaseListFrame frame;
    for (const FieldInfo& f : bench::voucherFields())
        frame.DBGridEh1->columns()->add()->setFieldName(f.name);
    frame.dsData->setDataSet(&ds);
    frame.setLookField(QStringLiteral("line"));
    frame.setSortEnabled(true);
    frame.resize(1200, 700);
    frame.show();
    ds.setRecNo(lines / 2);

    // ---- title clicks ----
    const int kjkm = rs->fieldIndex(u"kjkm");
    const int bwb = rs->fieldIndex(u"bwb");
    auto click = [&](const char* field) {
        TColumnEh* column = frame.FindGridColumn(QString::fromLatin1(field), false);
        frame.GridTitleBtnClick(frame.DBGridEh1, column->index(), column);
    };
    const double sortText = bench::medianSeconds(3, [&] { click("kjkm"); });
    std::vector<QString> texts;
    texts.reserve(lines);
    for (int i = 0; i < lines; ++i)
        texts.push_back(rs->valueAt(i, kjkm).toString());
    const double bareText = bench::medianSeconds(3, [&] {
        std::vector<QString> copy = texts;
        std::stable_sort(copy.begin(), copy.end());
    });
    bench::report("title click, text column", sortText, bareText, "std::stable_sort of the texts", 1.5);

    const double sortDecimal = bench::medianSeconds(3, [&] { click("bwb"); });
    std::vector<Decimal> amounts;
    amounts.reserve(lines);
    for (int i = 0; i < lines; ++i)
        amounts.push_back(rs->valueAt(i, bwb).toDecimal());
    const double bareDecimal = bench::medianSeconds(3, [&] {
        std::vector<Decimal> copy = amounts;
        std::stable_sort(copy.begin(), copy.end());
    });
    bench::report("title click, decimal column", sortDecimal, bareDecimal, "std::stable_sort of the amounts", 1.5);

    // ---- select-all ----
    frame.setMultiSelect(true);
    TColumnEh* check = frame.FindGridColumn(QStringLiteral("_Select"), false);
    const double selectAll = bench::medianSeconds(3, [&] {
        frame.selectList()->Clear();
        frame.GridTitleClick(check);
    });
    if (frame.selectList()->Count() != lines) {
        std::fprintf(stderr, "select-all selected %d rows\n", frame.selectList()->Count());
        return 1;
    }
    std::size_t keys = 0;
    const double bareWalk = bench::medianSeconds(3, [&] {
        std::vector<Variant> read;
        const std::shared_ptr<Recordset> clone = rs->clone();
        for (clone->moveFirst(); !clone->eof(); clone->moveNext())
            read.push_back(TpsADOData::GetFieldValue(*clone, QStringLiteral("line")));
        keys = read.size();
    });
    if (keys != static_cast<std::size_t>(lines))
        return 1;
    bench::report("select-all from the check title", selectAll, bareWalk, "loop over a clone reading the key", 2.0);

    // ---- painting ----
    auto paint = [&] {
        for (int i = 0; i < 20; ++i) {
            frame.DBGridEh1->invalidate();
            const QImage image = frame.DBGridEh1->viewport()->grab().toImage();
            if (image.isNull())
                std::abort();
        }
    };
    const double paintAll = bench::medianSeconds(5, paint);
    frame.selectList()->Clear();
    const double paintNone = bench::medianSeconds(5, paint);
    bench::report("20 paints, every row selected", paintAll, paintNone, "20 paints, none selected", 1.1);
    return 0;
}
