#include "platform/spreadsheet/writers/XlsxWriter.h"

#include "platform/core/FileReplacement.h"
#include "platform/spreadsheet/writers/OoxmlText.h"
#include "platform/spreadsheet/writers/PagedSheetWriter.h"
#include "platform/spreadsheet/writers/ParallelDeflate.h"
#include "platform/spreadsheet/writers/SharedStringTable.h"
#include "platform/spreadsheet/writers/ZipPartWriter.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

namespace kx::spreadsheet {

namespace {
// With the column limit this makes XFD1048576 the last cell, and sheetOpening reserves room for
// just that reference. Raising either limit needs more room there.
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;
// Fastest deflate: the sheet part is mostly markup and packs well even so, and the writer is
// bound by compression time.
constexpr int SheetLevel = 1;

// Cell formats (cellXfs) by position.
enum Style : int { General = 0,
                   // The values are positions in the cellXfs list that stylesXml writes, so both
                   // must change together. The title and header cells carry theirs as the literals
                   // s="1" and s="2".
                   TitleStyle = 1,
                   HeaderStyle = 2,
                   DateStyle = 3,
                   DateTimeStyle = 4,
                   // One style per distinct number of decimals follows from here, so the fixed
                   // styles must all come before it.
                   FirstNumberStyle = 5 };
constexpr int FirstCustomFormat = 164;
// Characters a stored column width may take: three digits, the point and eight decimals (a
// width is a multiple of 1/256).
constexpr std::size_t WidthRoom = 12;

// The width a spreadsheet stores for a width in characters of the default font (7-pixel digits,
// 5 pixels of padding).
double storedWidth(double chars)
{
    chars = std::clamp(chars, 0.0, 255.0);
    if (chars <= 0)
        return 0;
    // Below one character the width grows by 12 pixels a character, which meets 7 + 5 at exactly
    // 1. For 10 characters: 70 + 5 = 75 pixels, 75 / 7 * 256 = 2742.86, cut to 2742, stored as
    // 10.7109375.
    const double pixels = chars < 1 ? std::floor(chars * 12 + 0.5) : std::floor(chars * 7 + 0.5) + 5;
    return std::floor(pixels / 7 * 256) / 256;
}

std::string xmlText(const QString& text)
{
    std::string out;
    appendOoxmlText(out, text);
    return out;
}

// An attribute value: the element escape plus the double quote.
std::string xmlAttribute(const QString& text)
{
    std::string out;
    // The quote is replaced after the element escape, so that the ampersand of its entity is not
    // escaped a second time.
    for (char c : xmlText(text)) {
        if (c == '"')
            out += "&quot;";
        else
            out.push_back(c);
    }
    return out;
}

void appendNumber(std::string& out, long long n)
{
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, static_cast<std::size_t>(r.ptr - digits));
}

// Every row and every cell names its place: the format allows leaving it out, but readers that
// rely on it would misplace or lose such cells. A row's number is made once for its cells.
struct RowNumber {
    explicit RowNumber(int row)
    {
        const auto r = std::to_chars(digits, digits + sizeof digits, row + 1);
        size = static_cast<std::size_t>(r.ptr - digits);
    }
    char digits[12] {};
    std::size_t size = 0;
};

void startRow(std::string& out, const RowNumber& row)
{
    out += "<row r=\"";
    out.append(row.digits, row.size);
    out += "\">";
}

// "<c" and the cell's reference: its column's letters, its row's number.
void openCellStart(std::string& out, const std::string& letters, const RowNumber& row)
{
    out += "<c r=\"";
    out += letters;
    out.append(row.digits, row.size);
    out += '"';
}

void openCell(std::string& out, const std::string& letters, const RowNumber& row, int style, const char* type)
{
    openCellStart(out, letters, row);
    if (style != General) {
        out += " s=\"";
        appendNumber(out, style);
        out += '"';
    }
    if (type) {
        out += " t=\"";
        out += type;
        out += '"';
    }
    out += '>';
}

// A cell with a format and no value.
void emptyCell(std::string& out, const std::string& letters, const RowNumber& row, int style)
{
    openCellStart(out, letters, row);
    out += " s=\"";
    appendNumber(out, style);
    out += "\"/>";
}

template<typename Text>
void appendInline(std::string& out, Text text)
{
    out += needsSpacePreserved(text) ? "<is><t xml:space=\"preserve\">" : "<is><t>";
    appendOoxmlText(out, text);
    out += "</t></is>";
}

// Rows of a block as sheet XML. The texts that may be shared strings are left out of xml: at
// each hole the sequence decides, in order, whether the cell refers to the table or carries
// the text.
struct XlsxRows final : PagedSheetWriter::Rendered {
    struct Hole {
        std::uint64_t hash = 0;
        std::uint32_t at = 0; // in xml, after the cell's "<c" and reference
        std::uint32_t cell = 0; // its index in the block
    };
    std::shared_ptr<const CellBlock> cells;
    std::string xml;
    std::vector<Hole> holes;
};

class XlsxWriter final : public PagedSheetWriter {
public:
    explicit XlsxWriter(const QString& path)
        : PagedSheetWriter(path, MaxRows, MaxColumns), zip(file())
    {
    }
    ~XlsxWriter() override
    {
        // Abandoned: stop the writing threads, then the compression threads, before the
        // package they write into goes.
        abandon();
        deflate.reset();
    }

private:
    // A worksheet part: where its data begin in the file, its opening as written and what
    // follows it, for overwriting the opening.
    struct SheetPart {
        std::uint64_t dataAt = 0;
        std::string opening;
        std::uint32_t restCrc = 0;
        std::uint64_t restSize = 0;
        int rows = 0;
    };

