// The mapping import against the bare C libraries underneath, in one run. A workbook of five
// worksheets (named after the demo's ledger sets) of N mapping rows each, as .xls (written by
// xlwt) and as .xlsx (libxlsxwriter, shared strings):
//   - reading the import's cells (rows 6 on, columns 1 to 9): our reader bare, and the import's
//     own reading through the automation server into its request text, against FreeXL (.xls)
//     and liborcus (.xlsx) reading the same cells;
//   - the whole `kxhost import` of the file against that bare read plus the same SQLite writes
//     (per worksheet one transaction: the old rows kept as the next version, then deleted, the
//     new ones inserted by one prepared statement);
//   - the import's peak memory against twice the largest worksheet's request text + 64 MiB;
//   - for reference, the import of the same worksheets with one row each: what a run costs
//     whatever the rows (the program's start, the window, the back office's opening).
// With --baseline BIN_DIR another build's kxhost imports the same files in the same run, its
// runs taking turns with ours.
// Each figure is min/median/max of the runs; ratios are of the medians.
//   bench_mapping_read [--baseline BIN_DIR] [ROWS ...]
#include "kxExportToSun/window/MappingImport.h"
#include "platform/automation/OleServer.h"
#include "platform/spreadsheet/Workbook.h"
#include "tests/spreadsheet/TestWorkbooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <freexl.h>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>
#include <ixion/address.hpp>
#include <ixion/cell_access.hpp>
#include <ixion/model_context.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>

// POSIX leaves this declaration to the program; runChild walks the array up to its null entry to
// build the environment of each child.
extern char** environ;

using namespace kx;
using namespace kx::testing;

namespace {

// Upper limit on the ledger set names taken from the demo database. Each name becomes one
// worksheet, so the five worksheets of the files are the first five ledger sets by code.
constexpr int Sheets = 5;
constexpr int Columns = mapping_import::ColumnCount;
// Counted from 1, like the rows of our own reader; the FreeXL and liborcus loops count from 0 and
// therefore start at FirstRow - 1.
constexpr int FirstRow = mapping_import::FirstDataRow;
constexpr int Runs = 3;

struct Stats {
    double min = 0, median = 0, max = 0;
};

// Takes its argument by value because it sorts it. The list must not be empty, since front and
// back are read unconditionally. The median is the element at size / 2: of three times, sorted,
// that is index 1, the middle one; of an even number it is the upper of the two middle ones.
Stats statsOf(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2], times.back()};
}

// Runs the body and times each run with a clock that does not jump when the system time is set.
// Whatever the body builds and destroys inside itself is part of its time, so the readers' opening
// and closing of a workbook count too. Results come out through captured variables, which hold the
// last run's values afterwards.
Stats measure(int runs, const std::function<void()>& body)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return statsOf(std::move(times));
}

void print(const char* what, const Stats& s)
{
    std::printf("  %-46s %9.1f %9.1f %9.1f ms\n", what, s.min * 1e3, s.median * 1e3, s.max * 1e3);
}

// Takes two times in seconds, usually medians, and divides them, so 1.3 means ours took 30 percent
// longer than the floor. The aim is text that is printed and not compared; a dash stands where
// there is no target.
void printRatio(const char* what, double ours, double floor, const char* aim)
{
    std::printf("  ratio %-40s %6.2f  (aim <= %s)\n", what, ours / floor, aim);
}

using RowTexts = std::array<QByteArray, Columns>; // UTF-8, as the back office stores them
// One worksheet's rows; the name must equal a ledger set's name, because bareWrites looks up the
// id by it.
struct SheetRows {
    QString name;
    std::vector<RowTexts> rows;
};

// Differs for every row, so within one worksheet no code occurs twice: row 6 gives 100006.
QString kxCode(int row) { return QString::number(100000 + row); }
// The row is taken modulo 500, so each column has at most 500 different texts however long the
// sheet is: column 2 has the same text in rows 6 and 506. The repetition is what gives the shared
// strings of the .xlsx something to share.
QString analysis(int column, int row) { return QStringLiteral("分析%1_%2").arg(column).arg(row % 500); }

