/*
 * Builds workbook, archive and table files for tests from in-memory descriptions, partly through
 * format libraries and partly by assembling XML by hand. The hand-made .xlsx and .ods packages
 * meet in writeZip, which turns a list of named byte arrays into an archive; worksheetXml and
 * odsContent produce parts that callers can feed into them. Sheet names and string cells pass
 * through escapeXml on that route, DBF names and texts through toGb18030 when the code page calls
 * for it. The functions share no state, and a library call wrapped in check throws when it fails.
 */
#include "tests/spreadsheet/TestWorkbooks.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>

#include <iconv.h>
#include <shapefil.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kx::testing {

namespace {

// The message is the name of the failed call, so a fixture that could not be made stops its test
// here and not later in a reader. Pointers serve as the condition too: null counts as failure.
void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

// One pass over the source, so the ampersand of an entity just written is not escaped again. The
// double quote is covered because results also go into double-quoted attributes.
QByteArray escapeXml(const QString& s)
{
    QString out;
    for (QChar c : s) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        default: out += c;
        }
    }
    // Encoding waits for the whole string: a character outside the BMP is two units in the loop,
    // and converting them singly would lose it.
    return out.toUtf8();
}

} // namespace

void writeXlsx(const QString& path, const std::vector<SheetSpec>& sheets, bool constantMemory)
{
    const QByteArray file = QFile::encodeName(path);
    const QByteArray tmp = QFile::encodeName(QFileInfo(path).absolutePath());
    lxw_workbook_options options = {};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    options.tmpdir = const_cast<char*>(tmp.constData());
    lxw_workbook* wb = workbook_new_opt(file.constData(), &options);
    check(wb, "workbook_new_opt");
    lxw_format* dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    // libxlsxwriter ignores a blank cell that has no format, so Null cells need one to appear in
    // the file at all.
    lxw_format* blankFormat = workbook_add_format(wb);
    format_set_bold(blankFormat);
    for (const SheetSpec& spec : sheets) {
        const QByteArray name = spec.name.toUtf8();
        lxw_worksheet* ws = workbook_add_worksheet(wb, name.constData());
        check(ws, "workbook_add_worksheet");
        // In constant-memory mode the library flushes each row when a later one begins, so cells
        // must arrive in row order. Sorting a copy lets callers list them in any order.
        std::vector<CellSpec> cells = spec.cells;
        std::stable_sort(cells.begin(), cells.end(), [](const CellSpec& a, const CellSpec& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
        for (const CellSpec& c : cells) {
            // Specs count from 1, the library from 0: row 1, column 1 becomes 0, 0.
            const lxw_row_t r = static_cast<lxw_row_t>(c.row - 1);
            const lxw_col_t col = static_cast<lxw_col_t>(c.column - 1);
            switch (c.value.type()) {
            case Variant::Type::Null:
                worksheet_write_blank(ws, r, col, blankFormat);
                break;
            case Variant::Type::Bool:
                worksheet_write_boolean(ws, r, col, c.value.toBool(), nullptr);
                break;
            case Variant::Type::String: {
                const QByteArray s = c.value.toString().toUtf8();
                worksheet_write_string(ws, r, col, s.constData(), nullptr);
                break;
            }
            case Variant::Type::DateTime: {
                const QDateTime dt = c.value.toDateTime().toQDateTime();
                lxw_datetime d = {dt.date().year(), dt.date().month(), dt.date().day(),
                                  dt.time().hour(), dt.time().minute(), static_cast<double>(dt.time().second())};
                worksheet_write_datetime(ws, r, col, &d, dateFormat);
                break;
            }
            default:
                worksheet_write_number(ws, r, col, c.value.toDouble(), nullptr);
                break;
            }
        }
    }
    // Closing assembles and writes the package, so an unwritable path shows up here. It also frees
    // wb and its formats.
    check(workbook_close(wb) == LXW_NO_ERROR, "workbook_close");
}

void writeZip(const QString& path, const std::vector<ZipEntry>& entries)
{
    QFile::remove(path);
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    check(z, "zip_open");
    std::vector<QByteArray> keep; // libzip reads the buffers at close
    keep.reserve(entries.size());
    for (const ZipEntry& e : entries) {
        keep.push_back(e.data);
        // The final 0 tells libzip not to free the buffer; it stays owned by keep, which therefore
        // has to outlive zip_close.
        zip_source_t* src = zip_source_buffer(z, keep.back().constData(), static_cast<zip_uint64_t>(keep.back().size()), 0);
        check(src, "zip_source_buffer");
        // With the overwrite flag a repeated name replaces the earlier entry, so the later data
        // remains. On success the archive takes over src.
        const zip_int64_t index = zip_file_add(z, e.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        check(index >= 0, "zip_file_add");
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index), e.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
    }
    check(zip_close(z) == 0, "zip_close");
}

QByteArray worksheetXml(const QByteArray& rows, const QByteArray& prolog)
{
    QByteArray head = WorksheetHead;
    // The XML declaration has to stay at the very start, so the prolog goes between it and the
    // root element. The search text occurs once in WorksheetHead, so one copy is inserted.
    if (!prolog.isEmpty())
        head.replace("<worksheet", prolog + "<worksheet");
    return head + rows + WorksheetTail;
}

// Sheet names are escaped, but the parts are stored byte for byte, which lets a test supply XML
// that a library would not write.
void writeRawXlsx(const QString& path, const std::vector<std::pair<QString, QByteArray>>& sheets,
                  const QByteArray& sharedStrings, const QByteArray& styles, const QByteArray& workbookPrAttributes)
{
    QByteArray types = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
    // This rId1 does not clash with the first sheet's rId1, since each .rels part has its own set
    // of ids.
    QByteArray rootRels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                          "</Relationships>";
    QByteArray workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                          "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                          "<workbookPr "
                          + workbookPrAttributes + "/><sheets>";
    QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::vector<ZipEntry> entries;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // One number ties the pieces together: the first sheet gets sheetId 1, rId1 and the part
        // xl/worksheets/sheet1.xml. If they drift apart, a reader cannot get from the sheet's name
        // to its cells.
        const QByteArray n = QByteArray::number(static_cast<int>(i + 1));
        workbook += "<sheet name=\"" + escapeXml(sheets[i].first) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        entries.push_back({QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), sheets[i].second});
    }
    workbook += "</sheets></workbook>";
    // An empty part is left out together with its relationship, so the workbook does not point to
    // an absent part. The lettered ids cannot collide with the numbered sheet ids.
    if (!sharedStrings.isEmpty()) {
        rels += "<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        entries.push_back({QStringLiteral("xl/sharedStrings.xml"), sharedStrings});
    }
    if (!styles.isEmpty()) {
        // The leading slash makes this target count from the package root, while the other targets
        // count from xl/; a reader has to resolve both forms.
        rels += "<Relationship Id=\"rIdT\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"/xl/styles.xml\"/>";
        entries.push_back({QStringLiteral("xl/styles.xml"), styles});
    }
    rels += "</Relationships>";
    // Added last because workbook and rels are complete only after the loop, yet placed in front
    // so that the content types open the archive.
    entries.insert(entries.begin(), {{QStringLiteral("[Content_Types].xml"), types},
                                     {QStringLiteral("_rels/.rels"), rootRels},
                                     {QStringLiteral("xl/workbook.xml"), workbook},
                                     {QStringLiteral("xl/_rels/workbook.xml.rels"), rels}});
    writeZip(path, entries);
}