    void prepare() override
    {
        strings.emplace(columnCount());
        for (int c = 0; c < columnCount(); ++c) {
            std::string letters;
            appendCellReference(letters, c, 1);
            letters.pop_back(); // the row's "1"
            columnLetters.push_back(std::move(letters));
        }
        std::map<int, int> styleOfDecimals;
        for (const ColumnFormat& c : columns()) {
            int style = General;
            if (c.kind == ColumnFormat::Kind::Number && c.decimals >= 0) {
                const int decimals = std::min(c.decimals, 30);
                auto [it, added] = styleOfDecimals.try_emplace(decimals, FirstNumberStyle + static_cast<int>(numberDecimals.size()));
                if (added)
                    numberDecimals.push_back(decimals);
                style = it->second;
            }
            numberStyle.push_back(style);
        }
    }

    // The sheet part's opening: its used range, views and column widths, which come before the
    // rows but are known only after them (the range when the sheet ends, the widths when the
    // last sheet does). It is written first as stored deflate blocks of a fixed size, with room
    // for the largest range and widths, and overwritten in place; the compressed rows do not
    // refer back into it.
    std::string sheetOpening(int rows) const
    {
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                          "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                          "<dimension ref=\"A1";
        const std::size_t rangeAt = out.size();
        if (rows > 0 && columnCount() > 0) {
            out += ":";
            appendCellReference(out, columnCount() - 1, rows);
        }
        out += "\"/>";
        // Spaces between elements pad to the room of "A1:XFD1048576".
        const std::size_t room = rangeAt + std::strlen(":XFD1048576\"/>");
        out.append(room - out.size(), ' ');
        out += "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>";
        out += "<sheetFormatPr defaultRowHeight=\"15\"/><cols>";
        const std::vector<double>& widths = columnWidths();
        for (int c = 0; c < columnCount(); ++c) {
            out += "<col min=\"";
            out += std::to_string(c + 1);
            out += "\" max=\"";
            out += std::to_string(c + 1);
            out += "\" width=\"";
            const std::size_t widthAt = out.size();
            appendShortestNumber(out, storedWidth(widths[static_cast<std::size_t>(c)]));
            const std::size_t widthEnd = out.size();
            out += "\" customWidth=\"1\"/>";
            out.append(WidthRoom - (widthEnd - widthAt), ' ');
        }
        out += "</cols>";
        return out;
    }

    // Stored (uncompressed) deflate blocks holding data, none of them the final one.
    static std::string storedBlocks(const std::string& data)
    {
        constexpr std::size_t MaxStored = 0xFFFF;
        std::string out;
        for (std::size_t at = 0; at < data.size(); at += MaxStored) {
            const std::size_t n = std::min(MaxStored, data.size() - at);
            out.push_back('\0');
            out.push_back(static_cast<char>(n & 0xFF));
            out.push_back(static_cast<char>(n >> 8));
            out.push_back(static_cast<char>(~n & 0xFF));
            out.push_back(static_cast<char>((~n >> 8) & 0xFF));
            out.append(data, at, n);
        }
        return out;
    }

