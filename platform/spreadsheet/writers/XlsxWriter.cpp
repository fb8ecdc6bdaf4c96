#include "platform/spreadsheet/writers/XlsxWriter.h"

#include "platform/core/Exception.h"
#include "platform/spreadsheet/writers/CellValue.h"
#include "platform/core/FileReplacement.h"
#include "platform/spreadsheet/writers/SheetNames.h"

#include <QFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace kx::spreadsheet {

namespace {
constexpr lxw_row_t MaxRows = 1048576;
constexpr int MaxColumns = 16384;
constexpr int MaxStringChars = 32767;
} // namespace

struct XlsxWriter::Impl {
    explicit Impl(const QString& path) : out(path) {}
    ~Impl()
    {
        // Abandoned: release the workbook without writing it; the temporary file goes with out.
        if (workbook)
            lxw_workbook_free(workbook);
    }

    FileReplacement out;
    QByteArray scratchFolder; // kept alive: libxlsxwriter keeps the pointer
    lxw_workbook* workbook = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* titleFormat = nullptr;
    lxw_format* headerFormat = nullptr;
    lxw_format* dateFormat = nullptr;
    lxw_format* dateTimeFormat = nullptr;
    std::vector<lxw_format*> columnFormat;

    enum class State { New,
                       Rows,
                       Finished } state = State::New;
    QString sheetName;
    QString title;
    std::vector<QString> headers;
    std::vector<ColumnFormat> columns;
    int sheetCount = 0;
    lxw_row_t row = 0; // next row of the current worksheet

    void check(lxw_error error, int column = -1) const
    {
        if (error == LXW_NO_ERROR)
            return;
        QString reason = QString::fromUtf8(lxw_strerror(error));
        if (column >= 0)
            reason = QString::fromUtf8("第%1列：").arg(column + 1) + reason;
        out.fail(reason);
    }
    void writeText(int column, const QString& text, lxw_format* format)
    {
        if (text.size() > MaxStringChars)
            out.fail(QString::fromUtf8("第%1列的文本超过%2个字符").arg(column + 1).arg(MaxStringChars));
        check(worksheet_write_string(sheet, row, static_cast<lxw_col_t>(column), text.toUtf8().constData(), format),
              column);
    }
    void startSheet();
    void writeValue(int column, const Variant& value);
};

void XlsxWriter::Impl::startSheet()
{
    const QByteArray name = continuationSheetName(sheetName, sheetCount++).toUtf8();
    sheet = workbook_add_worksheet(workbook, name.constData());
    if (!sheet)
        out.fail(QString::fromUtf8("无法添加工作表") + QString::fromUtf8(name));
    row = 0;
    const int n = static_cast<int>(columns.size());
    for (int c = 0; c < n; ++c)
        check(worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                   std::clamp(columns[c].widthChars, 0.0, 255.0), nullptr));
    if (!title.isEmpty()) {
        const QByteArray text = title.toUtf8();
        if (n > 1)
            check(worksheet_merge_range(sheet, 0, 0, 0, static_cast<lxw_col_t>(n - 1), text.constData(), titleFormat));
        else
            writeText(0, title, titleFormat);
        ++row;
    }
    if (!headers.empty()) {
        for (int c = 0; c < n; ++c)
            writeText(c, c < static_cast<int>(headers.size()) ? headers[c] : QString(), headerFormat);
        ++row;
    }
}

void XlsxWriter::Impl::writeValue(int column, const Variant& value)
{
    const ColumnFormat::Kind kind = columns[column].kind;
    const auto col = static_cast<lxw_col_t>(column);
    const CellValue cell = CellValue::of(value);
    switch (cell.kind) {
    case CellValue::Kind::Blank:
        break; // nothing: an empty cell
    case CellValue::Kind::Text:
        writeText(column, cell.text, nullptr);
        break;
    case CellValue::Kind::Number:
        if (!std::isfinite(cell.number)) {
            check(worksheet_write_formula(sheet, row, col, "=NA()", nullptr), column);
            break;
        }
        check(worksheet_write_number(sheet, row, col, cell.number,
                                     kind == ColumnFormat::Kind::Number ? columnFormat[column] : nullptr),
              column);
        break;
    case CellValue::Kind::Boolean:
        check(worksheet_write_boolean(sheet, row, col, cell.boolean ? 1 : 0, nullptr), column);
        break;
    case CellValue::Kind::Date:
        // A date at midnight shows as a date even in a date-time column.
        check(worksheet_write_number(sheet, row, col, cell.number, cell.hasTime ? dateTimeFormat : dateFormat),
              column);
        break;
    }
}

