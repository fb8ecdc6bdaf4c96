#include "platform/spreadsheet/writers/XlsxWriter.h"

#include "platform/core/Exception.h"
#include "platform/core/FileReplacement.h"
#include "platform/spreadsheet/writers/PagedSheetWriter.h"

#include <QFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <map>

namespace kx::spreadsheet {

namespace {
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;

// libxlsxwriter's texts are English. Where it failed on the file, errno has the reason.
QString reasonOf(lxw_error error, int systemError)
{
    switch (error) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        if (systemError != 0)
            return FileReplacement::reasonOf(systemError);
        break;
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return FileReplacement::reasonOf(ENOMEM);
    default:
        break;
    }
    return QString::fromUtf8("工作簿写入失败（错误%1）").arg(static_cast<int>(error));
}

class XlsxWriter final : public PagedSheetWriter {
public:
    explicit XlsxWriter(const QString& path)
        : PagedSheetWriter(path, MaxRows, MaxColumns)
    {
        scratchFolder = QFile::encodeName(file().folder());
        fileName = QFile::encodeName(file().path());
        lxw_workbook_options options {};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = scratchFolder.data();
        workbook = workbook_new_opt(fileName.constData(), &options);
        if (!workbook)
            file().fail(FileReplacement::reasonOf(ENOMEM));
    }
    ~XlsxWriter() override
    {
        // Abandoned: release the workbook without writing it; the temporary file goes with
        // the base's FileReplacement.
        if (workbook)
            lxw_workbook_free(workbook);
    }

private:
    void prepare() override
    {
        lxw_workbook* wb = workbook;
        titleFormat = workbook_add_format(wb);
        format_set_bold(titleFormat);
        format_set_align(titleFormat, LXW_ALIGN_CENTER);
        format_set_align(titleFormat, LXW_ALIGN_VERTICAL_CENTER);
        headerFormat = workbook_add_format(wb);
        format_set_bold(headerFormat);
        format_set_align(headerFormat, LXW_ALIGN_CENTER);
        dateFormat = workbook_add_format(wb);
        format_set_num_format(dateFormat, "yyyy-mm-dd");
        dateTimeFormat = workbook_add_format(wb);
        format_set_num_format(dateTimeFormat, "yyyy-mm-dd hh:mm:ss");
        std::map<int, lxw_format*> numberFormats;
        for (const ColumnFormat& c : columns()) {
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
                format = dateFormat;
                break;
            case ColumnFormat::Kind::DateTime:
                format = dateTimeFormat;
                break;
            default:
                break;
            }
            columnFormat.push_back(format);
            numberColumn.push_back(c.kind == ColumnFormat::Kind::Number);
        }
    }

    void startSheet(const QString& name) override
    {
        const QByteArray utf8 = name.toUtf8();
        sheet = workbook_add_worksheet(workbook, utf8.constData());
        if (!sheet)
            file().fail(QString::fromUtf8("无法添加工作表") + name);
        for (int c = 0; c < columnCount(); ++c)
            check(worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                       std::clamp(columns()[c].widthChars, 0.0, 255.0), nullptr));
    }

    void writeTitle(const QString& title) override
    {
        const QByteArray text = title.toUtf8();
        if (columnCount() > 1)
            check(worksheet_merge_range(sheet, 0, 0, 0, static_cast<lxw_col_t>(columnCount() - 1), text.constData(),
                                        titleFormat));
        else
            check(worksheet_write_string(sheet, 0, 0, text.constData(), titleFormat), 0);
    }

    void writeHeader(int row, int column, const QString& caption) override
    {
        check(worksheet_write_string(sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                     caption.toUtf8().constData(), headerFormat),
              column);
    }

    void writeCell(int row, int column, const CellValue& cell) override
    {
        const auto r = static_cast<lxw_row_t>(row);
        const auto col = static_cast<lxw_col_t>(column);
        switch (cell.kind) {
        case CellValue::Kind::Blank:
            break; // nothing: an empty cell
        case CellValue::Kind::Text:
            check(worksheet_write_string(sheet, r, col, cell.text.toUtf8().constData(), nullptr), column);
            break;
        case CellValue::Kind::Number:
            if (!std::isfinite(cell.number)) {
                check(worksheet_write_formula(sheet, r, col, "=NA()", nullptr), column);
                break;
            }
            check(worksheet_write_number(sheet, r, col, cell.number,
                                         numberColumn[column] ? columnFormat[column] : nullptr),
                  column);
            break;
        case CellValue::Kind::Boolean:
            check(worksheet_write_boolean(sheet, r, col, cell.boolean ? 1 : 0, nullptr), column);
            break;
        case CellValue::Kind::Date:
            // A date at midnight shows as a date even in a date-time column.
            check(worksheet_write_number(sheet, r, col, cell.number, cell.hasTime ? dateTimeFormat : dateFormat),
                  column);
            break;
        }
        checkScratch();
    }

    void endSheet(int) override
    {
        // Rows still in the scratch file's buffer go to disk now, while a failure can be seen.
        if (sheet->optimize_tmpfile && std::fflush(sheet->optimize_tmpfile) != 0)
            file().fail(FileReplacement::reasonOf(errno));
        checkScratch();
    }

    void writeWorkbook() override
    {
        lxw_workbook* wb = workbook;
        workbook = nullptr; // workbook_close frees it, whatever its result
        errno = 0;
        check(workbook_close(wb));
    }

    // libxlsxwriter does not look at its own writes to a worksheet's scratch file: a full disk
    // there would end as a truncated worksheet in a workbook that closes without error.
    void checkScratch() const
    {
        if (sheet->optimize_tmpfile && ::ferror_unlocked(sheet->optimize_tmpfile))
            file().fail(FileReplacement::reasonOf(errno != 0 ? errno : EIO));
    }

    // Raises this file's failure for a libxlsxwriter error, naming the column when there is one.
    void check(lxw_error error, int column = -1) const
    {
        if (error == LXW_NO_ERROR)
            return;
        QString reason = reasonOf(error, errno);
        if (column >= 0)
            reason = QString::fromUtf8("第%1列：").arg(column + 1) + reason;
        file().fail(reason);
    }

    QByteArray scratchFolder; // kept alive: libxlsxwriter keeps the pointer
    QByteArray fileName;
    lxw_workbook* workbook = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* titleFormat = nullptr;
    lxw_format* headerFormat = nullptr;
    lxw_format* dateFormat = nullptr;
    lxw_format* dateTimeFormat = nullptr;
    std::vector<lxw_format*> columnFormat;
    std::vector<bool> numberColumn;
};

} // namespace

std::unique_ptr<SheetWriter> createXlsxWriter(const QString& path) { return std::make_unique<XlsxWriter>(path); }

} // namespace kx::spreadsheet