    void startSheet(const QString& name) override
    {
        sheetNames.push_back(name);
        const std::string part = "xl/worksheets/sheet" + std::to_string(sheetNames.size()) + ".xml";
        SheetPart sheet;
        sheet.dataAt = zip.beginRawPart(part.c_str());
        sheetParts.push_back(sheet);
        const std::string blocks = storedBlocks(sheetOpening(0));
        zip.writeRaw(blocks.data(), blocks.size());
        // One compression for every sheet: its threads and buffers serve them all.
        if (!deflate)
            deflate.emplace(SheetLevel, [this](const char* data, std::size_t size) { zip.writeRaw(data, size); });
        buffer = deflate->buffer();
        appendSheet("<sheetData>");
    }

    void writeTitle(const QString& title) override
    {
        const RowNumber first(0);
        std::string row;
        startRow(row, first);
        openCell(row, letters(0), first, TitleStyle, "inlineStr");
        appendInline(row, QStringView(title));
        row += "</c>";
        // The merged cells carry the title's format, so the merged area looks alike.
        for (int c = 1; c < columnCount(); ++c)
            emptyCell(row, letters(c), first, TitleStyle);
        row += "</row>";
        appendSheet(row);
    }

    void writeHeader(int row, const std::vector<QString>& captions) override
    {
        const RowNumber number(row);
        std::string out;
        startRow(out, number);
        for (std::size_t c = 0; c < captions.size(); ++c) {
            const QString& caption = captions[c];
            if (caption.isEmpty()) {
                // An empty caption is a formatted empty cell, not a text.
                emptyCell(out, letters(static_cast<int>(c)), number, HeaderStyle);
                continue;
            }
            openCell(out, letters(static_cast<int>(c)), number, HeaderStyle, "inlineStr");
            appendInline(out, QStringView(caption));
            out += "</c>";
        }
        out += "</row>";
        appendSheet(out);
    }

    std::unique_ptr<Rendered> render(const std::shared_ptr<const CellBlock>& cells, int first, int count,
                                     int sheetRow) const override
    {
        auto r = std::make_unique<XlsxRows>();
        r->cells = cells;
        std::string& out = r->xml;
        out.reserve(static_cast<std::size_t>(count) * 28 * static_cast<std::size_t>(columnCount() + 1));
        for (int i = 0; i < count; ++i) {
            const RowNumber row(sheetRow + i);
            startRow(out, row);
            for (int column = 0; column < columnCount(); ++column) {
                const CellBlock::Cell& cell = cells->cell(first + i, column);
                const std::string& at = letters(column);
                switch (cell.kind()) {
                case CellValue::Kind::Blank:
                    break;
                case CellValue::Kind::Text: {
                    if (cell.textBytes() == 0)
                        break; // an empty text is an empty cell, as spreadsheets keep it
                    const std::string_view text = cells->text(cell);
                    if (SharedStringTable::tooLong(cell.textChars())) {
                        openCell(out, at, row, General, "inlineStr");
                        appendInline(out, text);
                        out += "</c>";
                        break;
                    }
                    openCellStart(out, at, row);
                    r->holes.push_back({SharedStringTable::hashOf(text), static_cast<std::uint32_t>(out.size()),
                                        static_cast<std::uint32_t>(cells->index(first + i, column))});
                    break;
                }
                case CellValue::Kind::Number:
                    if (!std::isfinite(cell.number())) {
                        openCell(out, at, row, General, "e");
                        out += "<f>NA()</f><v>#N/A</v></c>";
                        break;
                    }
                    openCell(out, at, row, numberStyle[static_cast<std::size_t>(column)], nullptr);
                    out += "<v>";
                    appendShortestNumber(out, cell.number());
                    out += "</v></c>";
                    break;
                case CellValue::Kind::Boolean:
                    openCell(out, at, row, General, "b");
                    out += cell.boolean() ? "<v>1</v></c>" : "<v>0</v></c>";
                    break;
                case CellValue::Kind::Date:
                    // A date at midnight shows as a date even in a date-time column.
                    openCell(out, at, row, cell.hasTime() ? DateTimeStyle : DateStyle, nullptr);
                    out += "<v>";
                    appendShortestNumber(out, cell.number());
                    out += "</v></c>";
                    break;
                }
            }
            out += "</row>";
        }
        return r;
    }

    const std::string& letters(int column) const { return columnLetters[static_cast<std::size_t>(column)]; }