// The rows the import stores, for the bare writes.
std::vector<SheetRows> expectedRows(const QStringList& names, int rows)
{
    // Built from the same kxCode, analysis and column 5 formula as the .xlsx, so that the bare
    // writes store what the import would. In row 6, column 1 is 100006, column 5 is 6006 and
    // column 2 ends in 2_6. A change to the values here has to be made in writeMappingXlsx as
    // well, or the two sides no longer write the same data.
    std::vector<SheetRows> sheets;
    for (const QString& name : names) {
        SheetRows s {name, {}};
        for (int r = FirstRow; r < FirstRow + rows; ++r) {
            RowTexts t;
            t[0] = kxCode(r).toUtf8();
            for (int c = 2; c <= Columns; ++c)
                t[c - 1] = (c == 5 ? QString::number(6000 + r) : analysis(c, r)).toUtf8();
            s.rows.push_back(std::move(t));
        }
        sheets.push_back(std::move(s));
    }
    return sheets;
}

// Puts one heading cell into each row above FirstRow, which the readers skip, then the mapping
// rows. Column 5 is stored as a number, not as text, so reading it takes the numeric path of a
// reader; expectedRows holds the same value as its decimal digits.
void writeMappingXlsx(const QString& path, const QStringList& names, int rows)
{
    std::vector<SheetSpec> sheets;
    for (const QString& name : names) {
        SheetSpec s {name, {}};
        for (int r = 1; r < FirstRow; ++r)
            s.cells.push_back({r, 1, QStringLiteral("标题%1").arg(r)});
        for (int r = FirstRow; r < FirstRow + rows; ++r) {
            s.cells.push_back({r, 1, kxCode(r)});
            for (int c = 2; c <= Columns; ++c)
                s.cells.push_back({r, c, c == 5 ? Variant(double(6000 + r)) : Variant(analysis(c, r))});
        }
        sheets.push_back(std::move(s));
    }
    writeXlsx(path, sheets, false);
}

// The status stays -1 when the program did not exit by itself, for example when a signal ended it.
// The peak stays 0 if its file cannot be read.
struct ChildRun {
    int status = -1;
    double seconds = 0;
    long peakKiB = 0;
};

// Runs a program to its end; its wall time and peak resident memory. The peak is taken by
// GNU time: a process started from this one would count this one's memory as its own until
// it replaces its image.
ChildRun runChild(const QString& program, const QStringList& args, const QString& home)
{
    // The peak goes to a file of its own, because the child's standard output and error are both
    // discarded. Each run overwrites it, so it has to be read before the next child starts.
    const QString peakFile = home + QStringLiteral("/peak.txt");
    std::vector<QByteArray> argBytes {"/usr/bin/time", "-f", "%M", "-o", QFile::encodeName(peakFile), QFile::encodeName(program)};
    for (const QString& a : args)
        argBytes.push_back(a.toUtf8());
    // posix_spawn wants arrays of plain pointers ending in null. These point into argBytes, which
    // therefore has to be complete before the loop and stay unchanged until the spawn is done. The
    // env array below depends on envBytes in the same way.
    std::vector<char*> argv;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envBytes;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        // The inherited values are dropped before the new ones are appended, so that each variable
        // occurs once; with duplicates, which one a program sees would depend on how it searches
        // the list.
        if (!entry.startsWith("XDG_CONFIG_HOME=") && !entry.startsWith("XDG_DATA_HOME="))
            envBytes.push_back(entry);
    }
    // Both directories lie under home, so programs that follow the XDG convention neither read nor
    // change the settings and data of the user running the benchmark.
    envBytes.push_back("XDG_CONFIG_HOME=" + QFile::encodeName(home + QStringLiteral("/config")));
    envBytes.push_back("XDG_DATA_HOME=" + QFile::encodeName(home + QStringLiteral("/data")));
    std::vector<char*> env;
    for (QByteArray& e : envBytes)
        env.push_back(e.data());
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Keeps the output of the programs out of the table of results and spares the timing the cost
    // of a terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) != 0)
        throw std::runtime_error("cannot start " + program.toStdString());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // GNU time exits with the status of the program it ran, so this is the program's own exit
    // code.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile peak(peakFile);
    // For a program that fails, GNU time writes a line about that ahead of the requested figure,
    // so the last line is the one to parse. The figure is in KiB.
    if (peak.open(QIODevice::ReadOnly))
        run.peakKiB = peak.readAll().trimmed().split('\n').last().toLong();
    return run;
}

