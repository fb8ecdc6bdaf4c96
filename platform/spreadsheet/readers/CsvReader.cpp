#include "platform/spreadsheet/readers/CsvReader.h"

#include "platform/core/Exception.h"
#include "platform/spreadsheet/CellGrid.h"
#include "platform/spreadsheet/TextCodec.h"
#include "platform/spreadsheet/DateSerial.h"
#include "platform/spreadsheet/FormatCode.h"

#include <QFile>
#include <QFileInfo>

#include <orcus/config.hpp>
#include <orcus/orcus_csv.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>
#include <orcus/spreadsheet/sheet.hpp>
#include <orcus/spreadsheet/styles.hpp>

#include <ixion/cell.hpp>
#include <ixion/formula_result.hpp>
#include <ixion/model_context.hpp>
#include <ixion/model_iterator.hpp>

#include <exception>

namespace kx::spreadsheet {

namespace {

namespace ss = orcus::spreadsheet;

// Cells visited per sheet at most; the model hands out every position of the data range,
// so a sheet with one cell far away from the others must not keep us busy for hours.
constexpr std::int64_t MaxVisitedCells = 200'000'000;

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw Exception(QStringLiteral("无法读取文件“%1”：%2").arg(QFileInfo(path).fileName(), reason));
}

QString text(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

bool isDateCell(const ss::document& doc, const ss::sheet& sheet, ss::row_t row, ss::col_t col)
{
    const std::size_t xf = sheet.get_cell_format(row, col);
    const ss::cell_format_t* format = doc.get_styles().get_cell_format(xf);
    if (!format)
        return false;
    const ss::number_format_t* number = doc.get_styles().get_number_format(format->number_format);
    if (!number)
        return false;
    if (!number->format_string.empty())
        return isDateFormat(164, text(number->format_string));
    return isDateFormat(static_cast<std::uint16_t>(number->identifier), QString());
}

Variant numberValue(const ss::document& doc, const ss::sheet& sheet, ss::row_t row, ss::col_t col,
                    double value, const std::optional<double>& originShift)
{
    if (isDateCell(doc, sheet, row, col)) {
        // The model counts days from its origin date; spreadsheet serials from 1899-12-30.
        if (const auto date = fromExcelSerial(value + originShift.value_or(0)))
            return *date;
    }
    return value;
}

// Days between the model's origin date and 1899-12-30, the origin of the serials.
std::optional<double> originShift(const ss::document& doc)
{
    const orcus::date_time_t origin = doc.get_origin_date();
    if (origin.year <= 0)
        return std::nullopt;
    const DateTime o = DateTime::fromCivil(origin.year, origin.month, origin.day);
    return o.toSerial();
}

// Copies the cells of every sheet of a loaded document into CellGrids.
std::unique_ptr<CellGridWorkbook> copyDocument(const QString& path, const ss::document& doc,
                                               const QString& singleSheetName)
{
    auto book = std::make_unique<CellGridWorkbook>();
    const ixion::model_context& model = doc.get_model_context();
    const std::optional<double> shift = originShift(doc);
    for (std::size_t s = 0; s < doc.get_sheet_count(); ++s) {
        const ss::sheet* sheet = doc.get_sheet(static_cast<ss::sheet_t>(s));
        const QString name = singleSheetName.isEmpty() ? text(doc.get_sheet_name(static_cast<ss::sheet_t>(s)))
                                                       : singleSheetName;
        auto grid = std::make_unique<CellGrid>(name);
        const ixion::abs_range_t range = sheet->get_data_range();
        if (range.valid() && range.first.row >= 0 && range.first.column >= 0) {
            const std::int64_t area = std::int64_t(range.last.row - range.first.row + 1) * std::int64_t(range.last.column - range.first.column + 1);
            if (area > MaxVisitedCells)
                fail(path, QStringLiteral("工作表“%1”的数据区域过大").arg(name));
            ixion::abs_rc_range_t rc;
            rc.first.row = range.first.row;
            rc.first.column = range.first.column;
            rc.last.row = range.last.row;
            rc.last.column = range.last.column;
            for (auto it = model.get_model_iterator(static_cast<ixion::sheet_t>(s), ixion::rc_direction_t::horizontal, rc);
                 it.has(); it.next()) {
                const auto& c = it.get();
                const int row = c.row + 1, col = c.col + 1;
                switch (c.type) {
                case ixion::celltype_t::string: {
                    const std::string* str = model.get_string(std::get<ixion::string_id_t>(c.value));
                    grid->setCell(row, col, str ? text(*str) : QString());
                    break;
                }
                case ixion::celltype_t::numeric:
                    grid->setCell(row, col, numberValue(doc, *sheet, c.row, c.col, std::get<double>(c.value), shift));
                    break;
                case ixion::celltype_t::boolean:
                    grid->setCell(row, col, std::get<bool>(c.value));
                    break;
                case ixion::celltype_t::formula: {
                    const ixion::formula_cell* f = std::get<const ixion::formula_cell*>(c.value);
                    Variant value;
                    try {
                        const ixion::formula_result r = f->get_result_cache(ixion::formula_result_wait_policy_t::throw_exception);
                        switch (r.get_type()) {
                        case ixion::formula_result::result_type::value:
                            value = numberValue(doc, *sheet, c.row, c.col, r.get_value(), shift);
                            break;
                        case ixion::formula_result::result_type::string:
                            value = text(r.get_string());
                            break;
                        case ixion::formula_result::result_type::error:
                            value = text(ixion::get_formula_error_name(r.get_error()));
                            break;
                        default:
                            break;
                        }
                    } catch (const std::exception&) {
                        // no cached result: the cell stays empty but counts
                    }
                    grid->setCell(row, col, std::move(value));
                    break;
                }
                default:
                    break;
                }
            }
        }
        grid->finish();
        book->add(std::move(grid));
    }
    return book;
}

ss::range_size_t sheetSize()
{
    ss::range_size_t size;
    size.rows = MaxSheetRows;
    size.columns = MaxSheetColumns;
    return size;
}

} // namespace

std::unique_ptr<Workbook> openCsvWorkbook(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        fail(path, QStringLiteral("文件不存在"));
    if (!file.open(QIODevice::ReadOnly))
        fail(path, file.errorString());
    const QByteArray utf8 = utf8OrGb18030(file.readAll());
    if (file.error() != QFileDevice::NoError)
        fail(path, file.errorString());
    const QString name = QFileInfo(path).completeBaseName();

    ss::document doc {sheetSize()};
    ss::import_factory factory {doc};
    try {
        orcus::orcus_csv filter(&factory);
        orcus::config config(orcus::format_t::csv);
        orcus::config::csv_config csv;
        csv.header_row_size = 0;
        csv.split_to_multiple_sheets = false;
        config.data = csv;
        filter.set_config(config);
        if (!utf8.isEmpty())
            filter.read_stream(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    } catch (const std::exception& e) {
        fail(path, QStringLiteral("文件已损坏（%1）").arg(QString::fromUtf8(e.what())));
    }
    auto book = copyDocument(path, doc, name);
    if (book->sheetCount() == 0)
        book->add(std::make_unique<CellGrid>(name));
    else if (book->sheet(0).firstRow() + book->sheet(0).rowCount() - 1 >= MaxSheetRows)
        fail(path, QStringLiteral("行数超过工作表上限%1行").arg(MaxSheetRows));
    return book;
}

} // namespace kx::spreadsheet
