// "生成" on a back office of many voucher lines, from the press to the first painted grid, by
// stage, with ratios against the bare algorithm underneath:
//   rows road    BussinessMethod giving the recordset, built while the back office produces
//                the lines (what the window's press does), against the lines produced into a
//                sink that keeps nothing, and against the text road's back office plus XML
//   back office  Session::call("Get_Vouchers") on SQLite as text (query + result XML), for the
//                roads that take the text
//   XML          XmlToRecordSet against a bare Expat pass over the same text
//   binding      dsHylb taking the recordset (the grid's model reset)
//   first paint  the first grab of the grid after binding N rows, against the same at 1,000
//                rows
//   whole        btn2Click plus the first paint, against the rows road plus binding and paint
//   summary      what the status line tells (lines without a target code, debit and credit
//                totals), against the press without it
//   batch tally  the same counted as the batch export counts it, on the lines' way through a
//                sink, against the lines into a sink that keeps nothing
// and then the press as the window makes it against the roads the result took before, each in
// a child process of its own, three runs: the original road (a UTF-16 Variant and a further
// UTF-8 copy, all alive while the recordset is built) and the text road (the back office's
// UTF-8 text, dropped once read). Each with its time, peak resident memory above the start,
// what stays resident once the press is over, and the peak against the recordset's own size
// (the bytes its values take, without the room its columns reserved for more).
//
// Usage: bench_window_generate [LINES] [DATABASE]
// Without DATABASE a demo back office of LINES lines (default 1,000,000) is made with
// kxbackoffice beside this program in a temporary folder.
#include "backoffice/contract/BackOffice.h"
#include "kxExportToSun/listframe/Base_ListFrame.h"
#include "kxExportToSun/window/FrmExpVouchersToSun.h"
#include "kxExportToSun/window/VoucherSummary.h"
#include "kxExportToSun/window/VoucherTallySink.h"
#include "packages/kxLib/IniFile.h"
#include "packages/kxLib/MsgBox.h"
#include "packages/kxLib/TkxCheckComboBox.h"
#include "packages/kxmoLib/BackOfficeConnection.h"
#include "packages/kxmoLib/BussinessMethod.h"
#include "platform/components/TApplication.h"
#include "platform/core/recordset/RowsetSink.h"
#include "platform/data/TADODataSet.h"
#include "platform/grid/TDBGridEh.h"
#include "platform/widgets/TDatePicker.h"
#include "platform/widgets/TGlyphButton.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <expat.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kx;

namespace {
double msSince(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// The bare parse: every element and attribute seen once, nothing kept.
double expatPass(const QByteArray& xml, long long& rows)
{
    QElapsedTimer t;
    t.start();
    XML_Parser p = XML_ParserCreate(nullptr);
    rows = 0;
    XML_SetUserData(p, &rows);
    XML_SetStartElementHandler(p, [](void* data, const XML_Char*, const XML_Char** attrs) {
        long long n = 0;
        for (const XML_Char** a = attrs; *a; a += 2)
            ++n;
        *static_cast<long long*>(data) += n > 0 ? 1 : 0;
    });
    XML_Parse(p, xml.constData(), static_cast<int>(xml.size()), 1);
    XML_ParserFree(p);
    return msSince(t);
}

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * ::sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0) : 0;
}

struct PressRun {
    double ms = 0;
    double partMs = 0; // a part of the run the child timed itself (childPartMs)
    double startMiB = 0;
    double keptMiB = 0; // resident above the start once the press is over: the recordset
    double peakMiB = 0; // peak resident above the start
};

// Set by a child's press for the part of it that it times itself.
double childPartMs = 0;