// FreeXL reading the import's cells of every worksheet; the number of cells with a value.
std::size_t freexlRead(const QString& path)
{
    const void* handle = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK)
        throw std::runtime_error("freexl_open failed");
    unsigned int count = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count);
    std::size_t cells = 0;
    for (unsigned short s = 0; s < count; ++s) {
        freexl_select_active_worksheet(handle, s);
        unsigned int rows = 0;
        unsigned short columns = 0;
        freexl_worksheet_dimensions(handle, &rows, &columns);
        // FreeXL counts rows and columns from 0, so FirstRow - 1 is the first mapping row. Both
        // loops stop at the sheet's dimensions, and the columns also at the import's last one.
        for (unsigned int r = FirstRow - 1; r < rows; ++r)
            for (unsigned short c = 0; c < std::min<unsigned short>(columns, Columns); ++c) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(handle, r, c, &value) == FREEXL_OK && value.type != FREEXL_CELL_NULL)
                    ++cells;
            }
    }
    freexl_close(handle);
    return cells;
}

// liborcus loading the workbook into its document and reading the same cells.
std::size_t orcusRead(const QString& path)
{
    // The document needs its sheet size up front; this is the full grid of an .xlsx worksheet, so
    // no row of the file can fall outside it.
    orcus::spreadsheet::range_size_t size;
    size.rows = 1'048'576;
    size.columns = 16'384;
    orcus::spreadsheet::document doc {size};
    orcus::spreadsheet::import_factory factory {doc};
    orcus::orcus_xlsx filter(&factory);
    filter.read_file(QFile::encodeName(path).toStdString());
    const ixion::model_context& model = doc.get_model_context();
    std::size_t cells = 0;
    for (std::size_t s = 0; s < doc.get_sheet_count(); ++s) {
        const ixion::abs_range_t range = model.get_data_range(static_cast<ixion::sheet_t>(s));
        // The last row of the range is included and, like r, counted from 0.
        for (ixion::row_t r = FirstRow - 1; r <= range.last.row; ++r)
            for (ixion::col_t c = 0; c < Columns; ++c) {
                const ixion::cell_access cell = model.get_cell_access(ixion::abs_address_t(static_cast<ixion::sheet_t>(s), r, c));
                switch (cell.get_type()) {
                case ixion::celltype_t::string:
                    cells += !cell.get_string_value().empty();
                    break;
                case ixion::celltype_t::numeric:
                    // Adds 1 for a number and 0 for NaN, the one value that does not equal itself.
                    cells += cell.get_numeric_value() == cell.get_numeric_value();
                    break;
                default:
                    break;
                }
            }
    }
    return cells;
}

// Our reader as the import opens it (columns 1 to 9, one sheet at a time), every cell asked.
std::size_t ourRead(const QString& path)
{
    spreadsheet::ReadOptions options;
    // These two options match the ReadColumns and ReadSheetsOnDemand that automationRead sets, so
    // the difference between the two timings is the automation layer and the building of the
    // request text, not a different amount of reading.
    options.lastColumn = Columns;
    options.sheetsOnDemand = true;
    const auto book = spreadsheet::openWorkbook(path, options);
    std::size_t cells = 0;
    for (int s = 0; s < book->sheetCount(); ++s) {
        const spreadsheet::Sheet& sheet = book->sheet(s);
        // Rows count from 1 here and the first used row need not be row 1. With firstRow 1 and
        // rowCount 5005 the last row is 5005, which is 5 heading rows and 5000 mapping rows.
        const int last = sheet.firstRow() + sheet.rowCount() - 1;
        for (int r = FirstRow; r <= last; ++r)
            for (int c = 1; c <= Columns; ++c)
                cells += !sheet.cell(r, c).isNull();
    }
    return cells;
}

