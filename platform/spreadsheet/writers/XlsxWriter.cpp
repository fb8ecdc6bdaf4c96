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
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;
// Fastest deflate: the sheet part is mostly markup and packs well even so, and the writer is
// bound by compression time.
constexpr int SheetLevel = 1;

// Cell formats (cellXfs) by position.
enum Style : int { General = 0,
                   TitleStyle = 1,
                   HeaderStyle = 2,
                   DateStyle = 3,
                   DateTimeStyle = 4,
                   FirstNumberStyle = 5 };
constexpr int FirstCustomFormat = 164;

// The width a spreadsheet stores for a width in characters of the default font (7-pixel digits,
// 5 pixels of padding).
double storedWidth(double chars)
{
    chars = std::clamp(chars, 0.0, 255.0);
    if (chars <= 0)
        return 0;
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
    for (char c : xmlText(text)) {
        if (c == '"')
            out += "&quot;";
        else
            out.push_back(c);
    }
    return out;
}

class XlsxWriter final : public PagedSheetWriter {
public:
    explicit XlsxWriter(const QString& path)
        : PagedSheetWriter(path, MaxRows, MaxColumns), zip(file())
    {
    }
    ~XlsxWriter() override
    {
        // Abandoned: stop the compression threads before the package they write into goes.
        deflate.reset();
    }

private:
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