    // In order: every hole gets its shared string or its text.
    void write(Rendered& rendered) override
    {
        auto& rows = static_cast<XlsxRows&>(rendered);
        std::size_t from = 0;
        for (const XlsxRows::Hole& hole : rows.holes) {
            appendSheet(rows.xml.data() + from, hole.at - from);
            from = hole.at;
            const CellBlock::Cell& cell = rows.cells->cell(hole.cell);
            const std::string_view text = rows.cells->text(cell);
            const int index = strings->indexOf(rows.cells->columnOf(hole.cell), text, hole.hash, cell.textChars());
            if (index >= 0) {
                // The common case, put together in place.
                char shared[32] = " t=\"s\"><v>";
                char* end = std::to_chars(shared + 10, shared + 20, index).ptr;
                std::memcpy(end, "</v></c>", 8);
                appendSheet(shared, static_cast<std::size_t>(end + 8 - shared));
            } else {
                cellEnd.clear();
                cellEnd += " t=\"inlineStr\">";
                appendInline(cellEnd, text);
                cellEnd += "</c>";
                appendSheet(cellEnd);
            }
        }
        appendSheet(rows.xml.data() + from, rows.xml.size() - from);
    }

    void endSheet(int rows) override
    {
        std::string end = "</sheetData>";
        if (!title().isEmpty() && columnCount() > 1) {
            end += "<mergeCells count=\"1\"><mergeCell ref=\"A1:";
            appendCellReference(end, columnCount() - 1, 1);
            end += "\"/></mergeCells>";
        }
        end += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
               "footer=\"0.3\"/></worksheet>";
        appendSheet(end);
        flushBlock();
        deflate->finish();
        SheetPart& sheet = sheetParts.back();
        sheet.rows = rows;
        sheet.restCrc = deflate->crc();
        sheet.restSize = deflate->inputSize();
        sheet.opening = sheetOpening(rows);
        zip.endRawPart(sheet.opening.size() + sheet.restSize, partCrc(sheet));
        const std::string blocks = storedBlocks(sheet.opening);
        file().writeAt(static_cast<qint64>(sheet.dataAt), blocks.data(), static_cast<qint64>(blocks.size()));
    }

    static std::uint32_t partCrc(const SheetPart& sheet)
    {
        const auto openingCrc = crc32(0, reinterpret_cast<const Bytef*>(sheet.opening.data()), static_cast<uInt>(sheet.opening.size()));
        return static_cast<std::uint32_t>(crc32_combine(openingCrc, sheet.restCrc, static_cast<z_off_t>(sheet.restSize)));
    }

    // Sheets that ended before the widths were final get them now.
    void finishColumnWidths()
    {
        for (std::size_t i = 0; i < sheetParts.size(); ++i) {
            SheetPart& sheet = sheetParts[i];
            std::string opening = sheetOpening(sheet.rows);
            if (opening == sheet.opening)
                continue;
            sheet.opening = std::move(opening);
            const std::string blocks = storedBlocks(sheet.opening);
            file().writeAt(static_cast<qint64>(sheet.dataAt), blocks.data(), static_cast<qint64>(blocks.size()));
            zip.setRawPartCrc(static_cast<int>(i), partCrc(sheet));
        }
    }

    void writeWorkbook() override
    {
        finishColumnWidths();
        const int sheets = static_cast<int>(sheetNames.size());
        std::string types = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                            "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                            "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
        if (!strings->empty())
            types += "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
        for (int i = 1; i <= sheets; ++i)
            types += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i)
                     + ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        types += "</Types>";
        zip.addPart("[Content_Types].xml", types);

        zip.addPart("_rels/.rels",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                    "</Relationships>");

        std::string workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                               "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                               "<bookViews><workbookView/></bookViews><sheets>";
        for (int i = 1; i <= sheets; ++i)
            workbook += "<sheet name=\"" + xmlAttribute(sheetNames[i - 1]) + "\" sheetId=\"" + std::to_string(i)
                        + "\" r:id=\"rId" + std::to_string(i) + "\"/>";
        workbook += "</sheets></workbook>";
        zip.addPart("xl/workbook.xml", workbook);