// The import's reading through automation, by the import's own function: the rows of every
// worksheet into its request text (UTF-8). Returns the largest worksheet's request.
QByteArray automationRead(const QString& path, std::size_t& rowsRead)
{
    // measure calls this several times with the same variable; without the reset the count would
    // add up over the runs.
    rowsRead = 0;
    QByteArray largest;
    OleVariant excel = CreateOleObject(QStringLiteral("Excel.application"));
    // Set before the workbook is opened, so that they are in place when the file is read.
    excel.set(QStringLiteral("ReadColumns"), Columns);
    excel.set(QStringLiteral("ReadSheetsOnDemand"), true);
    excel.get(QStringLiteral("WorkBooks")).call(QStringLiteral("open"), {path});
    const int count = excel.get(QStringLiteral("WorkBooks"), {1}).get(QStringLiteral("Sheets")).get(QStringLiteral("count")).toInt();
    // Workbooks and sheets are numbered from 1 through automation, unlike the sheet index in
    // ourRead.
    for (int s = 1; s <= count; ++s) {
        const OleVariant sheet = excel.get(QStringLiteral("WorkBooks"), {1}).get(QStringLiteral("Sheets"), {s});
        QByteArray request = mapping_import::importRequestHead(QStringLiteral("1")).toUtf8();
        mapping_import::appendMappingItems(sheet, sheet.get(QStringLiteral("Name")).toString(), request);
        request += QByteArrayView(mapping_import::ImportRequestTail.data(), mapping_import::ImportRequestTail.size());
        // Counts the items in the finished text, so the number printed is the rows that really
        // reached a request. It has to come before the text may be moved into largest.
        rowsRead += static_cast<std::size_t>(request.count("<Item "));
        if (request.size() > largest.size())
            largest = std::move(request);
    }
    excel.call(QStringLiteral("Quit"));
    return largest;
}

// Owns one connection and turns SQLite errors into exceptions. Statements from prepare belong to
// the caller, who must finalize them before the object goes away, since sqlite3_close refuses to
// close a connection that still has statements.
class SqliteDatabase {
public:
    explicit SqliteDatabase(const QString& path)
    {
        // Without the create flag a missing database is an error instead of a new empty file, so
        // the back office's demo has to have run first.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the back office");
        // SQLite keeps this setting per connection, so it has to be switched on here for the bare
        // writes to pay for the foreign key checks.
        exec("PRAGMA foreign_keys=ON");
    }
    ~SqliteDatabase() { sqlite3_close(db_); }
    void exec(const char* sql)
    {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
    }
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        return s;
    }
    // For statements run for their effect: the reset makes the statement ready to be bound and run
    // again, but also drops a result row. Code that needs the row calls sqlite3_step itself and
    // resets after reading it.
    void step(sqlite3_stmt* s)
    {
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            throw std::runtime_error(sqlite3_errmsg(db_));
        sqlite3_reset(s);
    }
    QStringList firstLedgerSetNames(int count)
    {
        sqlite3_stmt* q = prepare("SELECT name FROM ledger_sets ORDER BY code");
        QStringList names;
        while (names.size() < count && sqlite3_step(q) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
        sqlite3_finalize(q);
        return names;
    }
    int ledgerSetId(const QString& name)
    {
        sqlite3_stmt* q = prepare("SELECT l_id FROM ledger_sets WHERE name = ?");
        const QByteArray n = name.toUtf8();
        // SQLITE_STATIC makes SQLite use the bytes in place, so n has to outlive the step below.
        // An unknown name gives -1.
        sqlite3_bind_text(q, 1, n.constData(), static_cast<int>(n.size()), SQLITE_STATIC);
        const int id = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int(q, 0) : -1;
        sqlite3_finalize(q);
        return id;
    }

private:
    sqlite3* db_ = nullptr;
};

