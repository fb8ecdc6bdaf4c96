/*
 * Spreads rows over worksheets while several threads render them. The caller's thread gathers or
 * announces rows and fixes their places through rowsGiven_; jobs in work_ get the cells, cut them
 * at worksheet borders and render the pieces, and writeBlock() writes these in order on the
 * consumer's thread. That thread has sheets_, row_ and widths_ to itself from the end of begin()
 * until finish() has joined it. columns_ and headerRows_ are set before the threads start and only
 * read afterwards, so no lock guards them.
 */
#include "platform/spreadsheet/writers/PagedSheetWriter.h"

#include "platform/core/Exception.h"
#include "platform/spreadsheet/writers/OrderedWork.h"
#include "platform/spreadsheet/writers/SheetNames.h"

#include <algorithm>

namespace kx::spreadsheet {

namespace {
// Rows that addRow() gathers before they go to the threads.
constexpr int BlockRows = 512;
// Blocks between their handing over and their writing: enough to keep the threads busy,
// few enough that memory stays flat.
constexpr int MostWorkers = 4;
} // namespace

// A block's rows rendered, in pieces of one worksheet each, with the widths its values need.
struct PagedSheetWriter::Block : OrderedWork::Result {
    struct Piece {
        int sheet = 0; // 0-based
        int rows = 0;
        std::unique_ptr<Rendered> rendered;
    };
    std::vector<Piece> pieces;
    std::vector<double> widths;
};

PagedSheetWriter::PagedSheetWriter(const QString& path, int maxRows, int maxColumns)
    : file_(path), maxRows_(maxRows), maxColumns_(maxColumns)
{
}

PagedSheetWriter::~PagedSheetWriter() { abandon(); }

void PagedSheetWriter::abandon() { work_.reset(); }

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
    for (const ColumnFormat& c : columns_)
        widths_.push_back(c.widthChars);
    headerRows_ = (title_.isEmpty() ? 0 : 1) + (headers_.empty() ? 0 : 1);
    prepare();
    state_ = State::Rows;
    // Opened on the caller's thread before the consumer exists, so a workbook without rows still
    // gets one worksheet with its title and headers.
    openSheet();
    // One block in flight for each worker and one more: 8 cores give 4 workers and 5 blocks, after
    // which submit() holds the caller back.
    const int workers = OrderedWork::workersFor(MostWorkers);
    work_ = std::make_unique<OrderedWork>(workers, workers + 1, [this](OrderedWork::Result& r) {
        writeBlock(static_cast<Block&>(r));
    });
}

void PagedSheetWriter::addRow(const VariantArray& values)
{
    if (state_ != State::Rows)
        throw Exception(QStringLiteral("SheetWriter::addRow outside begin/finish"));
    if (values.size() > columns_.size())
        file_.fail(QString::fromUtf8("数据有%1列，多于表头的%2列").arg(values.size()).arg(columns_.size()));
    if (!filling_)
        filling_ = std::make_unique<CellBlock>(columns_);
    try {
        for (const Variant& v : values)
            filling_->add(v);
        filling_->endRow();
    } catch (const CellBlock::Refused& e) {
        file_.fail(e.message());
    }
    if (filling_->rows() == BlockRows)
        submit(std::move(filling_));
}

void PagedSheetWriter::addRows(int rows, const RowsFill& fill)
{
    if (state_ != State::Rows)
        throw Exception(QStringLiteral("SheetWriter::addRows outside begin/finish"));
    // Rows gathered by addRow() came earlier and must get their numbers first.
    if (filling_)
        submit(std::move(filling_));
    // fill is copied and runs later on a worker thread, so whatever it refers to must live until
    // then. What it throws reaches the caller from a later hand-over or from finish().
    hand(rows, [this, fill, rows] {
        auto cells = std::make_shared<CellBlock>(columns_);
        try {
            fill(*cells);
        } catch (const CellBlock::Refused& e) {
            file_.fail(e.message());
        }
        // hand() has already counted the announced rows and places later blocks after them, so a
        // different number would leave a gap or an overlap.
        if (cells->rows() != rows)
            throw Exception(QStringLiteral("SheetWriter::addRows: %1 rows announced, %2 given").arg(rows).arg(cells->rows()));
        return std::shared_ptr<const CellBlock>(std::move(cells));
    });
}