XlsxWriter::XlsxWriter(const QString& path) : d(std::make_unique<Impl>(path))
{
    d->scratchFolder = QFile::encodeName(d->out.folder());
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = d->scratchFolder.data();
    const QByteArray temp = QFile::encodeName(d->out.path());
    d->workbook = workbook_new_opt(temp.constData(), &options);
    if (!d->workbook)
        d->out.fail(QString::fromUtf8("无法创建工作簿"));
}

XlsxWriter::~XlsxWriter() = default;

void XlsxWriter::begin(const QString& sheetName, const QString& title, const std::vector<QString>& headers,
                       const std::vector<ColumnFormat>& columns)
{
    if (d->state != Impl::State::New)
        throw Exception(QStringLiteral("XlsxWriter::begin called twice"));
    if (columns.size() > static_cast<std::size_t>(MaxColumns))
        d->out.fail(QString::fromUtf8("列数超过%1列").arg(MaxColumns));
    d->sheetName = sheetName;
    d->title = title;
    d->headers = headers;
    d->columns = reportColumns(title, headers, columns);

    lxw_workbook* wb = d->workbook;
    d->titleFormat = workbook_add_format(wb);
    format_set_bold(d->titleFormat);
    format_set_align(d->titleFormat, LXW_ALIGN_CENTER);
    format_set_align(d->titleFormat, LXW_ALIGN_VERTICAL_CENTER);
    d->headerFormat = workbook_add_format(wb);
    format_set_bold(d->headerFormat);
    format_set_align(d->headerFormat, LXW_ALIGN_CENTER);
    d->dateFormat = workbook_add_format(wb);
    format_set_num_format(d->dateFormat, "yyyy-mm-dd");
    d->dateTimeFormat = workbook_add_format(wb);
    format_set_num_format(d->dateTimeFormat, "yyyy-mm-dd hh:mm:ss");
    std::map<int, lxw_format*> numberFormats;
    for (const ColumnFormat& c : d->columns) {
        lxw_format* format = nullptr;
        switch (c.kind) {
        case ColumnFormat::Kind::Number: {
            if (c.decimals < 0)
                break; // the general format
            const int decimals = std::min(c.decimals, 30);
            auto& f = numberFormats[decimals];
            if (!f) {
                f = workbook_add_format(wb);
                const QByteArray code = decimals == 0
                                            ? QByteArray("0")
                                            : QByteArray("0.") + QByteArray(decimals, '0');
                format_set_num_format(f, code.constData());
            }
            format = f;
            break;
        }
        case ColumnFormat::Kind::Date:
            format = d->dateFormat;
            break;
        case ColumnFormat::Kind::DateTime:
            format = d->dateTimeFormat;
            break;
        default:
            break;
        }
        d->columnFormat.push_back(format);
    }
    d->state = Impl::State::Rows;
    d->startSheet();
}

void XlsxWriter::addRow(const VariantArray& values)
{
    if (d->state != Impl::State::Rows)
        throw Exception(QStringLiteral("XlsxWriter::addRow outside begin/finish"));
    if (values.size() > d->columns.size())
        d->out.fail(QString::fromUtf8("数据有%1列，多于表头的%2列").arg(values.size()).arg(d->columns.size()));
    if (d->row >= MaxRows)
        d->startSheet();
    for (std::size_t c = 0; c < values.size(); ++c)
        d->writeValue(static_cast<int>(c), values[c]);
    ++d->row;
}

void XlsxWriter::finish()
{
    if (d->state != Impl::State::Rows)
        throw Exception(QStringLiteral("XlsxWriter::finish without begin"));
    lxw_workbook* wb = d->workbook;
    d->workbook = nullptr; // workbook_close frees it, whatever its result
    d->state = Impl::State::Finished;
    d->check(workbook_close(wb));
    d->out.commit();
}

} // namespace kx::spreadsheet
