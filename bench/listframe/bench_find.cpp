// One find step of the list frame over many voucher lines that finds nothing (every record
// visited, the worst case), against a bare loop that takes the same columns' display texts
// (and the numeric fields' plain values) and tests the substring.
//
// Usage: bench_listframe_find [LINES]   (default 1,000,000)
#include "../core/BenchUtil.h"
#include "../core/VoucherData.h"

#include "kxExportToSun/listframe/Base_ListFrame.h"
#include "kxExportToSun/listframe/TkxFindDialog.h"
#include "platform/data/TADODataSet.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"

#include <QApplication>

using namespace kx;

// Drives DoFind through a frame bound to the voucher dataset, then walks the same dataset and
// columns by hand and reports both medians side by side. The second walk needs the columns and
// fields that the frame's grid has already bound, so the dataset, frame and formats are set up
// first and shared by both timings.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int lines = 0;
    RecordsetPtr rs = bench::voucherLines(argc, argv, lines);
    if (!rs)
        return 1;

    TADODataSet ds;
    ds.setRecordset(rs);
    TBaseListFrame frame;
    for (const FieldInfo& f : bench::voucherFields())
        frame.DBGridEh1->columns()->add()->setFieldName(f.name);
    frame.dsData->setDataSet(&ds);
    // With this format 1234.5 displays as 1,234.50, so display text and plain value differ and the
    // bare loop has to test both.
    ds.fieldByName(u"bwb")->setDisplayFormat(QStringLiteral("#,##0.00"));
    ds.fieldByName(u"wb")->setDisplayFormat(QStringLiteral("#,##0.00"));

    const QString text = QStringLiteral("没有这段文字");
    TkxFindDialog dialog;
    dialog.AddRange(QStringLiteral("All"), QStringLiteral("<全部>"));
    dialog.setFindText(text);
    dialog.setRange(QStringLiteral("All"));

    ds.setRecNo(1);
    const double ours = bench::medianSeconds(3, [&] { frame.DoFind(&dialog); });
    // The timing only stands for a search without a hit if the cursor is still on record 1, where
    // it was put before the runs.
    if (ds.recNo() != 1) {
        std::fprintf(stderr, "the step moved the cursor\n");
        return 1;
    }

    TDBGridColumnsEh* columns = frame.DBGridEh1->columns();
    std::vector<TColumnEh*> searched;
    std::vector<TField*> numeric;
    for (int i = 0; i < columns->count(); ++i) {
        searched.push_back(columns->items(i));
        TField* f = columns->items(i)->field();
        // A null entry marks a column whose display text is the only thing to test.
        numeric.push_back(f && f->isNumeric() ? f : nullptr);
    }
    long long hits = 0;
    const double bare = bench::medianSeconds(3, [&] {
        // Record 1, the starting point of the find, is left out here.
        for (int r = 2; r <= lines; ++r) {
            TDataSet::ActiveRecordScope scope(&ds, r);
            for (std::size_t c = 0; c < searched.size(); ++c) {
                if (searched[c]->displayText().contains(text)
                    || (numeric[c] && !numeric[c]->isNull() && numeric[c]->value().toString().contains(text))) {
                    ++hits;
                    // One matching column settles the record, so it counts once.
                    break;
                }
            }
        }
    });
    std::printf("%d lines, 22 columns, nothing found (hits in the bare loop: %lld)\n", lines, hits);
    bench::report("find step (DoFind, dataset walk)", ours, bare, "bare loop over display texts", 2.0);
    return 0;
}