void PagedSheetWriter::submit(std::shared_ptr<const CellBlock> cells)
{
    const int rows = cells->rows();
    hand(rows, [cells] { return cells; });
}

void PagedSheetWriter::hand(int rows, std::function<std::shared_ptr<const CellBlock>()> cellsOf)
{
    if (rows <= 0)
        return;
    const std::int64_t firstRow = rowsGiven_;
    rowsGiven_ += rows;
    const int perSheet = maxRows_ - headerRows_;
    work_->submit([this, rows, cellsOf = std::move(cellsOf), firstRow, perSheet]() -> std::unique_ptr<OrderedWork::Result> {
        const std::shared_ptr<const CellBlock> cells = cellsOf();
        auto block = std::make_unique<Block>();
        block->widths = cells->widths();
        // Cuts the block at worksheet borders. With maxRows_ 1000 and two header rows, perSheet is
        // 998: of 512 rows from firstRow 512, the first piece has 486 rows from sheet row 514, the
        // second 26 rows on the next worksheet from sheet row 2.
        for (int done = 0; done < rows;) {
            const std::int64_t row = firstRow + done;
            const int inSheet = static_cast<int>(row % perSheet);
            const int count = std::min(rows - done, perSheet - inSheet);
            block->pieces.push_back({static_cast<int>(row / perSheet), count,
                                     render(cells, done, count, headerRows_ + inSheet)});
            done += count;
        }
        return block;
    });
}

void PagedSheetWriter::writeBlock(Block& block)
{
    for (Block::Piece& piece : block.pieces) {
        // sheets_ - 1 is the worksheet now open. Blocks arrive in row order, so piece.sheet never
        // lies behind it, and openSheet() sets row_ back to just below the headers.
        while (sheets_ - 1 < piece.sheet) {
            endSheet(row_);
            openSheet();
        }
        write(*piece.rendered);
        row_ += piece.rows;
    }
    for (std::size_t c = 0; c < widths_.size() && c < block.widths.size(); ++c)
        widths_[c] = std::max(widths_[c], block.widths[c]);
}

void PagedSheetWriter::finish()
{
    if (state_ != State::Rows)
        throw Exception(QStringLiteral("SheetWriter::finish without begin"));
    // A failed finish is not repeated: the format may have given up its workbook.
    state_ = State::Finished;
    if (filling_)
        submit(std::move(filling_));
    // Returns only after the consumer's thread is joined, so row_, the widths and the hooks belong
    // to this thread from here on. A failure in rendering or writing rows is raised here, before
    // anything is committed.
    work_->finish();
    work_.reset();
    endSheet(row_);
    writeWorkbook();
    file_.commit();
}

int PagedSheetWriter::sheetCount() const
{
    if (state_ == State::New)
        return 0;
    // Counted from the rows given, on the caller's thread: the writer's own thread opens the
    // worksheets as it reaches their rows.
    const std::int64_t rows = rowsGiven_ + (filling_ ? filling_->rows() : 0);
    // With 998 data rows to a worksheet, 998 rows give 1 and 999 give 2; no rows at all still give
    // the one that begin() opened.
    const std::int64_t perSheet = maxRows_ - headerRows_;
    return rows <= perSheet ? 1 : static_cast<int>((rows - 1) / perSheet + 1);
}

void PagedSheetWriter::checkText(int column, const QString& text) const
{
    if (text.size() > CellBlock::MaxTextChars)
        file_.fail(QString::fromUtf8("第%1列的文本超过%2个字符").arg(column + 1).arg(CellBlock::MaxTextChars));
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
        // writeHeader() expects a caption for every column, so columns past the last header get an
        // empty one.
        std::vector<QString> captions(columns_.size());
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            if (c < headers_.size())
                captions[c] = headers_[c];
            checkText(static_cast<int>(c), captions[c]);
        }
        writeHeader(row_, captions);
        ++row_;
    }
}

} // namespace kx::spreadsheet
