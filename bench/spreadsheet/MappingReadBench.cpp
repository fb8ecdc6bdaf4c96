// Reading a mapping workbook of 100,000 rows by 9 columns: through the automation layer cell
// by cell (as the import reads it) against liborcus's bare load of the same workbook into its
// document model; then the import by stage (reading, request building, "Sunkmdz_Import" on a
// real SQLite back office). Prints times and ratios measured in one run.
#include "backoffice/BackOffice.h"
#include "backoffice/DemoData.h"
#include "kxExportToSun/window/MappingImport.h"
#include "platform/automation/OleServer.h"
#include "platform/core/Exception.h"
#include "tests/spreadsheet/TestWorkbooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace kx;
using namespace kx::testing;

namespace {

constexpr int Rows = 100'000;
constexpr int Columns = 9;

double bestSeconds(int runs, const std::function<void()>& body)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

SheetSpec mappingSheet(const QString& name)
{
    SheetSpec s {name, {}};
    s.cells.reserve(static_cast<std::size_t>(Rows) * Columns);
    for (int r = 1; r <= 5; ++r)
        s.cells.push_back({r, 1, QStringLiteral("标题%1").arg(r)});
    for (int r = 6; r <= Rows; ++r) {
        s.cells.push_back({r, 1, QString::number(100000 + r)});
        for (int c = 2; c <= Columns; ++c)
            s.cells.push_back({r, c, c == 5 ? Variant(double(6000 + r)) : Variant(QStringLiteral("分析%1_%2").arg(c).arg(r % 500))});
    }
    return s;
}

// The import's reading loop: the used range asked afresh before every row, the first cell
// tested, the row's nine texts taken.
std::vector<QStringList> readAsTheImportDoes(const QString& path)
{
    std::vector<QStringList> rows;
    OleVariant excel = CreateOleObject(QStringLiteral("Excel.application"));
    excel.get(QStringLiteral("WorkBooks")).call(QStringLiteral("open"), {path});
    const OleVariant sheet = excel.get(QStringLiteral("WorkBooks"), {1}).get(QStringLiteral("Sheets"), {1});
    auto last = [&] {
        const OleVariant used = sheet.get(QStringLiteral("UsedRange"));
        return used.get(QStringLiteral("Row")).toInt() + used.get(QStringLiteral("Rows")).get(QStringLiteral("Count")).toInt() - 1;
    };
    for (int row = mapping_import::FirstDataRow; row <= last(); ++row) {
        const QString code = sheet.call(QStringLiteral("cells"), {row, 1}).toString();
        if (mapping_import::trimControls(code).isEmpty())
            continue;
        QStringList cells {code};
        for (int c = 2; c <= Columns; ++c)
            cells << sheet.call(QStringLiteral("cells"), {row, c}).toString();
        rows.push_back(std::move(cells));
    }
    excel.call(QStringLiteral("Quit"));
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString inlinePath = dir.filePath(QStringLiteral("mapping-inline.xlsx"));
    const QString sharedPath = dir.filePath(QStringLiteral("mapping-shared.xlsx"));
    const SheetSpec sheet = mappingSheet(QStringLiteral("bench"));
    writeXlsx(inlinePath, {sheet}, true);
    writeXlsx(sharedPath, {sheet}, false);
    std::printf("workbook: %d rows x %d columns (inline %.1f MiB, shared %.1f MiB)\n", Rows, Columns,
                QFileInfo(inlinePath).size() / 1048576.0, QFileInfo(sharedPath).size() / 1048576.0);

    // Cell by cell through automation: open, then every cell of the used range.
    std::size_t cellsRead = 0;
    const double automation = bestSeconds(3, [&] {
        OleVariant excel = CreateOleObject(QStringLiteral("Excel.application"));
        excel.get(QStringLiteral("WorkBooks")).call(QStringLiteral("open"), {inlinePath});
        const OleVariant ws = excel.get(QStringLiteral("WorkBooks"), {1}).get(QStringLiteral("Sheets"), {1});
        cellsRead = 0;
        for (int r = 1; r <= Rows; ++r)
            for (int c = 1; c <= Columns; ++c)
                cellsRead += !ws.call(QStringLiteral("cells"), {r, c}).value().isNull();
        excel.call(QStringLiteral("Quit"));
    });
    std::size_t orcusCells = 0;
    const double orcus = bestSeconds(3, [&] {
        orcus::spreadsheet::range_size_t size;
        size.rows = 1'048'576;
        size.columns = 16'384;
        orcus::spreadsheet::document doc {size};
        orcus::spreadsheet::import_factory factory {doc};
        orcus::orcus_xlsx filter(&factory);
        filter.read_file(QFile::encodeName(sharedPath).toStdString());
        orcusCells = doc.get_sheet_count();
    });
    std::printf("automation, cell by cell (inline strings): %8.1f ms (%zu cells)\n", automation * 1e3, cellsRead);
    std::printf("orcus bare load (shared strings):          %8.1f ms (%zu sheet)\n", orcus * 1e3, orcusCells);
    std::printf("ratio automation / orcus: %.2f (aim <= 1.5)\n\n", automation / orcus);

    // The import by stage.
    std::vector<QStringList> rows;
    const double reading = bestSeconds(1, [&] { rows = readAsTheImportDoes(inlinePath); });
    QString items;
    const double building = bestSeconds(3, [&] {
        items.clear();
        for (const QStringList& r : rows)
            items += mapping_import::mappingItem(r);
    });
    std::printf("import stage: reading          %8.1f ms (%zu rows)\n", reading * 1e3, rows.size());
    std::printf("import stage: request building %8.1f ms (%.1f MiB of request)\n", building * 1e3,
                items.size() * 2 / 1048576.0);

    try {
        backoffice::ConnectionSettings settings;
        settings.sqlitePath = dir.filePath(QStringLiteral("backoffice.db"));
        auto db = backoffice::Database::initialize(settings);
        backoffice::seedDemo(*db, backoffice::DemoOptions {100, 2024, backoffice::Session::desktopUserCode()});
        auto session = backoffice::Session::loginDesktopUser(*db);
        const auto sets = session->dictionary(QStringLiteral("用户账套"));
        if (sets.empty())
            throw Exception(QStringLiteral("no ledger set"));
        QByteArray result;
        QString error;
        const QString request = mapping_import::importRequest(sets.front().code, items);
        int status = 0;
        const double importing = bestSeconds(1, [&] { status = session->call(QStringLiteral("Sunkmdz_Import"), request, result, error); });
        std::printf("import stage: Sunkmdz_Import   %8.1f ms (status %d%s%s)\n", importing * 1e3, status,
                    error.isEmpty() ? "" : ", ", error.toUtf8().constData());
        std::printf("share of the whole import: reading %.0f%%, building %.0f%%, back office %.0f%%\n",
                    100 * reading / (reading + building + importing), 100 * building / (reading + building + importing),
                    100 * importing / (reading + building + importing));
    } catch (const Exception& e) {
        std::printf("import stage: Sunkmdz_Import   skipped (%s)\n", e.message().toUtf8().constData());
    }
    return 0;
}
