/*
 * Turns the content.xml of an OpenDocument package into cell grids in one streaming pass. The
 * start handlers set up table, row and cell, character data gathers text, and the end handlers
 * settle the cell's value, write the buffered row and hand the grid to the workbook. Repeat counts
 * are applied when a cell or row closes, so row_ and column_ must advance over empty stretches as
 * well. The sheet names are checked once the whole part has been read.
 */
#include "platform/spreadsheet/readers/OdsReader.h"

#include "platform/core/values/DateTime.h"
#include "platform/core/base/Exception.h"
#include "platform/core/values/ShownValue.h"
#include "platform/spreadsheet/SheetNameCheck.h"
#include "platform/spreadsheet/CellGrid.h"
#include "platform/spreadsheet/readers/XmlPartParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kx::spreadsheet {

namespace {

// Cells that repeated rows and columns may expand to in one workbook: far more than any
// mapping holds, far less than a hostile repeat count would allocate.
constexpr std::int64_t MaxExpandedCells = 16'000'000;

// A missing attribute, text without a leading number, zero and negative counts give 1, so a row or
// cell takes up at least one position.
long repeatOf(const char* value)
{
    if (!value)
        return 1;
    const long n = std::strtol(value, nullptr, 10);
    return n < 1 ? 1 : n;
}

// "PT12H30M15.5S" as the fraction of a day.
std::optional<double> durationDays(const char* text)
{
    std::string_view s(text);
    bool negative = false;
    if (!s.empty() && s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    if (s.size() < 2 || s[0] != 'P')
        return std::nullopt;
    s.remove_prefix(1);
    // Sums in seconds and divides once at the end: "PT36H" is 129600 seconds and gives 1.5, so
    // durations past a day are kept rather than wrapped.
    double seconds = 0;
    bool inTime = false;
    while (!s.empty()) {
        if (s.front() == 'T') {
            inTime = true;
            s.remove_prefix(1);
            continue;
        }
        double n = 0;
        const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        if (ec != std::errc() || p == s.data() + s.size())
            return std::nullopt;
        const char unit = *p;
        s.remove_prefix(static_cast<std::size_t>(p - s.data()) + 1);
        // A letter counts only on its own side of the T: an M before it would mean months, which
        // have no fixed length, so it is refused.
        if (unit == 'D' && !inTime)
            seconds += n * 86400;
        else if (unit == 'H' && inTime)
            seconds += n * 3600;
        else if (unit == 'M' && inTime)
            seconds += n * 60;
        else if (unit == 'S' && inTime)
            seconds += n;
        else
            return std::nullopt;
    }
    return (negative ? -seconds : seconds) / 86400.0;
}

// grid_ is set exactly while a top-level table is open, and the handlers rely on that to ignore
// what lies outside tables. An instance is meant for one document, since names and expanded_ are
// not reset.
class ContentParser final : public XmlPartParser {
public:
    ContentParser(CellGridWorkbook& book, int lastColumn) : book_(book), lastColumn_(lastColumn) {}
    std::vector<QString> names;

private:
    void startElement(std::string_view name, Attributes a) override
    {
        // A cell's comment has paragraphs of its own; skipping its elements until the end tag
        // keeps them out of text_ and leaves the paragraph count alone.
        if (annotationDepth_ > 0) {
            if (name == "annotation")
                ++annotationDepth_;
            return;
        }
        if (name == "table") {
            if (grid_)
                ++nestedTables_; // a table inside a cell: its content stays out
            else
                startTable(a);
            return;
        }
        if (!grid_ || nestedTables_ > 0)
            return;
        if (name == "table-row") {
            rowRepeat_ = repeatOf(attribute(a, "number-rows-repeated"));
            column_ = 1;
            rowCells_.clear();
            rowFirstValue_ = rowLastValue_ = 0;
        } else if (name == "table-cell" || name == "covered-table-cell") {
            // Cells covered by a merge still take up columns, so they go through the same steps as
            // ordinary ones; leaving them out would shift what follows in the row.
            startCell(a);
        } else if (name == "annotation") {
            ++annotationDepth_;
        } else if (inCell_) {
            if (name == "p") {
                // The line feed goes in front of each paragraph but the first, so "A", an empty
                // paragraph and "B" give A and B with a blank line between.
                if (paragraphs_++ > 0)
                    text_ += '\n';
                inParagraph_ = true;
            } else if (inParagraph_ && name == "s") {
                // The format collapses runs of blanks in its text and writes them as this element
                // with a count; the cap keeps one element from adding more than 10000 characters.
                text_.append(static_cast<std::size_t>(std::min(repeatOf(attribute(a, "c")), 10000L)), ' ');
            } else if (inParagraph_ && name == "tab") {
                text_ += '\t';
            } else if (inParagraph_ && name == "line-break") {
                text_ += '\n';
            }
        }
    }

    void endElement(std::string_view name) override
    {
        if (annotationDepth_ > 0) {
            if (name == "annotation")
                --annotationDepth_;
            return;
        }
        if (name == "table") {
            if (nestedTables_ > 0)
                --nestedTables_;
            else if (grid_)
                endTable();
            return;
        }
        if (!grid_ || nestedTables_ > 0)
            return;
        if (name == "table-cell" || name == "covered-table-cell") {
            endCell();
        } else if (name == "table-row") {
            endRow();
        } else if (name == "p") {
            inParagraph_ = false;
        }
    }

    void characters(std::string_view text) override
    {
        if (inParagraph_ && annotationDepth_ == 0 && nestedTables_ == 0)
            text_.append(text);
    }

    void startTable(Attributes a)
    {
        const char* name = attribute(a, "name");
        grid_ = std::make_unique<CellGrid>(QString::fromUtf8(name ? name : ""), lastColumn_);
        names.push_back(grid_->name());
        row_ = 1;
    }

    void endTable()
    {
        grid_->finish();
        // The move leaves grid_ null, so the next table is taken as a top-level one and not as
        // nested.
        book_.add(std::move(grid_));
    }

    // Takes the value from the attributes where the type keeps it there; a null value_ with
    // hasType_ set leaves it to endCell() to use the paragraphs.
    void startCell(Attributes a)
    {
        inCell_ = true;
        paragraphs_ = 0;
        text_.clear();
        columnRepeat_ = repeatOf(attribute(a, "number-columns-repeated"));
        value_ = Variant();
        hasType_ = false;
        const char* type = attribute(a, "value-type");
        if (!type)
            return;
        hasType_ = true;
        const std::string_view t(type);
        if (t == "float" || t == "percentage" || t == "currency") {
            const char* v = attribute(a, "value");
            if (!v)
                fail(QStringLiteral("数值单元格缺少数值"));
            char* end = nullptr;
            const double d = std::strtod(v, &end);
            // Refuses text without a number, trailing characters as in "12x", and values that are
            // not finite, such as "1e999".
            if (end == v || *end != '\0' || !std::isfinite(d))
                fail(QStringLiteral("数值“%1”无效").arg(shownValue(std::string_view(v))));
            value_ = d;
        } else if (t == "date") {
            const char* v = attribute(a, "date-value");
            const auto date = v ? DateTime::parseIso(std::string_view(v)) : std::nullopt;
            if (!date)
                fail(QStringLiteral("日期“%1”无效").arg(shownValue(std::string_view(v ? v : ""))));
            value_ = *date;
        } else if (t == "time") {
            const char* v = attribute(a, "time-value");
            const auto days = v ? durationDays(v) : std::nullopt;
            if (!days)
                fail(QStringLiteral("时间“%1”无效").arg(shownValue(std::string_view(v ? v : ""))));
            value_ = *days;
        } else if (t == "boolean") {
            const char* v = attribute(a, "boolean-value");
            value_ = v && (std::strcmp(v, "true") == 0 || std::strcmp(v, "1") == 0);
        } else if (const char* v = attribute(a, "string-value")) {
            value_ = QString::fromUtf8(v); // a string with its value given apart from the shown text
        }
    }

    // A typed cell with an empty paragraph becomes an empty text, while an untyped one stays
    // without value. Cells without value only move column_ on, so a style-only cell repeated to
    // the sheet's edge does not trip the column limit.
    void endCell()
    {
        inCell_ = false;
        inParagraph_ = false;
        // Texts are the paragraphs; a typed value needs none, a cell without type shows its text.
        if (value_.isNull() && paragraphs_ > 0 && (hasType_ || !text_.empty()))
            value_ = QString::fromUtf8(text_.data(), static_cast<qsizetype>(text_.size()));
        if (!value_.isNull()) {
            const long last = column_ + columnRepeat_ - 1;
            if (last > MaxSheetColumns)
                fail(QStringLiteral("列数超过工作表上限"));
            if (rowFirstValue_ == 0)
                rowFirstValue_ = column_;
            rowLastValue_ = last;
            // Repeated cells are expanded only as far as columns are kept.
            const long keptLast = lastColumn_ > 0 ? std::min<long>(last, lastColumn_) : last;
            // With column_ 3, four repeats and lastColumn_ 5, last is 6 and columns 3 to 5 are
            // buffered, while rowLastValue_ stays 6.
            for (long c = column_; c <= keptLast; ++c)
                rowCells_.emplace_back(static_cast<int>(c), value_);
        }
        column_ += columnRepeat_;
    }

    void endRow()
    {
        if (rowFirstValue_ > 0) {
            if (row_ + rowRepeat_ - 1 > MaxSheetRows)
                fail(QStringLiteral("行数超过工作表上限"));
            // The values' extent counts for the used range, kept or not.
            grid_->touch(static_cast<int>(row_), static_cast<int>(rowFirstValue_));
            grid_->touch(static_cast<int>(row_ + rowRepeat_ - 1), static_cast<int>(rowLastValue_));
            // Counted before the row is written, so too large a repeat is refused without filling
            // the grid. Two buffered cells in a row repeated 500 times add 1000; the total runs on
            // over all tables of the workbook.
            expanded_ += static_cast<std::int64_t>(rowCells_.size()) * rowRepeat_;
            if (expanded_ > MaxExpandedCells)
                fail(QStringLiteral("重复的单元格过多（超过%1个），拒绝展开").arg(MaxExpandedCells));
            for (long k = 0; k < rowRepeat_; ++k)
                for (const auto& [column, value] : rowCells_)
                    grid_->setCell(static_cast<int>(row_ + k), column, value);
        }
        // Rows without values count too: after row 4 repeated 3 times the next one is row 7.
        row_ += rowRepeat_;
    }

    CellGridWorkbook& book_;
    int lastColumn_;
    std::unique_ptr<CellGrid> grid_;
    long rowFirstValue_ = 0, rowLastValue_ = 0; // columns of the row's first and last value
    int nestedTables_ = 0;
    int annotationDepth_ = 0;
    long row_ = 1, rowRepeat_ = 1;
    long column_ = 1, columnRepeat_ = 1;
    std::vector<std::pair<int, Variant>> rowCells_;
    std::int64_t expanded_ = 0;
    bool inCell_ = false, inParagraph_ = false, hasType_ = false;
    int paragraphs_ = 0;
    std::string text_;
    Variant value_;
};

} // namespace

std::unique_ptr<Workbook> openOdsWorkbook(const QString& path, const ZipLimits& limits, const ReadOptions& options)
{
    ZipPackage package(path, QStringLiteral("OpenDocument电子表格"), limits);
    auto book = std::make_unique<CellGridWorkbook>();
    ContentParser content(*book, options.lastColumn);
    if (!content.parse(package, QStringLiteral("content.xml")))
        package.fail(QStringLiteral("缺少content.xml，不是OpenDocument电子表格"));
    try {
        // The name check raises an Exception of its own; passing its message to package.fail()
        // reports it the way the package's other errors are.
        requireDistinctSheetNames(content.names);
    } catch (const Exception& e) {
        package.fail(e.message());
    }
    return book;
}

} // namespace kx::spreadsheet
