/*
 * Turns the start, end and text events of a worksheet's XML into cells of a CellGrid. A start tag
 * fixes the row or cell position and resets the cell's state, the text events gather its content,
 * and the end tag of the cell hands both to finishCell, which decodes the content by the cell's
 * type. All of this state lives in the parser's members between events, so a cell's fields hold
 * good only from its start tag to its end tag. Events outside sheetData change nothing.
 */
#include "platform/spreadsheet/readers/OoxmlSheetParser.h"
#include "platform/core/values/ShownValue.h"

#include "platform/core/values/DateTime.h"
#include "platform/core/base/Exception.h"
#include "platform/spreadsheet/readers/OoxmlParts.h"
#include "platform/spreadsheet/DateSerial.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kx::spreadsheet::ooxml {

namespace {

// The whole text must be a number: from_chars takes no leading blank or plus sign, and the test on
// p refuses a tail, so "12x", " 12" and an empty text all fail.
bool parseInt(const char* text, long& out)
{
    const char* end = text + std::strlen(text);
    const auto [p, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && p == end;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// "B12" for row 12, column 2.
QString cellName(int row, int column)
{
    QString letters;
    // Letters are base 26 without a zero, hence the c - 1 in both places. Column 28 gives 'B' (27
    // % 26 = 1), then c = 27 / 26 = 1 gives 'A', so "AB".
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row);
}

} // namespace

void SheetPartParser::startElement(std::string_view name, Attributes attributes)
{
    if (!inSheetData_) {
        if (name == "sheetData")
            inSheetData_ = true;
        return;
    }
    if (name == "row") {
        long r = 0;
        const char* ra = attribute(attributes, "r");
        if (ra) {
            if (!parseInt(ra, r) || r < 1 || r > MaxSheetRows)
                fail(QStringLiteral("行号“%1”无效").arg(shownValue(std::string_view(ra))));
            // Rows come in ascending order; a row given again would silently replace cells.
            if (r == rowElement_)
                fail(QStringLiteral("第%1行重复出现").arg(r));
            if (r < rowElement_)
                fail(QStringLiteral("第%1行出现在第%2行之后，行的顺序错误").arg(r).arg(rowElement_));
            row_ = static_cast<int>(r);
        } else {
            // A row without a number follows the one before it; the first such row is row 1.
            ++row_;
        }
        // Starting the columns again at 0 puts a first cell without a reference in column 1.
        rowElement_ = row_;
        column_ = 0;
    } else if (name == "c") {
        inCell_ = true;
        // The flags and both texts belong to one cell; anything left from the previous cell would
        // be decoded as this one's value.
        hasValue_ = hasInline_ = hasFormula_ = false;
        value_.clear();
        inline_.clear();
        const char* ref = attribute(attributes, "r");
        if (ref) {
            if (!parseCellReference(ref, cellRow_, cellColumn_))
                fail(QStringLiteral("单元格引用“%1”无效").arg(shownValue(std::string_view(ref))));
        } else {
            // A cell without a reference stands right of the previous one: after C5 comes D5. A
            // cell met before any row counts as row 1.
            cellRow_ = row_ < 1 ? 1 : row_;
            cellColumn_ = column_ + 1;
        }
        // Cells come in reading order; one given twice would silently replace the other.
        if (cellRow_ < lastCellRow_ || (cellRow_ == lastCellRow_ && cellColumn_ <= lastCellColumn_)) {
            const QString at = cellName(cellRow_, cellColumn_);
            if (cellRow_ == lastCellRow_ && cellColumn_ == lastCellColumn_)
                fail(QStringLiteral("单元格%1重复出现").arg(at));
            fail(QStringLiteral("单元格%1出现在%2之后，单元格的顺序错误").arg(at, cellName(lastCellRow_, lastCellColumn_)));
        }
        // The last position is kept across rows, so the order check spans the whole sheet: after
        // B3, A4 passes because its row is larger, while A3 is refused.
        lastCellRow_ = cellRow_;
        lastCellColumn_ = cellColumn_;
        column_ = cellColumn_;
        const char* t = attribute(attributes, "t");
        // A missing type means a number. strncpy writes no terminator when the source fills the
        // space, so the last byte is set by hand; a longer type is cut to 11 characters, which
        // still holds "inlineStr" whole.
        std::strncpy(type_, t ? t : "n", sizeof type_ - 1);
        type_[sizeof type_ - 1] = '\0';
        const char* s = attribute(attributes, "s");
        style_ = 0;
        if (s && (!parseInt(s, style_) || style_ < 0))
            fail(QStringLiteral("单元格%1的样式“%2”无效").arg(cellName(cellRow_, cellColumn_), shownValue(std::string_view(s))));
    } else if (inCell_) {
        if (name == "v") {
            hasValue_ = true;
            text_ = Text::Value;
        } else if (name == "f") {
            hasFormula_ = true;
        } else if (name == "is") {
            hasInline_ = true;
        } else if (name == "rPh") {
            // Phonetic runs carry their own t elements with the pronunciation; the depth keeps
            // that text out of the cell's string.
            ++phoneticDepth_;
        } else if (name == "t" && hasInline_ && phoneticDepth_ == 0) {
            text_ = Text::Inline;
        }
    }
}

void SheetPartParser::endElement(std::string_view name)
{
    if (!inSheetData_)
        return;
    if (name == "sheetData") {
        inSheetData_ = false;
    } else if (name == "c") {
        // finishCell reads the flags and texts gathered since the start tag, so it runs at the end
        // tag, once the whole content has arrived.
        finishCell();
        inCell_ = false;
    } else if (name == "v" || name == "t") {
        // Collecting stops here, so blanks between elements do not get into the value.
        text_ = Text::None;
    } else if (name == "rPh") {
        --phoneticDepth_;
    }
}

void SheetPartParser::characters(std::string_view text)
{
    // Appending joins text that arrives in several pieces, and the runs of a rich-text string.
    if (text_ == Text::Value)
        value_.append(text);
    else if (text_ == Text::Inline)
        inline_.append(text);
}

Variant SheetPartParser::number(std::string_view text) const
{
    text = trimmed(text);
    double d = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    // from_chars also accepts "inf" and "nan", which the isfinite test refuses; "1e999" fails as
    // out of range.
    if (ec != std::errc() || p != text.data() + text.size() || !std::isfinite(d))
        throw Exception(QStringLiteral("单元格的数值“%1”无效").arg(shownValue(text)));
    // A style index beyond the table counts as no date style, and a serial that gives no date
    // stays a plain number.
    if (style_ < static_cast<long>(dateXf_.size()) && dateXf_[static_cast<std::size_t>(style_)]) {
        if (const auto date = fromExcelSerial(d, date1904_))
            return *date;
    }
    return d;
}

void SheetPartParser::finishCell()
{
    if (!grid_.keeps(cellColumn_)) {
        // Not kept: its value is neither decoded nor checked; its place counts as it would.
        if (style_ > 0 || hasValue_ || hasInline_ || hasFormula_)
            grid_.touch(cellRow_, cellColumn_);
        return;
    }
    // The order of the branches matters. Inline strings come first because they need no v element,
    // and the empty-formula case stands before the typed ones, where an empty text would fail as a
    // number or an index.
    const std::string_view type(type_);
    Variant value;
    if (type == "inlineStr") {
        if (hasInline_)
            value = decodeOoxmlText(inline_);
        else if (hasValue_)
            value = decodeOoxmlText(value_);
    } else if (!hasValue_) {
        // no value: a formatted empty cell, or a formula without a cached result
    } else if (hasFormula_ && trimmed(value_).empty()) {
        // a formula whose result was never computed: writers that do not calculate save
        // an empty cached value
    } else if (type == "s") {
        long index = -1;
        const std::string_view v = trimmed(value_);
        const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), index);
        if (ec != std::errc() || p != v.data() + v.size() || index < 0 || static_cast<std::size_t>(index) >= shared_)
            fail(QStringLiteral("共享字符串序号“%1”无效").arg(shownValue(std::string_view(value_))));
        // Only the index is stored, after the check that it is below the count of shared strings;
        // the return skips the null test, as value was not set.
        grid_.setSharedText(cellRow_, cellColumn_, static_cast<std::uint32_t>(index));
        return;
    } else if (type == "str" || type == "e") {
        value = decodeOoxmlText(value_);
    } else if (type == "b") {
        const std::string_view v = trimmed(value_);
        value = (v == "1" || v == "true");
    } else if (type == "d") {
        const auto date = DateTime::parseIso(trimmed(value_));
        if (!date)
            fail(QStringLiteral("日期“%1”无效").arg(shownValue(std::string_view(value_))));
        value = *date;
    } else {
        value = number(value_);
    }
    // A plain empty cell, with style 0 and no content, leaves no trace in the grid.
    if (value.isNull()) {
        // A cell with a format (a style other than the default) or a formula counts for the
        // used range.
        if (style_ > 0 || hasValue_ || hasInline_ || hasFormula_)
            grid_.touch(cellRow_, cellColumn_);
        return;
    }
    grid_.setCell(cellRow_, cellColumn_, std::move(value));
}

} // namespace kx::spreadsheet::ooxml
