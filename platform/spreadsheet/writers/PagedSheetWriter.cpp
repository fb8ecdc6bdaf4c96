#include "platform/spreadsheet/writers/PagedSheetWriter.h"

#include "platform/core/Exception.h"
#include "platform/spreadsheet/writers/SheetNames.h"
#include "platform/spreadsheet/writers/ValueWidth.h"

#include <algorithm>

namespace kx::spreadsheet {

namespace {
constexpr int MaxStringChars = 32767; // the same in both formats
// Room a spreadsheet program leaves around a cell's text, in characters.
constexpr double CellPaddingChars = 1.0;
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
    columns_ = reportColumns(title, headers, columns);
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        widths_.push_back(columns_[c].widthChars);
        if (widensToValues(columns_[c]))
            widening_.push_back(static_cast<int>(c));
    }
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
    widenTo(values);
    ++row_;
}

void PagedSheetWriter::widenTo(const VariantArray& values)
{
    for (const int c : widening_) {
        if (c >= static_cast<int>(values.size()))
            break;
        const int length = formattedLength(columns_[c], values[c]);
        if (length > 0)
            widths_[c] = std::max(widths_[c], length + CellPaddingChars);
    }
}

void PagedSheetWriter::finish()
{
    if (state_ != State::Rows)
        throw Exception(QStringLiteral("SheetWriter::finish without begin"));
    // A failed finish is not repeated: the format may have given up its workbook.
    state_ = State::Finished;
    endSheet(row_);
    writeWorkbook();
    file_.commit();
}

void PagedSheetWriter::checkText(int column, const QString& text) const
{
    if (text.size() > MaxStringChars)
        file_.fail(QString::fromUtf8("第%1列的文本超过%2个字符").arg(column + 1).arg(MaxStringChars));
}

void PagedSheetWriter::openSheet()
{
    startSheet(continuationSheetName(sheetName_, sheets_++));
    row_ = 0;
    if (!title_.isEmpty()) {
        checkText(0, title_);
        writeTitle(title_);
        ++row_;
    }
    if (!headers_.empty()) {
        for (int c = 0; c < columnCount(); ++c) {
            const QString caption = c < static_cast<int>(headers_.size()) ? headers_[c] : QString();
            checkText(c, caption);
            writeHeader(row_, c, caption);
        }
        ++row_;
    }
}

} // namespace kx::spreadsheet
