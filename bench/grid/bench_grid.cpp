// Grid painting and node identity at scale, as ratios against the bare Qt view and recordset.
//   repaint:  one full repaint of the visible rows (viewport grab), 1,000 vs 1,000,000 rows, and
//             against a plain QTableView over a trivial model of the same size;
//   scroll:   moving the dataset to the middle and the end of 1,000,000 rows and repainting;
//   node id:  GetNodeID during painting with keys from the recordset, against reading the
//             key straight from the recordset.
#include "kxExportToSun/listframe/Base_ListFrame.h"
#include "platform/core/values/Decimal.h"
#include "platform/core/recordset/Recordset.h"
#include "platform/data/TADODataSet.h"
#include "platform/data/TDataSource.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kx;
using Clock = std::chrono::steady_clock;

namespace {

// Median time of one call, in microseconds.
double timeIt(const std::function<void()>& fn, int rounds)
{
    std::vector<double> t;
    fn(); // warm up
    for (int i = 0; i < rounds; ++i) {
        const auto a = Clock::now();
        fn();
        t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

RecordsetPtr makeRows(int n)
{
    std::vector<FieldInfo> f(4);
    f[0].name = "kjkm";
    f[0].type = FieldType::String;
    f[1].name = "kmmc";
    f[1].type = FieldType::String;
    f[2].name = "bwb";
    f[2].type = FieldType::Numeric;
    f[2].precision = 19;
    f[2].numericScale = 6;
    f[3].name = "jdfx";
    f[3].type = FieldType::String;
    auto rs = std::make_shared<Recordset>(f);
    for (int i = 0; i < n; ++i)
        rs->addRow({Variant(QString::number(1001000 + i)), Variant(QStringLiteral("科目 %1").arg(i)),
                    Variant(Decimal(i * 1000001LL, 6)), Variant(i % 2 ? "D" : "C")});
    return rs;
}

// The bare view: a QTableView over a model that formats the same kind of texts.
class BareModel : public QAbstractTableModel {
public:
    explicit BareModel(int rows) : rows_(rows) {}
    int rowCount(const QModelIndex& = {}) const override { return rows_; }
    int columnCount(const QModelIndex& = {}) const override { return 4; }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return QStringLiteral("%1:%2").arg(i.row()).arg(i.column());
    }

private:
    int rows_;
};

struct Frame {
    explicit Frame(int rows)
    {
        ds.setRecordset(makeRows(rows));
        frame.dsData->setDataSet(&ds);
        for (const char* name : {"kjkm", "kmmc", "bwb", "jdfx"})
            frame.DBGridEh1->columns()->add()->setFieldName(QString::fromLatin1(name));
        frame.resize(800, 600);
        frame.show();
        QApplication::processEvents();
    }
    void repaint() { frame.DBGridEh1->viewport()->grab(); }
    TADODataSet ds;
    TBaseListFrame frame;
};

struct Bare {
    explicit Bare(int rows) : model(rows)
    {
        view.setModel(&model);
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view.verticalHeader()->setDefaultSectionSize(18);
        view.resize(800, 600);
        view.show();
        QApplication::processEvents();
    }
    BareModel model;
    QTableView view;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = 30;

    std::printf("building 1,000 and 1,000,000 rows...\n");
    Frame small(1000);
    Frame large(1000000);
    Bare bareSmall(1000);
    Bare bareLarge(1000000);

    const double tSmall = timeIt([&] { small.repaint(); }, rounds);
    const double tLarge = timeIt([&] { large.repaint(); }, rounds);
    const double tBareSmall = timeIt([&] { bareSmall.view.viewport()->grab(); }, rounds);
    const double tBareLarge = timeIt([&] { bareLarge.view.viewport()->grab(); }, rounds);
    std::printf("repaint       1,000 rows: %8.1f us   bare view %8.1f us   ratio %.2f\n", tSmall,
                tBareSmall, tSmall / tBareSmall);
    std::printf("repaint   1,000,000 rows: %8.1f us   bare view %8.1f us   ratio %.2f\n", tLarge,
                tBareLarge, tLarge / tBareLarge);
    std::printf("repaint 1,000,000 / 1,000: %.2f (bare view %.2f)\n", tLarge / tSmall,
                tBareLarge / tBareSmall);

    int target = 0;
    const double tScroll = timeIt([&] {
        target = target == 500000 ? 1000000 : 500000;
        large.ds.setRecNo(target);
        large.repaint();
    },
                                  rounds);
    int bareTarget = 0;
    const double tBareScroll = timeIt([&] {
        bareTarget = bareTarget == 499999 ? 999999 : 499999;
        bareLarge.view.setCurrentIndex(bareLarge.model.index(bareTarget, 0));
        bareLarge.view.viewport()->grab();
    },
                                      rounds);
    std::printf("scroll to middle/end of 1,000,000: %8.1f us   bare view %8.1f us   ratio %.2f\n",
                tScroll, tBareScroll, tScroll / tBareScroll);

    // A reload that changes the number of records resets the model: the grid reads nothing but
    // the count, the view re-creates its row sections.
    const RecordsetPtr rowsA = large.ds.recordset();
    const RecordsetPtr rowsB = makeRows(999999);
    bool flip = false;
    const double tReload = timeIt([&] {
        flip = !flip;
        large.ds.setRecordset(flip ? rowsB : rowsA);
        large.repaint();
    },
                                  10);
    BareModel otherRows(999999);
    const double tBareReload = timeIt([&] {
        flip = !flip;
        bareLarge.view.setModel(flip ? static_cast<QAbstractItemModel*>(&otherRows) : &bareLarge.model);
        bareLarge.view.viewport()->grab();
    },
                                      10);
    large.ds.setRecordset(rowsA);
    std::printf("reload with another count, 1,000,000 rows: %8.1f us   bare view %8.1f us   ratio %.2f\n",
                tReload, tBareReload, tReload / tBareReload);

    // Keys from the recordset: the 6-decimal amount is the key.
    large.frame.setLookField(QStringLiteral("bwb"));
    large.frame.setOnRefresh(TRefreshEvent::fromFunction([](TDataSet*&) {}));
    large.frame.RefreshData(Variant());
    if (!large.frame.keysFromRecordset()) {
        std::printf("keys are not read from the recordset\n");
        return 1;
    }
    large.ds.setSort(QStringLiteral("kjkm DESC"));
    const int n = 2000;
    const double tNode = timeIt([&] {
                             for (int r = 0; r < n; ++r) {
                                 TDataSet::ActiveRecordScope painting(&large.ds, 400000 + r);
                                 large.frame.GetNodeID();
                             }
                         },
                                10)
                         / n;
    const Recordset& rs = *large.ds.recordset();
    const int amount = rs.fieldIndex(u"bwb");
    const double tRaw = timeIt([&] {
                            for (int r = 0; r < n; ++r)
                                (void)rs.valueAt(400000 + r - 1, amount);
                        },
                               10)
                        / n;
    std::printf("GetNodeID while painting, 1,000,000 sorted rows: %8.3f us   recordset read %8.3f us   ratio %.1f\n",
                tNode, tRaw, tNode / tRaw);
    // What a clone that is given the sort text and then positioned by number would cost per
    // NodeID; the frame places its clone by the record's bookmark instead.
    const double tSortedClone = timeIt([&] {
        auto clone = rs.clone();
        clone->setFilter(rs.filter());
        clone->setSort(rs.sort());
        clone->setAbsolutePosition(400000);
        (void)clone->value(amount);
    },
                                       3);
    std::printf("  (a clone re-sorted for each NodeID: %10.1f us, %.0f times the frame's)\n",
                tSortedClone, tSortedClone / tNode);
    return 0;
}