void writeOds(const QString& path, const QByteArray& contentXml)
{
    const QByteArray manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
        "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
        "</manifest:manifest>";
    // OpenDocument wants the mimetype first and uncompressed so that the file type can be
    // recognised from the leading bytes.
    writeZip(path, {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet", true},
                    {QStringLiteral("content.xml"), contentXml},
                    {QStringLiteral("META-INF/manifest.xml"), manifest}});
}

QByteArray odsContent(const std::vector<SheetSpec>& sheets)
{
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                   "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                   "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                   "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
                   "<office:body><office:spreadsheet>";
    for (const SheetSpec& s : sheets) {
        x += "<table:table table:name=\"" + escapeXml(s.name) + "\">";
        // The cells written below carry no address, so a reader counts positions and the sheet
        // must be a full rectangle. Cells at row 1, column 1 and row 3, column 2 give three rows
        // of two cells, four of them empty. Without cells the table has no rows.
        int maxRow = 0, maxCol = 0;
        for (const CellSpec& c : s.cells) {
            maxRow = std::max(maxRow, c.row);
            maxCol = std::max(maxCol, c.column);
        }
        for (int r = 1; r <= maxRow; ++r) {
            x += "<table:table-row>";
            for (int col = 1; col <= maxCol; ++col) {
                const CellSpec* found = nullptr;
                // The scan does not stop at a match, so the last of several cells at one address
                // wins.
                for (const CellSpec& c : s.cells)
                    if (c.row == r && c.column == col)
                        found = &c;
                if (!found || found->value.isNull()) {
                    x += "<table:table-cell/>";
                    continue;
                }
                const Variant& v = found->value;
                switch (v.type()) {
                case Variant::Type::String:
                    x += "<table:table-cell office:value-type=\"string\"><text:p>" + escapeXml(v.toString()) + "</text:p></table:table-cell>";
                    break;
                case Variant::Type::Bool:
                    // The value stands in the attribute alone: a reader that took the displayed
                    // text would get x.
                    x += QByteArray("<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"") + (v.toBool() ? "true" : "false") + "\"><text:p>x</text:p></table:table-cell>";
                    break;
                case Variant::Type::DateTime:
                    x += "<table:table-cell office:value-type=\"date\" office:date-value=\"" + v.toString().toUtf8() + "\"><text:p>" + v.toString().toUtf8() + "</text:p></table:table-cell>";
                    break;
                default:
                    x += "<table:table-cell office:value-type=\"float\" office:value=\"" + v.toString().toUtf8() + "\"><text:p>" + v.toString().toUtf8() + "</text:p></table:table-cell>";
                    break;
                }
            }
            x += "</table:table-row>";
        }
        x += "</table:table>";
    }
    x += "</office:spreadsheet></office:body></office:document-content>";
    return x;
}

QByteArray toGb18030(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    check(cd != reinterpret_cast<iconv_t>(-1), "iconv_open");
    // A character needs at most 4 bytes in GB18030 and at least 1 in UTF-8, so one iconv call
    // always has enough room. A text of 中 is 3 bytes in UTF-8 and gets 16 bytes, of which 2 are
    // used.
    QByteArray out(utf8.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(utf8.constData());
    std::size_t inLeft = static_cast<std::size_t>(utf8.size());
    char* o = out.data();
    std::size_t oLeft = static_cast<std::size_t>(out.size());
    const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    // Closed before the check so that the descriptor is released after a failed conversion too.
    iconv_close(cd);
    check(r != static_cast<std::size_t>(-1), "iconv");
    // iconv counted oLeft down by the bytes written: 16 - 14 leaves 2 for 中, and 4 - 4 leaves an
    // empty array for empty text.
    out.resize(out.size() - static_cast<qsizetype>(oLeft));
    return out;
}

void writeDbf(const QString& path, const QString& codePage, const std::vector<DbfField>& fields,
              const std::vector<VariantArray>& records, const std::vector<int>& deleted)
{
    const QByteArray cp = codePage.toLatin1();
    DBFHandle h = DBFCreateEx(QFile::encodeName(path).constData(), cp.isEmpty() ? nullptr : cp.constData());
    check(h, "DBFCreateEx");
    // shapelib stores the code page as a label and does not convert text, so the encoding is
    // chosen here: GB18030 for these code pages or none, UTF-8 for others.
    const bool gbk = codePage.isEmpty() || codePage == QLatin1String("LDID/77") || codePage == QLatin1String("LDID/122") || codePage == QLatin1String("936");
    auto bytes = [&](const QString& s) { return gbk ? toGb18030(s) : s.toUtf8(); };
    for (const DbfField& f : fields) {
        const QByteArray name = bytes(f.name);
        check(DBFAddNativeFieldType(h, name.constData(), f.type, f.width, f.decimals) >= 0, "DBFAddNativeFieldType");
    }
    // Rows go in ascending order because shapelib appends a record only when the index equals the
    // current count. Each record needs a value, Null included, for every field.
    for (std::size_t r = 0; r < records.size(); ++r) {
        const int row = static_cast<int>(r);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const int field = static_cast<int>(i);
            const Variant& v = records[r].at(i);
            if (v.isNull()) {
                DBFWriteNULLAttribute(h, row, field);
                continue;
            }
            switch (fields[i].type) {
            case 'N':
                DBFWriteDoubleAttribute(h, row, field, v.toDouble());
                break;
            case 'L':
                DBFWriteLogicalAttribute(h, row, field, v.toBool() ? 'T' : 'F');
                break;
            case 'D': {
                const QByteArray d = v.toDateTime().date().toString(QStringLiteral("yyyyMMdd")).toLatin1();
                // dBASE dates are eight digits, so 2024-01-31 is written as 20240131 and the time
                // of day is dropped.
                DBFWriteAttributeDirectly(h, row, field, const_cast<char*>(d.constData()));
                break;
            }
            default: {
                const QByteArray s = bytes(v.toString());
                DBFWriteStringAttribute(h, row, field, s.constData());
                break;
            }
            }
        }
    }
    // Indexes count from 0 and must name records that exist by now; flagged records keep their
    // data in the file.
    for (int d : deleted)
        DBFMarkRecordDeleted(h, d, 1);
    // Closing writes out the pending record and the header.
    DBFClose(h);
}

} // namespace kx::testing