// The import's writes done by hand: per worksheet, in one transaction, the old rows kept as
// the next version, then deleted, and the new ones inserted.
void bareWrites(const QString& database, const std::vector<SheetRows>& sheets)
{
    // Opened anew in each timed run, so opening the connection and preparing the five statements
    // count as part of the writes.
    SqliteDatabase db(database);
    sqlite3_stmt* next = db.prepare("SELECT COALESCE(MAX(version), 0) + 1 FROM mapping_versions WHERE l_id = ?");
    sqlite3_stmt* header = db.prepare("INSERT INTO mapping_versions (l_id, version, replaced_by, replaced_at, row_count, restored_from)"
                                      " SELECT ?, ?, 'bench', '2024-01-01T00:00:00Z', COUNT(*), NULL FROM mapping WHERE l_id = ?");
    sqlite3_stmt* copy = db.prepare("INSERT INTO mapping_version_rows (l_id, version, kx_code, sun_code, t1, t2, t3, t4, t5, t6, t8)"
                                    " SELECT l_id, ?, kx_code, sun_code, t1, t2, t3, t4, t5, t6, t8 FROM mapping WHERE l_id = ?");
    sqlite3_stmt* clear = db.prepare("DELETE FROM mapping WHERE l_id = ?");
    sqlite3_stmt* insert = db.prepare("INSERT INTO mapping (l_id, kx_code, t1, t2, t3, sun_code, t4, t5, t6, t8) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const SheetRows& sheet : sheets) {
        const int id = db.ledgerSetId(sheet.name);
        // Takes the write lock at once instead of at the first write, so the version number read
        // next cannot be overtaken by another writer.
        db.exec("BEGIN IMMEDIATE");
        sqlite3_bind_int(next, 1, id);
        // A ledger set without versions gets 1, from COALESCE(NULL, 0) + 1; one whose highest
        // version is 3 gets 4. The value is read before the reset, which discards the row.
        const int version = sqlite3_step(next) == SQLITE_ROW ? sqlite3_column_int(next, 0) : 1;
        sqlite3_reset(next);
        sqlite3_bind_int(header, 1, id);
        sqlite3_bind_int(header, 2, version);
        sqlite3_bind_int(header, 3, id);
        db.step(header);
        // The copy has to come before the delete, as it reads the rows that the delete removes.
        sqlite3_bind_int(copy, 1, version);
        sqlite3_bind_int(copy, 2, id);
        db.step(copy);
        sqlite3_bind_int(clear, 1, id);
        db.step(clear);
        for (const RowTexts& row : sheet.rows) {
            // The id is placeholder 1, so column index c goes to placeholder c + 2: index 0 is
            // kx_code at 2 and index 4, the worksheet's column 5, is sun_code at 6. The order of
            // the columns in the INSERT is thus the order in the worksheet. The texts are bound
            // without a copy; they belong to sheets, which outlives the step.
            sqlite3_bind_int(insert, 1, id);
            for (int c = 0; c < Columns; ++c)
                sqlite3_bind_text(insert, c + 2, row[c].constData(), static_cast<int>(row[c].size()), SQLITE_STATIC);
            db.step(insert);
        }
        db.exec("COMMIT");
    }
    for (sqlite3_stmt* statement : {next, header, copy, clear, insert})
        sqlite3_finalize(statement);
}

// The library a file format is measured against, its reading function and the highest ratios aimed
// at for the reader and for the whole import.
struct Yardstick {
    const char* library;
    std::function<std::size_t(const QString&)> read;
    const char* readAim;
    const char* importAim;
};

// Imports of a file by this build and, when given, the baseline's, taking turns.
struct Imports {
    Stats ours, baseline;
    ChildRun lastOurs, lastBaseline;
};

// Taking turns spreads a slow spell of the machine over both builds. All runs import into the same
// database, so each one replaces the mapping that the run before it stored. Exit status and peak
// memory are kept from the last run of each build; without a baseline its figures stay zero.
Imports importRuns(const QString& bin, const QString& baselineBin, const QString& home, const QString& database, const QString& path)
{
    const QStringList args {QStringLiteral("--database"), database, QStringLiteral("import"), path};
    std::vector<double> ours, baseline;
    Imports runs;
    for (int i = 0; i < Runs; ++i) {
        runs.lastOurs = runChild(bin + QStringLiteral("/kxhost"), args, home);
        ours.push_back(runs.lastOurs.seconds);
        if (!baselineBin.isEmpty()) {
            runs.lastBaseline = runChild(baselineBin + QStringLiteral("/kxhost"), args, home);
            baseline.push_back(runs.lastBaseline.seconds);
        }
    }
    runs.ours = statsOf(ours);
    if (!baseline.empty())
        runs.baseline = statsOf(baseline);
    return runs;
}

