/*
 * Turns a CSV file into a workbook of one sheet: the bytes are read whole, converted to UTF-8 and
 * split into records, whose fields become cells. Exceptions from decoding and from the tokenizer
 * are caught and passed to failReading together with the path.
 */
#include "platform/spreadsheet/readers/CsvReader.h"

#include "platform/core/files/CsvTokenizer.h"
#include "platform/core/base/Exception.h"
#include "platform/core/files/TextEncoding.h"
#include "platform/spreadsheet/CellGrid.h"
#include "platform/spreadsheet/readers/ReadFailure.h"

#include <QFileInfo>

namespace kx::spreadsheet {

namespace {

// The next record; the tokenizer's reason ("第3行：引号没有结束") names the file too.
bool nextRecord(const QString& path, CsvTokenizer& records, QStringList& fields)
{
    try {
        return records.next(fields);
    } catch (const Exception& e) {
        failReading(path, e.message());
    }
}

} // namespace

std::unique_ptr<Workbook> openCsvWorkbook(const QString& path, const ReadOptions& options)
{
    const QByteArray bytes = readWholeFile(path);
    QByteArray utf8;
    try {
        utf8 = utf8OrGb18030(bytes);
    } catch (const Exception& e) {
        failReading(path, e.message());
    }

    auto grid = std::make_unique<CellGrid>(QFileInfo(path).completeBaseName(), options.lastColumn);
    CsvTokenizer records({utf8.constData(), static_cast<std::size_t>(utf8.size())});
    QStringList fields;
    int row = 0;
    while (nextRecord(path, records, fields)) {
        // The row is counted before the test, so a file of exactly MaxSheetRows records is still
        // accepted.
        if (++row > MaxSheetRows)
            failReading(path, QStringLiteral("行数超过工作表上限%1行").arg(MaxSheetRows));
        if (fields.size() > MaxSheetColumns)
            failReading(path, QStringLiteral("第%1行：列数超过工作表上限%2列").arg(records.line()).arg(MaxSheetColumns));
        for (qsizetype c = 0; c < fields.size(); ++c) {
            // Skipped fields keep their place in the count: "a,,b" fills columns 1 and 3, and a
            // record of empty fields still uses up its row.
            if (!fields[c].isEmpty())
                grid->setCell(row, static_cast<int>(c) + 1, std::move(fields[c]));
        }
    }
    grid->finish();
    auto book = std::make_unique<CellGridWorkbook>();
    book->add(std::move(grid));
    return book;
}

} // namespace kx::spreadsheet
