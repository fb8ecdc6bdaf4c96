/*
 * Turns a report's title, headers and rows into calls of the format's hooks, checking order and
 * limits before a value reaches them. begin() keeps the title and headers so that openSheet() can
 * write them again whenever addRow() finds the current worksheet full. state_ guards the order of
 * calls, and row_ is the position shared by the heading rows and the data rows.
 */
#include "platform/spreadsheet/writers/PagedSheetWriter.h"

#include "platform/core/Exception.h"
#include "platform/spreadsheet/writers/SheetNames.h"

namespace kx::spreadsheet {

namespace {
constexpr int MaxStringChars = 32767; // the same in both formats
} // namespace

PagedSheetWriter::PagedSheetWriter(const QString& path, int maxRows, int maxColumns)
    : file_(path), maxRows_(maxRows), maxColumns_(maxColumns)
{
}

void PagedSheetWriter::begin(const QString& sheetName, const QString& title, const std::vector<QString>& headers,
                             const std::vector<ColumnFormat>& columns)
{
    if (state_ != State::New)
        throw Exception(QStringLiteral("SheetWriter::begin called twice"));
    if (columns.size() > static_cast<std::size_t>(maxColumns_))
        file_.fail(QString::fromUtf8("列数超过%1列").arg(maxColumns_));
    sheetName_ = sheetName;
    title_ = title;
    headers_ = headers;
    // Later loops run over these columns, not over the parameter, so columnCount() is valid from
    // here on and prepare() can use it.
    columns_ = reportColumns(title, headers, columns);
    prepare();
    state_ = State::Rows;
    openSheet();
}

void PagedSheetWriter::addRow(const VariantArray& values)
{
    if (state_ != State::Rows)
        throw Exception(QStringLiteral("SheetWriter::addRow outside begin/finish"));
    if (values.size() > columns_.size())
        file_.fail(QString::fromUtf8("数据有%1列，多于表头的%2列").arg(values.size()).arg(columns_.size()));
    // row_ counts title and header rows too: with a limit of 10 and both present, a worksheet
    // takes 8 data rows. Checking before the write means a sheet that is exactly full gets no
    // empty continuation.
    if (row_ >= maxRows_) {
        endSheet(row_);
        openSheet();
    }
    for (int c = 0; c < columnCount(); ++c) {
        const CellValue cell = c < static_cast<int>(values.size()) ? CellValue::of(values[c]) : CellValue();
        if (cell.kind == CellValue::Kind::Text)
            checkText(c, cell.text);
        writeCell(row_, c, cell);
    }
    ++row_;
}

void PagedSheetWriter::finish()
{
    if (state_ != State::Rows)
        throw Exception(QStringLiteral("SheetWriter::finish without begin"));
    // A failed finish is not repeated: the format may have given up its workbook.
    state_ = State::Finished;
    endSheet(row_);
    writeWorkbook();
    // Reached only when both hooks have returned without throwing.
    file_.commit();
}

void PagedSheetWriter::checkText(int column, const QString& text) const
{
    // size() counts UTF-16 units, so a character outside the basic plane counts as two.
    if (text.size() > MaxStringChars)
        file_.fail(QString::fromUtf8("第%1列的文本超过%2个字符").arg(column + 1).arg(MaxStringChars));
}

void PagedSheetWriter::openSheet()
{
    // The first worksheet passes 0, its first continuation 1.
    startSheet(continuationSheetName(sheetName_, sheets_++));
    row_ = 0;
    if (!title_.isEmpty()) {
        checkText(0, title_);
        writeTitle(title_);
        ++row_;
    }
    if (!headers_.empty()) {
        for (int c = 0; c < columnCount(); ++c) {
            // Columns beyond the last header get an empty caption, so writeHeader() is still
            // called for each column.
            const QString caption = c < static_cast<int>(headers_.size()) ? headers_[c] : QString();
            checkText(c, caption);
            writeHeader(row_, c, caption);
        }
        ++row_;
    }
}

} // namespace kx::spreadsheet