void compare(const QString& bin, const QString& baselineBin, const QString& home, const QString& database, const QString& path,
             const QString& oneRowPath, const std::vector<SheetRows>& rows, const Yardstick& yardstick)
{
    std::printf("%s (%.1f MiB)\n", QFileInfo(path).fileName().toUtf8().constData(), QFileInfo(path).size() / 1048576.0);
    std::size_t theirCells = 0, ourCells = 0, rowsRead = 0;
    QByteArray request;
    // The one-row imports first, after one that replaces the mapping the last size left, so
    // that each replaces a mapping of one row a worksheet.
    runChild(bin + QStringLiteral("/kxhost"), {QStringLiteral("--database"), database, QStringLiteral("import"), oneRowPath}, home);
    // Passes no baseline, so the startup cost is measured for this build alone.
    const Stats startup = importRuns(bin, QString(), home, database, oneRowPath).ours;
    const Stats theirs = measure(Runs, [&] { theirCells = yardstick.read(path); });
    const Stats bare = measure(Runs, [&] { ourCells = ourRead(path); });
    const Stats automation = measure(Runs, [&] { request = automationRead(path, rowsRead); });
    // The order matters: the first of these runs replaces the one-row mapping and the later ones
    // replace full ones. They leave N rows a worksheet behind, so the imports timed next also have
    // full mappings to keep as a version and delete.
    const Stats writes = measure(Runs, [&] { bareWrites(database, rows); });
    const Imports imports = importRuns(bin, baselineBin, home, database, path);
    const Stats& import = imports.ours;
    if (imports.lastOurs.status != 0)
        std::printf("  kxhost import exited %d\n", imports.lastOurs.status);
    if (!baselineBin.isEmpty() && imports.lastBaseline.status != 0)
        std::printf("  baseline kxhost import exited %d\n", imports.lastBaseline.status);
    std::printf("  %-46s %9s %9s %9s\n", "", "min", "median", "max");
    print((std::string(yardstick.library) + " reading the cells").c_str(), theirs);
    print("our reader, the same cells", bare);
    print("the import's reading through automation", automation);
    print("the same SQLite writes, bare", writes);
    print("kxhost import, the whole run", import);
    if (!baselineBin.isEmpty())
        print("baseline kxhost import, the whole run", imports.baseline);
    print("kxhost import, one row a worksheet", startup);
    // The counts show whether the readers saw the same data: five worksheets of 5000 full rows and
    // 9 columns make 225000 cells and 25000 rows.
    std::printf("  cells with a value: %s %zu, ours %zu; rows the import reads: %zu\n", yardstick.library, theirCells, ourCells, rowsRead);
    printRatio((std::string("our reader / ") + yardstick.library).c_str(), bare.median, theirs.median, yardstick.readAim);
    printRatio((std::string("import's reading / ") + yardstick.library).c_str(), automation.median, theirs.median, "-");
    // The least an import could take with the bare library and bare writes: with 0.4 s for reading
    // and 0.6 s for writing, an import of 1.3 s gives a ratio of 1.30.
    const double floor = theirs.median + writes.median;
    printRatio((std::string("kxhost import / (") + yardstick.library + " + writes)").c_str(), import.median, floor, yardstick.importAim);
    if (!baselineBin.isEmpty())
        printRatio((std::string("baseline import / (") + yardstick.library + " + writes)").c_str(), imports.baseline.median, floor,
                   yardstick.importAim);
    std::printf("  of which one row a worksheet costs %.2f of the floor\n", startup.median / floor);
    const double requestMiB = request.size() / 1048576.0;
    // The bound grows with the largest worksheet, not with the whole file: a largest request of 20
    // MiB allows 2 x 20 + 64 = 104 MiB. The request size comes from automationRead in this
    // process, the peak from the child.
    auto peakLine = [&](const char* who, const ChildRun& run) {
        const double peakMiB = run.peakKiB / 1024.0;
        std::printf("  peak memory of %s %.1f MiB; largest request %.1f MiB (UTF-8), bound 2 x request + 64 = %.1f MiB: %s\n", who,
                    peakMiB, requestMiB, 2 * requestMiB + 64, peakMiB <= 2 * requestMiB + 64 ? "within" : "ABOVE");
    };
    peakLine("kxhost import", imports.lastOurs);
    if (!baselineBin.isEmpty())
        peakLine("the baseline's import", imports.lastBaseline);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString bin = QCoreApplication::applicationDirPath();
    QTemporaryDir dir;
    const QString home = dir.path();
    const QString database = dir.filePath(QStringLiteral("backoffice.db"));
    // Creates the database that everything after it opens, with the ledger sets whose names become
    // the worksheets.
    if (runChild(bin + QStringLiteral("/kxbackoffice"), {QStringLiteral("--database"), database, QStringLiteral("demo")}, home).status != 0) {
        std::fprintf(stderr, "kxbackoffice demo failed\n");
        return 1;
    }
    QStringList names;
    {
        // The inner block closes this connection before any child works on the database.
        SqliteDatabase db(database);
        names = db.firstLedgerSetNames(Sheets);
    }
    const Yardstick freexl {"FreeXL", freexlRead, "2", "1.3"};
    const Yardstick orcus {"liborcus", orcusRead, "-", "1.2"};
    // The last size is for memory: too many rows for .xls, so .xlsx only.
    std::vector<int> sizes;
    QString baselineBin;
    for (int i = 1; i < argc; ++i) {
        // Made absolute because the path is later used to start programs. Arguments other than
        // this pair are taken as row counts and replace the default sizes.
        if (std::strcmp(argv[i], "--baseline") == 0 && i + 1 < argc)
            baselineBin = QFileInfo(QString::fromLocal8Bit(argv[++i])).absoluteFilePath();
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {5'000, 50'000, 200'000};
    // The script is given the target path, the row count and then the worksheet names, so both
    // file formats carry the same names.
    auto writeXls = [&](const QString& xls, int rows) {
        QStringList args {QStringLiteral(KX_BENCH_MAKE_XLS), xls, QString::number(rows)};
        args << names;
        return runChild(QStringLiteral("/usr/bin/python3"), args, home).status == 0;
    };
    const QString oneRowXls = dir.filePath(QStringLiteral("mapping-1.xls"));
    const QString oneRowXlsx = dir.filePath(QStringLiteral("mapping-1.xlsx"));
    if (!writeXls(oneRowXls, 1)) {
        std::fprintf(stderr, "writing the .xls failed\n");
        return 1;
    }
    writeMappingXlsx(oneRowXlsx, names, 1);
    for (const int rows : sizes) {
        std::printf("=== %d worksheets x %d mapping rows x %d columns\n", Sheets, rows, Columns);
        const std::vector<SheetRows> expected = expectedRows(names, rows);
        // The format ends at row 65536 and the last row used is FirstRow + rows - 1. 50000 rows
        // fit, while 200000 skip the .xls part and go on with the .xlsx.
        if (FirstRow + rows <= 65'536) {
            const QString xls = dir.filePath(QStringLiteral("mapping-%1.xls").arg(rows));
            if (!writeXls(xls, rows)) {
                std::fprintf(stderr, "writing the .xls failed\n");
                return 1;
            }
            compare(bin, baselineBin, home, database, xls, oneRowXls, expected, freexl);
        }
        const QString xlsx = dir.filePath(QStringLiteral("mapping-%1.xlsx").arg(rows));
        writeMappingXlsx(xlsx, names, rows);
        compare(bin, baselineBin, home, database, xlsx, oneRowXlsx, expected, orcus);
    }
    return 0;
}
