// Export speed and memory against bare libxlsxwriter writing the same cells, and the .xls writer
// against the one of another build (an earlier commit's) writing the same rows.
//
//   bench_report [rows] [--baseline OTHER_BIN_DIR]        (default 1,000,000 rows)
//   bench_report --xls [rows] [--baseline OTHER_BIN_DIR]  only the .xls comparison
//   bench_report --write-xls OUT ROWS [--unique-texts]    one .xls, its seconds printed
//
// Each case runs three times, each time in a child process of its own, so that its peak memory
// is its own. Printed: min/median/max of the time, the highest peak resident memory, and the
// ratio of the median time to bare libxlsxwriter's (or the baseline's) in the same run. The
// baseline's bench_report writes its .xls with --write-xls, in turns with this build's.
#include "backoffice/vouchers/VoucherQuery.h"
#include "kxExportToSun/window/VoucherColumns.h"
#include "libraries/kxReport/ReportToExcel.h"
#include "platform/core/recordset/Recordset.h"
#include "platform/data/TADODataSet.h"
#include "platform/data/TDataSource.h"
#include "platform/grid/TDBGridEh.h"
#include "platform/spreadsheet/writers/SheetWriter.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kx;
using spreadsheet::ColumnFormat;

namespace {

// Row r of any case takes pool row r % PoolRows, so row 1,234 repeats row 234. The pool therefore
// bounds the number of distinct texts at any row count, unless a case asks for unique
// descriptions.
constexpr int PoolRows = 1000;

// The voucher grid's columns: field, title, width in pixels, kind, decimals; the window's
// columns over the back office's fields.
struct ColumnSpec {
    QString field;
    std::string title; // UTF-8
    // The sheet writers get this divided by 7.0 as a width in characters, so 82 pixels become
    // about 11.7. The grid takes the pixels unchanged.
    int width;
    ColumnFormat::Kind kind;
    // Also the index into numberFormats in bareXlsx, which has seven slots with only 0, 2 and 6
    // filled. A Number column with another value needs a format added there, and one above 6 needs
    // a larger array.
    int decimals;
};

std::vector<ColumnSpec> voucherColumns()
{
    const std::vector<FieldInfo> fields = backoffice::voucherLineFields();
    std::vector<ColumnSpec> specs;
    for (std::size_t c = 0; c < fields.size() && c < std::size(VoucherColumns); ++c) {
        const VoucherColumn& column = VoucherColumns[c];
        const FieldInfo& field = fields[c];
        ColumnSpec s {field.name, column.title ? column.title : column.field, column.width, ColumnFormat::Kind::Text, 0};
        if (field.type == FieldType::Numeric) {
            s.kind = ColumnFormat::Kind::Number;
            s.decimals = field.numericScale;
        } else if (field.type == FieldType::Date) {
            s.kind = ColumnFormat::Kind::Date;
        }
        specs.push_back(std::move(s));
    }
    return specs;
}

const std::vector<ColumnSpec> Specs = voucherColumns();
const int Columns = static_cast<int>(Specs.size());

// A pool of rows, cycled, so that making the values costs next to nothing in every case.
struct Pool {
    // The three vectors hold the same rows under the same index. The variants feed the sheet
    // writers and the recordset, while the texts and numbers are converted beforehand for
    // bareXlsx, so that libxlsxwriter's time holds no conversion of values.
    std::vector<VariantArray> variants;
    std::vector<std::vector<std::string>> texts; // UTF-8 of the text cells, "" for Null
    std::vector<std::vector<double>> numbers; // numbers and date serials
};

Pool makePool()
{
    Pool p;
    for (int i = 0; i < PoolRows; ++i) {
        const DateTime date(QDate(2024, 1, 1).addDays(i % 366));
        VariantArray v = {QStringLiteral("%1").arg(100100 + i % 300, 6, 10, QLatin1Char('0')),
                          QString::fromUtf8("银行存款——工商银行%1").arg(i % 300),
                          QString::number(2024001 + i % 12),
                          Decimal(1234567 + i * 37, 2),
                          i % 2 ? Variant("D") : Variant("C"),
                          Decimal(1000 + i, 2),
                          "CNY",
                          Decimal(7123456 + i, 6),
                          date,
                          QString::fromUtf8("记账"),
                          QString::fromUtf8("张三"),
                          QString::fromUtf8("收到货款 第%1号凭证").arg(i),
                          "001"};
        for (int t = 1; t <= 8; ++t)
            v.push_back(QStringLiteral("A%1%2").arg(t).arg(i % 50));
        v.push_back(Variant());
        std::vector<std::string> texts(Columns);
        std::vector<double> numbers(Columns);
        for (int c = 0; c < Columns; ++c) {
            if (v[c].isString())
                texts[c] = v[c].toString().toStdString();
            else if (v[c].type() == Variant::Type::DateTime)
                numbers[c] = v[c].toDateTime().toSerial();
            else if (!v[c].isNull())
                numbers[c] = v[c].toDouble();
        }
        p.variants.push_back(std::move(v));
        p.texts.push_back(std::move(texts));
        p.numbers.push_back(std::move(numbers));
    }
    return p;
}

// Bare libxlsxwriter, constant-memory mode, the same cells and formats.
void bareXlsx(const Pool& pool, const std::string& path, long rows)
{
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    format_set_align(bold, LXW_ALIGN_CENTER);
    lxw_format* numberFormats[7] = {};
    for (int d : {0, 2, 6}) {
        numberFormats[d] = workbook_add_format(wb);
        format_set_num_format(numberFormats[d], d == 0 ? "0" : d == 2 ? "0.00"
                                                                      : "0.000000");
    }
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    for (int c = 0; c < Columns; ++c)
        worksheet_set_column(ws, c, c, Specs[c].width / 7.0, nullptr);
    worksheet_merge_range(ws, 0, 0, 0, Columns - 1, "凭证数据导出", bold);
    for (int c = 0; c < Columns; ++c)
        worksheet_write_string(ws, 1, c, Specs[c].title.c_str(), bold);
    for (long r = 0; r < rows; ++r) {
        const auto& texts = pool.texts[r % PoolRows];
        const auto& numbers = pool.numbers[r % PoolRows];
        const VariantArray& v = pool.variants[r % PoolRows];
        for (int c = 0; c < Columns; ++c) {
            if (v[c].isNull())
                continue;
            switch (Specs[c].kind) {
            case ColumnFormat::Kind::Number:
                worksheet_write_number(ws, r + 2, c, numbers[c], numberFormats[Specs[c].decimals]);
                break;
            case ColumnFormat::Kind::Date:
                worksheet_write_number(ws, r + 2, c, numbers[c], date);
                break;
            default:
                worksheet_write_string(ws, r + 2, c, texts[c].c_str(), nullptr);
            }
        }
    }
    workbook_close(wb);
}

// uniqueTexts: every row's description (column 11) differs, as vouchers' descriptions may.
void writeRows(spreadsheet::SheetWriter& writer, const Pool& pool, long rows, bool uniqueTexts = false)
{
    std::vector<QString> headers;
    std::vector<ColumnFormat> formats;
    for (const ColumnSpec& s : Specs) {
        headers.push_back(QString::fromStdString(s.title));
        formats.push_back({s.kind, s.decimals, s.width / 7.0});
    }
    writer.begin(QStringLiteral("Sheet1"), QString::fromUtf8("凭证数据导出"), headers, formats);
    VariantArray row;
    for (long r = 0; r < rows; ++r) {
        if (!uniqueTexts) {
            writer.addRow(pool.variants[r % PoolRows]);
            continue;
        }
        row = pool.variants[r % PoolRows];
        row[11] = QString::fromUtf8("收到货款 第%1号凭证").arg(r);
        writer.addRow(row);
    }
    writer.finish();
}

// The path is the only thing passed that tells .xls from .xlsx. The writer is a temporary that
// lives to the end of the statement, so its destruction falls within the measured time too.
void sheetWriter(const Pool& pool, const std::string& path, long rows, bool uniqueTexts = false)
{
    writeRows(*spreadsheet::createSheetWriter(QString::fromStdString(path)), pool, rows, uniqueTexts);
}

RecordsetPtr recordset(const Pool& pool, long rows)
{
    auto rs = std::make_shared<Recordset>(backoffice::voucherLineFields());
    for (long r = 0; r < rows; ++r)
        rs->addRow(pool.variants[r % PoolRows]);
    return rs;
}

// Through the report library as the export window calls it: a grid over an ADO dataset.
// Returns the seconds of the export alone (the recordset is built first).
double reportToExcel(const Pool& pool, const std::string& path, long rows)
{
    int argc = 1;
    char arg0[] = "bench_report";
    char* argv[] = {arg0, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/libkxReport.so"));
    auto report = reinterpret_cast<ReportToExcelFunc>(library.resolve("ReportToExcel"));
    if (!report) {
        std::fprintf(stderr, "%s\n", qPrintable(library.errorString()));
        std::exit(2);
    }
    QWidget view;
    auto* grid = new TDBGridEh(&view);
    TADODataSet dataSet;
    dataSet.setRecordset(recordset(pool, rows));
    TDataSource source;
    source.setDataSet(&dataSet);
    grid->setDataSource(&source);
    for (const ColumnSpec& s : Specs) {
        TColumnEh* c = grid->columns()->add();
        c->setFieldName(s.field);
        c->title().setCaption(QString::fromStdString(s.title));
        c->setWidth(s.width);
    }
    QObject action;
    action.setProperty("ReportTitle", QString::fromUtf8("凭证数据导出"));
    action.setProperty("ShowTitle", true);
    QString error;
    const auto start = std::chrono::steady_clock::now();
    if (!report(&action, &view, path.c_str(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        std::exit(2);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Result {
    // A negative value marks a failed run. measureOnce sets it and summary passes it on.
    double seconds = 0; // the median
    double peakMiB = 0;
    double minSeconds = 0;
    double maxSeconds = 0;
};

// Runs one case in a child process: its time and its peak memory. The child hands its seconds
// back through a pipe.
Result measureChild(const std::function<void(int fd)>& child)
{
    int pipeFd[2];
    if (::pipe(pipeFd) != 0)
        std::exit(2);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFd[0]);
        child(pipeFd[1]);
        ::_exit(3);
    }
    ::close(pipeFd[1]);
    Result r;
    char text[64] = {};
    std::size_t got = 0;
    for (ssize_t n; got < sizeof text - 1 && (n = ::read(pipeFd[0], text + got, sizeof text - 1 - got)) > 0;)
        got += static_cast<std::size_t>(n);
    ::close(pipeFd[0]);
    char* end = nullptr;
    r.seconds = std::strtod(text, &end);
    if (end == text)
        r.seconds = -1;
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        r.seconds = -1;
    r.peakMiB = usage.ru_maxrss / 1024.0;
    return r;
}

Result measureOnce(const std::function<double()>& work)
{
    return measureChild([&](int fd) {
        const std::string seconds = std::to_string(work());
        if (::write(fd, seconds.data(), seconds.size()) != static_cast<ssize_t>(seconds.size()))
            ::_exit(3);
        ::_exit(0);
    });
}

// A program run whose standard output is its seconds, e.g. a bench_report of another build.
std::function<Result()> command(std::vector<std::string> argv)
{
    return [argv] {
        return measureChild([&](int fd) {
            ::dup2(fd, STDOUT_FILENO);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            std::fprintf(stderr, "cannot run %s\n", args[0]);
            ::_exit(4);
        });
    };
}

// Min, median and max of the runs' times, the highest peak.
Result summary(std::vector<Result> runs)
{
    // One failed run fails the whole case: it is returned as it stands, with its negative time,
    // rather than taking a median of what is left. The vector must not be empty.
    for (const Result& run : runs)
        if (run.seconds < 0)
            return run;
    std::sort(runs.begin(), runs.end(), [](const Result& a, const Result& b) { return a.seconds < b.seconds; });
    // After the sort, index 3 / 2 = 1 is the middle one of three runs. The peak starts from that
    // run and is then raised to the highest of all.
    Result r = runs[runs.size() / 2];
    r.minSeconds = runs.front().seconds;
    r.maxSeconds = runs.back().seconds;
    for (const Result& run : runs)
        r.peakMiB = std::max(r.peakMiB, run.peakMiB);
    return r;
}

// Three runs.
Result measure(const std::function<Result()>& once)
{
    std::vector<Result> runs;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(once());
        if (runs.back().seconds < 0)
            break;
    }
    return summary(runs);
}

Result measure(const std::function<double()>& work)
{
    return measure(std::function<Result()>([&] { return measureOnce(work); }));
}

// Three runs of each of two cases, taken in turn, so that a change in the machine's load
// between them weighs on both alike.
std::pair<Result, Result> measureInTurn(const std::function<Result()>& first, const std::function<Result()>& second)
{
    std::vector<Result> a, b;
    for (int i = 0; i < 3; ++i) {
        a.push_back(first());
        b.push_back(second());
    }
    return {summary(a), summary(b)};
}

template<typename F>
std::function<double()> timed(F f)
{
    // Holds its own copy of f, but the lambdas passed in capture pool and folder by reference.
    // That works because each is run before the statement that made it ends.
    return [f] {
        const auto start = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
}

void print(const char* name, long rows, const Result& r, const Result& base)
{
    // The three times are minimum, median and maximum, and the ratio uses the medians. A case
    // passed as its own base shows 1.00, and a base that failed gives 0.00 instead of a division
    // by its negative mark.
    std::printf("%-34s %9ld rows  %7.2f / %7.2f / %7.2f s  %8.1f MiB peak   time ratio %.2f\n", name, rows,
                r.minSeconds, r.seconds, r.maxSeconds, r.peakMiB, base.seconds > 0 ? r.seconds / base.seconds : 0.0);
}

} // namespace

// The .xls writer of this build, in a program run of its own as the baseline's is.
std::function<Result()> writeXls(const std::string& bin, const std::string& path, long rows, bool uniqueTexts)
{
    std::vector<std::string> argv = {bin + "/bench_report", "--write-xls", path, std::to_string(rows)};
    if (uniqueTexts)
        argv.push_back("--unique-texts");
    return command(argv);
}

// The .xls writer against the baseline's, if one is given, on the same rows: time and peak
// memory, then the peak memory of a quarter of the rows for flatness. Once with the pool's
// descriptions and once with one of its own on every row.
void compareXls(const std::string& folder, long rows, const std::string& baseline)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    for (const bool unique : {false, true}) {
        const char* name = unique ? "SheetWriter .xls, unique texts" : "SheetWriter .xls";
        const std::string tag = unique ? "-u" : "";
        Result now, before;
        if (baseline.empty())
            now = measure(writeXls(self, folder + "/writer" + tag + ".xls", rows, unique));
        else
            std::tie(before, now) = measureInTurn(writeXls(baseline, folder + "/baseline" + tag + ".xls", rows, unique),
                                                  writeXls(self, folder + "/writer" + tag + ".xls", rows, unique));
        const Result quarter = measure(writeXls(self, folder + "/writer4" + tag + ".xls", rows / 4, unique));
        const Result& base = baseline.empty() ? now : before;
        if (!baseline.empty())
            print(unique ? "baseline .xls, unique texts" : "baseline .xls", rows, before, base);
        print(name, rows, now, base);
        print(name, rows / 4, quarter, base);
        std::printf("peak memory of %s, %ld vs %ld rows: %.1f vs %.1f MiB (ratio %.2f)", name, rows / 4, rows,
                    quarter.peakMiB, now.peakMiB, now.peakMiB / quarter.peakMiB);
        if (!baseline.empty())
            std::printf("; baseline %.1f MiB", before.peakMiB);
        std::printf("\n");
    }
}

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 3 && args[0] == "--write-xls") {
        const bool unique = args.size() > 3 && args[3] == "--unique-texts";
        const Pool pool = makePool();
        const double seconds = timed([&] { sheetWriter(pool, args[1], std::atol(args[2].c_str()), unique); })();
        std::printf("%f\n", seconds);
        return 0;
    }
    std::string baseline;
    for (auto a = args.begin(); a != args.end(); ++a)
        if (*a == "--baseline" && a + 1 != args.end()) {
            baseline = *(a + 1);
            args.erase(a, a + 2);
            break;
        }
    const bool xlsOnly = !args.empty() && args[0] == "--xls";
    const std::size_t rowsArg = xlsOnly ? 1 : 0;
    const long rows = args.size() > rowsArg ? std::atol(args[rowsArg].c_str()) : 1000000;
    const long quarter = rows / 4;
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    std::printf("%d columns; min / median / max of three runs, each in a process of its own\n", Columns);
    if (xlsOnly) {
        compareXls(folder, rows, baseline);
        return 0;
    }
    const Pool pool = makePool();