    // The sheet part's opening up to its used range, which comes before the rows but is known
    // only after them. It is written first as a stored deflate block of a fixed size, with room
    // for the largest range, and overwritten in place when the sheet ends; the compressed rest
    // does not refer back into it.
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
        return out;
    }

    static std::string storedBlock(const std::string& data)
    {
        // Not the final block; the length and its complement, then the bytes as they are.
        std::string block(5, '\0');
        block[1] = static_cast<char>(data.size() & 0xFF);
        block[2] = static_cast<char>(data.size() >> 8);
        block[3] = static_cast<char>(~data.size() & 0xFF);
        block[4] = static_cast<char>((~data.size() >> 8) & 0xFF);
        return block + data;
    }

    void startSheet(const QString& name) override
    {
        sheetNames.push_back(name);
        const std::string part = "xl/worksheets/sheet" + std::to_string(sheetNames.size()) + ".xml";
        openingAt = zip.beginRawPart(part.c_str()) + 5;
        const std::string opening = sheetOpening(0);
        const std::string block = storedBlock(opening);
        zip.writeRaw(block.data(), block.size());
        deflate.emplace(SheetLevel, [this](const char* data, std::size_t size) { zip.writeRaw(data, size); });
        buffer.clear();
        buffer.reserve(ParallelDeflate::BlockSize + 65536);
        buffer += "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>";
        buffer += "<sheetFormatPr defaultRowHeight=\"15\"/><cols>";
        for (int c = 0; c < columnCount(); ++c) {
            buffer += "<col min=\"";
            buffer += std::to_string(c + 1);
            buffer += "\" max=\"";
            buffer += std::to_string(c + 1);
            buffer += "\" width=\"";
            appendShortestNumber(buffer, storedWidth(columns()[c].widthChars));
            buffer += "\" customWidth=\"1\"/>";
        }
        buffer += "</cols><sheetData>";
        openRow = -1;
    }

    void writeTitle(const QString& title) override
    {
        startRow(0);
        openCell(0, TitleStyle, "inlineStr");
        appendInline(title);
        buffer += "</c>";
        // The merged cells carry the title's format, so the merged area looks alike.
        for (int c = 1; c < columnCount(); ++c)
            emptyCell(c, TitleStyle);
    }

    void writeHeader(int row, int column, const QString& caption) override
    {
        startRow(row);
        if (caption.isEmpty()) {
            emptyCell(column, HeaderStyle); // an empty caption is a formatted empty cell, not a text
            return;
        }
        openCell(column, HeaderStyle, "inlineStr");
        appendInline(caption);
        buffer += "</c>";
    }

    void writeCell(int row, int column, const CellValue& cell) override
    {
        startRow(row);
        switch (cell.kind) {
        case CellValue::Kind::Blank:
            return;
        case CellValue::Kind::Text: {
            if (cell.text.isEmpty())
                return; // an empty text is an empty cell, as spreadsheets keep it
            const int index = strings->indexOf(column, cell.text);
            if (index >= 0) {
                openCell(column, General, "s");
                buffer += "<v>";
                appendNumber(index);
                buffer += "</v></c>";
            } else {
                openCell(column, General, "inlineStr");
                appendInline(cell.text);
                buffer += "</c>";
            }
            break;
        }
        case CellValue::Kind::Number:
            if (!std::isfinite(cell.number)) {
                openCell(column, General, "e");
                buffer += "<f>NA()</f><v>#N/A</v></c>";
                break;
            }
            openCell(column, numberStyle[column], nullptr);
            buffer += "<v>";
            appendShortestNumber(buffer, cell.number);
            buffer += "</v></c>";
            break;
        case CellValue::Kind::Boolean:
            openCell(column, General, "b");
            buffer += cell.boolean ? "<v>1</v></c>" : "<v>0</v></c>";
            break;
        case CellValue::Kind::Date:
            // A date at midnight shows as a date even in a date-time column.
            openCell(column, cell.hasTime ? DateTimeStyle : DateStyle, nullptr);
            buffer += "<v>";
            appendShortestNumber(buffer, cell.number);
            buffer += "</v></c>";
            break;
        }
        if (buffer.size() >= ParallelDeflate::BlockSize)
            flushBlock();
    }

    void endSheet(int rows) override
    {
        if (openRow >= 0)
            buffer += "</row>";
        buffer += "</sheetData>";
        if (!title().isEmpty() && columnCount() > 1) {
            buffer += "<mergeCells count=\"1\"><mergeCell ref=\"A1:";
            appendCellReference(buffer, columnCount() - 1, 1);
            buffer += "\"/></mergeCells>";
        }
        buffer += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
                  "footer=\"0.3\"/></worksheet>";
        flushBlock();
        deflate->finish();
        const std::string opening = sheetOpening(rows);
        const auto openingCrc = crc32(0, reinterpret_cast<const Bytef*>(opening.data()), static_cast<uInt>(opening.size()));
        const auto crc = crc32_combine(openingCrc, deflate->crc(), static_cast<z_off_t>(deflate->inputSize()));
        zip.endRawPart(opening.size() + deflate->inputSize(), static_cast<std::uint32_t>(crc));
        file().writeAt(static_cast<qint64>(openingAt), opening.data(), static_cast<qint64>(opening.size()));
        deflate.reset();
    }

    void writeWorkbook() override
    {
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
        for (std::size_t i = 0; i < numberDecimals.size(); ++i) {
            const int d = numberDecimals[i];
            const std::string code = d == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(d), '0');
            numFmts += "<numFmt numFmtId=\"" + std::to_string(FirstCustomFormat + 2 + static_cast<int>(i))
                       + "\" formatCode=\"" + code + "\"/>";
        }
        std::string xfs = "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
                          "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" "
                          "applyAlignment=\"1\"><alignment horizontal=\"center\" vertical=\"center\"/></xf>"
                          "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" "
                          "applyAlignment=\"1\"><alignment horizontal=\"center\"/></xf>";
        for (int i = 0; i < 2 + static_cast<int>(numberDecimals.size()); ++i)
            xfs += "<xf numFmtId=\"" + std::to_string(FirstCustomFormat + i)
                   + "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
        const int xfCount = FirstNumberStyle + static_cast<int>(numberDecimals.size());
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

    // Rows arrive in order. Every row and every cell names its place: the format allows leaving
    // it out, but readers that rely on it would misplace or lose such cells.
    void startRow(int row)
    {
        if (row == openRow)
            return;
        if (openRow >= 0)
            buffer += "</row>";
        openRow = row;
        const auto r = std::to_chars(rowNumber, rowNumber + sizeof rowNumber, row + 1);
        rowNumberSize = static_cast<std::size_t>(r.ptr - rowNumber);
        buffer += "<row r=\"";
        buffer.append(rowNumber, rowNumberSize);
        buffer += "\">";
    }

    void appendReference(int column)
    {
        buffer += " r=\"";
        buffer += columnLetters[static_cast<std::size_t>(column)];
        buffer.append(rowNumber, rowNumberSize);
        buffer += '"';
    }

    void openCell(int column, int style, const char* type)
    {
        buffer += "<c";
        appendReference(column);
        if (style != General) {
            buffer += " s=\"";
            appendNumber(style);
            buffer += '"';
        }
        if (type) {
            buffer += " t=\"";
            buffer += type;
            buffer += '"';
        }
        buffer += '>';
    }

    // A cell with a format and no value.
    void emptyCell(int column, int style)
    {
        buffer += "<c";
        appendReference(column);
        buffer += " s=\"";
        appendNumber(style);
        buffer += "\"/>";
    }

    void appendInline(const QString& text)
    {
        buffer += needsSpacePreserved(text) ? "<is><t xml:space=\"preserve\">" : "<is><t>";
        appendOoxmlText(buffer, text);
        buffer += "</t></is>";
    }

    void appendNumber(long long n)
    {
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, n);
        buffer.append(digits, static_cast<std::size_t>(r.ptr - digits));
    }

    void flushBlock()
    {
        if (buffer.empty())
            return;
        std::string block;
        block.reserve(ParallelDeflate::BlockSize + 65536);
        block.swap(buffer);
        deflate->add(std::move(block));
    }

    ZipPartWriter zip;
    std::optional<ParallelDeflate> deflate;
    std::optional<SharedStringTable> strings;
    std::vector<QString> sheetNames;
    std::vector<int> numberDecimals; // per number style, from FirstNumberStyle
    std::vector<int> numberStyle; // per column; General for a column not of numbers
    std::string buffer; // the sheet XML not yet handed to the compression
    std::uint64_t openingAt = 0; // file offset of the current sheet's opening
    std::vector<std::string> columnLetters; // per column: its letters in a cell reference
    int openRow = -1;
    char rowNumber[12] {}; // the open row's number in a cell reference
    std::size_t rowNumberSize = 0;
};

} // namespace

std::unique_ptr<SheetWriter> createXlsxWriter(const QString& path) { return std::make_unique<XlsxWriter>(path); }

} // namespace kx::spreadsheet