// One press in a child process; the child reports its time and memory, wait4 its peak.
PressRun pressInChild(const std::function<void()>& press)
{
    // Free memory of the runs before goes back first, so that no run starts on pages resident
    // already and looks smaller than it is.
    malloc_trim(0);
    // The child has none of the parent's threads: a pool that believed it had some (Qt paints
    // large areas on the global pool's threads) would wait for them for ever.
    QThreadPool::globalInstance()->waitForDone();
    int fds[2];
    if (::pipe(fds) != 0)
        std::exit(2);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        PressRun r;
        r.startMiB = residentMiB();
        QElapsedTimer t;
        t.start();
        press();
        r.ms = msSince(t);
        r.partMs = childPartMs;
        r.keptMiB = residentMiB() - r.startMiB;
        ::_exit(::write(fds[1], &r, sizeof r) == sizeof r ? 0 : 3);
    }
    ::close(fds[1]);
    PressRun r;
    if (::read(fds[0], &r, sizeof r) != sizeof r)
        r.ms = -1;
    ::close(fds[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    r.peakMiB = usage.ru_maxrss / 1024.0 - r.startMiB;
    return r;
}

void sortByTime(std::vector<PressRun>& runs)
{
    std::sort(runs.begin(), runs.end(), [](const PressRun& a, const PressRun& b) { return a.ms < b.ms; });
}

const PressRun& medianRun(const std::vector<PressRun>& sorted) { return sorted[sorted.size() / 2]; }

// Runs sorted by time.
void printRuns(const char* name, const std::vector<PressRun>& runs, double baseMs, double recordsetMiB)
{
    const PressRun& m = medianRun(runs);
    double peak = 0;
    for (const PressRun& r : runs)
        peak = std::max(peak, r.peakMiB);
    std::printf("%-24s %8.1f / %8.1f / %8.1f ms  peak +%7.1f MiB  kept +%7.1f MiB  peak/recordset %.2f  time ratio %.2f\n",
                name, runs.front().ms, m.ms, runs.back().ms, peak, m.keptMiB, recordsetMiB > 0 ? peak / recordsetMiB : 0.0,
                baseMs > 0 ? m.ms / baseMs : 0.0);
}

double paint(TFrmExpVouchersToSun& w)
{
    QElapsedTimer t;
    t.start();
    const QPixmap shot = w.BaseListFrame1->DBGridEh1->viewport()->grab();
    Q_UNUSED(shot);
    return msSince(t);
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long long lines = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    QTemporaryDir dir;
    QString database = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (database.isEmpty()) {
        database = dir.filePath(QStringLiteral("backoffice.db"));
        std::printf("seeding %lld voucher lines ...\n", lines);
        std::fflush(stdout);
        QProcess seed;
        seed.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        seed.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kxbackoffice")),
                   {QStringLiteral("demo"), QStringLiteral("--database"), database,
                    QStringLiteral("--lines"), QString::number(lines)});
        if (!seed.waitForFinished(-1) || seed.exitCode() != 0) {
            std::fprintf(stderr, "kxbackoffice demo failed\n");
            return 1;
        }
    }
    IniFilename = dir.filePath(QStringLiteral("kxhost.ini"));
    SetMsgBoxBatchMode(true);

    backoffice::ConnectionSettings settings;
    settings.engine = backoffice::ConnectionSettings::Engine::SQLite;
    settings.sqlitePath = database;
    auto db = backoffice::Database::open(settings);
    SetBackOfficeSession(backoffice::Session::loginDesktopUser(*db));

    TApplication application;
    TFrmExpVouchersToSun window(&application);
    window.cbbztbh->setCheckedValues(window.cbbztbh->ValueList()->items().join(u','));
    window.dtpBegin->setDate(QDate(1900, 1, 1));
    window.dtpEnd->setDate(QDate(2999, 12, 31));
    window.show();
    QCoreApplication::processEvents();
    const QString request =
        QStringLiteral("<Param Fundid=\"%1\" BeginDate=\"19000101\" endDate=\"29991231\"/>")
            .arg(window.cbbztbh->CheckedValues());

    // One press first, so that every measurement below meets the database's pages in memory.
    window.btn2->click();
    window.dsHylb->setRecordset(nullptr);

    // The whole press, the window's road against the road before, in processes of their own.
    {
        std::vector<PressRun> now, before, text;
        for (int i = 0; i < 3; ++i) {
            before.push_back(pressInChild([&] {
                Variant result;
                QString error;
                BussinessMethod(QStringLiteral("Get_Vouchers"), request, result, error);
                const QByteArray xml = result.toString().toUtf8();
                window.dsHylb->setRecordset(XmlToRecordSet(xml.constData()));
            }));
            text.push_back(pressInChild([&] {
                QByteArray xml;
                QString error;
                BussinessMethod(QStringLiteral("Get_Vouchers"), request, xml, error);
                RecordsetPtr rs = XmlToRecordSet(xml.constData());
                xml = QByteArray();
                window.dsHylb->setRecordset(std::move(rs));
            }));
            now.push_back(pressInChild([&] { window.btn2->click(); }));
        }
        for (std::vector<PressRun>* runs : {&before, &text, &now})
            sortByTime(*runs);
        const double baseMs = medianRun(before).ms;
        window.btn2->click();
        const double recordsetMiB = window.dsHylb->recordset()->memoryBytes() / (1024.0 * 1024.0);
        window.dsHylb->setRecordset(nullptr);
        std::printf("press, min / median / max of three runs, each in a process of its own; recordset %.1f MiB\n", recordsetMiB);
        printRuns("original (UTF-16 copies)", before, baseMs, recordsetMiB);
        printRuns("text road (UTF-8 once)", text, baseMs, recordsetMiB);
        printRuns("the window's press", now, baseMs, recordsetMiB);
    }

    // What the status line's summary (lines without a target code, debit and credit) adds to the
    // press: each press in a process of its own, followed there by the summary of the lines it
    // bound, so that both meet the same memory; the press against the press less the summary.
    {
        std::vector<PressRun> runs;
        for (int i = 0; i < 3; ++i) {
            runs.push_back(pressInChild([&] {
                window.btn2->click();
                QElapsedTimer t;
                t.start();
                SumVouchers(*window.dsHylb->recordset());
                childPartMs = msSince(t);
            }));
        }
        std::vector<double> ratios, sums;
        for (const PressRun& r : runs) {
            const double press = r.ms - r.partMs;
            sums.push_back(r.partMs);
            ratios.push_back(press / (press - r.partMs));
        }
        std::sort(ratios.begin(), ratios.end());
        std::sort(sums.begin(), sums.end());
        std::printf("summary (lines without a target code, debit and credit) %.1f / %.1f / %.1f ms; "
                    "press / press without it %.3f / %.3f / %.3f (min / median / max of three)\n",
                    sums[0], sums[1], sums[2], ratios[0], ratios[1], ratios[2]);
    }

    // The batch export's tally on the back office's own road (UTF-8 rows): the lines through
    // VoucherTallySink into a sink that keeps nothing, against the same without it; three runs
    // each, interleaved.
    {
        struct Nothing : RowsetSink {
            void begin(const std::vector<FieldInfo>&) override {}
            void addRowTexts(const std::vector<const QString*>&) override {}
            void addRowUtf8(const std::vector<std::string_view>&) override {}
            void end() override {}
            void addXml(QByteArray) override {}
        } nothing;
        std::vector<double> bare, tallied, ratios;
        qint64 unmapped = 0;
        for (int i = 0; i < 3; ++i) {
            QString error;
            QElapsedTimer t;
            t.start();
            BackOfficeSession()->callRows(QStringLiteral("Get_Vouchers"), request, nothing, error);
            bare.push_back(msSince(t));
            VoucherTallySink tally(nothing);
            t.restart();
            BackOfficeSession()->callRows(QStringLiteral("Get_Vouchers"), request, tally, error);
            tallied.push_back(msSince(t));
            unmapped = tally.totals().unmapped;
            ratios.push_back(tallied.back() / bare.back());
        }
        std::sort(bare.begin(), bare.end());
        std::sort(tallied.begin(), tallied.end());
        std::sort(ratios.begin(), ratios.end());
        std::printf("batch tally (%lld without a target code): lines %.1f / %.1f / %.1f ms, tallied %.1f / %.1f / %.1f ms; "
                    "ratio %.3f / %.3f / %.3f (min / median / max of three)\n",
                    static_cast<long long>(unmapped), bare[0], bare[1], bare[2], tallied[0], tallied[1], tallied[2],
                    ratios[0], ratios[1], ratios[2]);
    }

    // Stage by stage.
    QElapsedTimer t;
    // The lines alone: the query producing into a sink that keeps nothing.
    double tLinesOnly = 0;
    {
        struct Discard : RowsetSink {
            void begin(const std::vector<FieldInfo>&) override {}
            void addRowTexts(const std::vector<const QString*>&) override {}
            void end() override {}
            void addXml(QByteArray) override {}
        } discard;
        QString error;
        t.start();
        BackOfficeSession()->callRows(QStringLiteral("Get_Vouchers"), request, discard, error);
        tLinesOnly = msSince(t);
    }
    t.start();
    RecordsetPtr built;
    {
        QString error;
        if (BussinessMethod(QStringLiteral("Get_Vouchers"), request, built, error) < 0 || !built) {
            std::fprintf(stderr, "Get_Vouchers failed: %s\n", qPrintable(error));
            return 1;
        }
    }
    const double tRows = msSince(t);
    built.reset();

    t.restart();
    Variant result;
    QString error;
    if (BussinessMethod(QStringLiteral("Get_Vouchers"), request, result, error) < 0) {
        std::fprintf(stderr, "Get_Vouchers failed: %s\n", qPrintable(error));
        return 1;
    }
    const double tBackOffice = msSince(t);
    // The gateway hands the result over as text; the window passes it on as UTF-8.
    t.restart();
    const QByteArray xml = result.toString().toUtf8();
    const double tText = msSince(t);
    result = Variant();

    t.restart();
    RecordsetPtr rs = XmlToRecordSet(xml.constData());
    const double tXml = msSince(t);
    long long expatRows = 0;
    const double tExpat = expatPass(xml, expatRows);
    const int rows = rs ? rs->recordCount() : 0;

    t.restart();
    window.dsHylb->setRecordset(rs);
    const double tBind = msSince(t);
    const double tPaint = paint(window);

    // The same first paint over 1,000 rows.
    std::vector<FieldInfo> fields;
    for (int f = 0; f < rs->fieldCount(); ++f)
        fields.push_back(rs->field(f));
    auto small = std::make_shared<Recordset>(fields);
    for (int r = 0; r < std::min(rows, 1000); ++r) {
        VariantArray values;
        for (int f = 0; f < rs->fieldCount(); ++f)
            values.push_back(rs->valueAt(r, f));
        small->addRow(values);
    }
    window.dsHylb->setRecordset(small);
    const double tPaintSmall = paint(window);
    window.dsHylb->setRecordset(nullptr);
    rs.reset();
    small.reset();

    // The whole press, as the user makes it.
    t.restart();
    window.btn2->click();
    const double tPress = msSince(t);
    const double tFirstPaint = paint(window);
    const double tWhole = tPress + tFirstPaint;
    const double tStages = tRows + tBind + tPaint;

    std::printf("rows %d (expat saw %lld), result XML %.1f MB\n", rows, expatRows, xml.size() / 1e6);
    std::printf("%-14s %10s %12s %8s\n", "stage", "ms", "baseline ms", "ratio");
    std::printf("%-14s %10.1f %12.1f %8.2f  (rows road / the lines into a sink that keeps nothing)\n", "rows road",
                tRows, tLinesOnly, tRows / tLinesOnly);
    std::printf("%-14s %10.1f %12.1f %8.2f  (rows road / text road's back office + XML)\n", "", tRows,
                tBackOffice + tXml, tRows / (tBackOffice + tXml));
    std::printf("%-14s %10.1f %12s %8s\n", "back office", tBackOffice, "-", "-");
    std::printf("%-14s %10.1f %12s %8s\n", "result text", tText, "-", "-");
    std::printf("%-14s %10.1f %12.1f %8.2f  (XmlToRecordSet / bare Expat pass)\n", "XML", tXml, tExpat, tXml / tExpat);
    std::printf("%-14s %10.3f %12s %8s\n", "binding", tBind, "-", "-");
    std::printf("%-14s %10.3f %12.3f %8.2f  (at %d rows / at 1,000 rows)\n", "first paint", tPaint,
                tPaintSmall, tPaint / tPaintSmall, rows);
    std::printf("%-14s %10.1f %12.1f %8.2f  (press %.1f + paint %.1f / rows road + binding + paint)\n", "whole",
                tWhole, tStages, tWhole / tStages, tPress, tFirstPaint);
    window.dsHylb->setRecordset(nullptr);
    ClearBackOfficeSession();
    return 0;
}