        std::string rels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
        for (int i = 1; i <= sheets; ++i)
            rels += "<Relationship Id=\"rId" + std::to_string(i)
                    + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                      "Target=\"worksheets/sheet"
                    + std::to_string(i) + ".xml\"/>";
        rels += "<Relationship Id=\"rId" + std::to_string(sheets + 1)
                + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>";
        if (!strings->empty())
            rels += "<Relationship Id=\"rId" + std::to_string(sheets + 2)
                    + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                      "Target=\"sharedStrings.xml\"/>";
        rels += "</Relationships>";
        zip.addPart("xl/_rels/workbook.xml.rels", rels);

        zip.addPart("xl/styles.xml", stylesXml());
        if (!strings->empty())
            zip.addPart("xl/sharedStrings.xml", strings->xml());
        zip.close();
    }

    std::string stylesXml() const
    {
        std::string numFmts;
        numFmts += "<numFmt numFmtId=\"" + std::to_string(FirstCustomFormat) + "\" formatCode=\"yyyy-mm-dd\"/>";
        numFmts += "<numFmt numFmtId=\"" + std::to_string(FirstCustomFormat + 1)
                   + "\" formatCode=\"yyyy-mm-dd hh:mm:ss\"/>";
        // The list order fixes both format id and style: decimals 2, 0 give format 166 "0.00" for
        // style 5 and format 167 "0" for style 6.
        for (std::size_t i = 0; i < numberDecimals.size(); ++i) {
            const int d = numberDecimals[i];
            const std::string code = d == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(d), '0');
            numFmts += "<numFmt numFmtId=\"" + std::to_string(FirstCustomFormat + 2 + static_cast<int>(i))
                       + "\" formatCode=\"" + code + "\"/>";
        }
        // Positions 0 to 2: General, title and header. fontId 1 is the bold font, second in the
        // font list below.
        std::string xfs = "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
                          "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" "
                          "applyAlignment=\"1\"><alignment horizontal=\"center\" vertical=\"center\"/></xf>"
                          "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" "
                          "applyAlignment=\"1\"><alignment horizontal=\"center\"/></xf>";
        // Starts with the two date formats, so position 3 + i uses format 164 + i, and the number
        // styles begin at position 5 as FirstNumberStyle says.
        for (int i = 0; i < 2 + static_cast<int>(numberDecimals.size()); ++i)
            xfs += "<xf numFmtId=\"" + std::to_string(FirstCustomFormat + i)
                   + "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
        const int xfCount = FirstNumberStyle + static_cast<int>(numberDecimals.size());
        // The first two fills are reserved by spreadsheets for none and gray125, so both are
        // listed although the cell formats use just the first.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
               "<numFmts count=\""
               + std::to_string(2 + numberDecimals.size()) + "\">" + numFmts
               + "</numFmts>"
                 "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
                 "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
                 "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
                 "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
                 "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
                 "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
                 "<cellXfs count=\""
               + std::to_string(xfCount) + "\">" + xfs
               + "</cellXfs>"
                 "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
                 "</styleSheet>";
    }

    // The sheet XML goes to the compression in blocks of exactly BlockSize bytes, so that the
    // compressed part depends on the XML alone, not on how its rows came.
    void appendSheet(const char* data, std::size_t size)
    {
        if (size < ParallelDeflate::BlockSize - buffer.size()) {
            buffer.append(data, size);
            return;
        }
        while (size > 0) {
            const std::size_t n = std::min(size, ParallelDeflate::BlockSize - buffer.size());
            buffer.append(data, n);
            data += n;
            size -= n;
            if (buffer.size() == ParallelDeflate::BlockSize)
                flushBlock();
        }
    }
    void appendSheet(const std::string& xml) { appendSheet(xml.data(), xml.size()); }

    void flushBlock()
    {
        if (buffer.empty())
            return;
        std::string block = deflate->buffer();
        block.swap(buffer);
        deflate->add(std::move(block));
    }

    ZipPartWriter zip;
    std::vector<SheetPart> sheetParts;
    std::optional<ParallelDeflate> deflate;
    std::optional<SharedStringTable> strings;
    std::vector<QString> sheetNames;
    std::vector<int> numberDecimals; // per number style, from FirstNumberStyle
    std::vector<int> numberStyle; // per column; General for a column not of numbers
    std::vector<std::string> columnLetters; // per column: its letters in a cell reference
    std::string buffer; // the sheet XML not yet handed to the compression
    std::string cellEnd; // what a hole becomes
};

} // namespace

std::unique_ptr<SheetWriter> createXlsxWriter(const QString& path) { return std::make_unique<XlsxWriter>(path); }

} // namespace kx::spreadsheet