    const Result bare = measure(timed([&] { bareXlsx(pool, folder + "/bare.xlsx", rows); }));
    print("libxlsxwriter (bare)", rows, bare, bare);
    const Result writer = measure(timed([&] { sheetWriter(pool, folder + "/writer.xlsx", rows); }));
    print("SheetWriter .xlsx", rows, writer, bare);
    const Result report = measure([&] { return reportToExcel(pool, folder + "/report.xlsx", rows); });
    print("ReportToExcel .xlsx (export only)", rows, report, bare);
    // The dataset alone, for the memory the export itself adds to it.
    const Result dataOnly = measure(timed([&] { (void)recordset(pool, rows)->recordCount(); }));
    std::printf("%-34s %9ld rows %8.1f MiB peak (the ADO dataset the grid shows)\n", "recordset without export", rows,
                dataOnly.peakMiB);
    const auto mib = [&](const char* name) { return QFileInfo(QString::fromStdString(folder + name)).size() / 1048576.0; };
    std::printf("file size, %ld rows: libxlsxwriter %.1f MiB, SheetWriter %.1f MiB (ratio %.2f)\n", rows,
                mib("/bare.xlsx"), mib("/writer.xlsx"), mib("/writer.xlsx") / mib("/bare.xlsx"));

    const Result bareQuarter = measure(timed([&] { bareXlsx(pool, folder + "/bare4.xlsx", quarter); }));
    const Result writerQuarter = measure(timed([&] { sheetWriter(pool, folder + "/writer4.xlsx", quarter); }));
    print("libxlsxwriter (bare)", quarter, bareQuarter, bareQuarter);
    print("SheetWriter .xlsx", quarter, writerQuarter, bareQuarter);
    std::printf("peak memory of SheetWriter .xlsx, %ld vs %ld rows: %.1f vs %.1f MiB (ratio %.2f)\n", quarter, rows,
                writerQuarter.peakMiB, writer.peakMiB, writer.peakMiB / writerQuarter.peakMiB);

    const long xlsRows = 65536 - 2;
    const Result bareXls = measure(timed([&] { bareXlsx(pool, folder + "/bare-ref.xlsx", xlsRows); }));
    const Result xls = measure(timed([&] { sheetWriter(pool, folder + "/writer.xls", xlsRows); }));
    print("libxlsxwriter (bare, reference)", xlsRows, bareXls, bareXls);
    print("SheetWriter .xls", xlsRows, xls, bareXls);
    const Result xlsQuarter = measure(timed([&] { sheetWriter(pool, folder + "/writer4.xls", rows / 4); }));
    const Result xlsFull = measure(timed([&] { sheetWriter(pool, folder + "/writer-full.xls", rows); }));
    print("SheetWriter .xls (several sheets)", rows / 4, xlsQuarter, bareQuarter);
    print("SheetWriter .xls (several sheets)", rows, xlsFull, bare);
    compareXls(folder, rows, baseline);
    return 0;
}
