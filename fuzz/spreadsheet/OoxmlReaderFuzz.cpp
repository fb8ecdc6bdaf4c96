// The .xlsx and .ods readers on arbitrary input, written to a temporary file as a user's file
// would be, every cell of every sheet then read back.
#include "fuzz/spreadsheet/FuzzPackage.h"
#include "fuzz/spreadsheet/ImportReading.h"
#include "platform/core/base/Exception.h"
#include "platform/spreadsheet/readers/OdsReader.h"
#include "platform/spreadsheet/readers/OoxmlReader.h"

#include <QTemporaryDir>

namespace {

// These parts are the defaults of one consistent package, in which the input replaces one kind of
// part. The rest keep it reachable: Rels leads to xl/workbook.xml, and the r:id values there lead
// through WorkbookRels to the two sheets.
const QByteArray Rels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://x/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
const QByteArray Workbook =
    "<workbook xmlns:r=\"r\"><workbookPr date1904=\"0\"/><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
    "<sheet name=\"T\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>";
// The targets come in different forms: relative to xl/, with a "../" step, and from the package
// root.
const QByteArray WorkbookRels =
    "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"x/worksheet\" Target=\"../xl/worksheets/sheet2.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"rId4\" Type=\"x/styles\" Target=\"/xl/styles.xml\"/></Relationships>";
// A1 is index 0 into Shared. B1 has style 1, the second xf of Styles, so its number goes through
// the date format. The third cell has no reference and gets its place from its order in the row.
const QByteArray Sheet =
    "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>45000</v></c>"
    "<c t=\"inlineStr\"><is><t>x</t></is></c></row></sheetData></worksheet>";
const QByteArray Shared = "<sst><si><t>a</t></si><si><r><t>b</t></r><rPh><t>c</t></rPh></si></sst>";
const QByteArray Styles =
    "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/></numFmts>"
    "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>";

void readAll(const kx::spreadsheet::Workbook& book)
{
    for (int i = 0; i < book.sheetCount(); ++i) {
        const auto& s = book.sheet(i);
        (void)s.name();
        // The caps limit how many cells are read, not the last index: a sheet of 1000 rows
        // starting at row 10 is read from row 10 to 73. A damaged file that claims a huge range
        // thus cannot stall the run.
        const int rows = std::min(s.rowCount(), 64), columns = std::min(s.columnCount(), 64);
        for (int r = s.firstRow(); r < s.firstRow() + rows; ++r)
            for (int c = s.firstColumn(); c < s.firstColumn() + columns; ++c)
                (void)s.cell(r, c).toString();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.xlsx"));
    const QString odsPath = dir.filePath(QStringLiteral("input.ods"));
    bool ods = false;
    if (kx::fuzzing::isZip(data, size)) {
        // The file object must go out of scope before a reader opens the path, because closing it
        // flushes the buffered bytes.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    } else {
        if (size == 0)
            return 0;
        // The first byte only chooses the part and is not passed on: 7 % 6 = 1 replaces the
        // workbook part, while 5 selects the .ods package.
        const int which = data[0] % 6;
        const QByteArray part(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
        if (which == 5) {
            ods = true;
            kx::fuzzing::writePackage(odsPath, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", part}});
        } else {
            // Choice 2 puts the same bytes into both sheets. WorkbookRels is never replaced.
            kx::fuzzing::writePackage(path, {{"_rels/.rels", which == 0 ? part : Rels},
                                             {"xl/workbook.xml", which == 1 ? part : Workbook},
                                             {"xl/_rels/workbook.xml.rels", WorkbookRels},
                                             {"xl/worksheets/sheet1.xml", which == 2 ? part : Sheet},
                                             {"xl/worksheets/sheet2.xml", which == 2 ? part : Sheet},
                                             {"xl/sharedStrings.xml", which == 3 ? part : Shared},
                                             {"xl/styles.xml", which == 4 ? part : Styles}});
        }
    }
    try {
        // Both readings go through this one function, so the comparison opens the very file that
        // was just read, with only the options changed.
        const auto open = [&](const kx::spreadsheet::ReadOptions& options) {
            return ods ? kx::spreadsheet::openOdsWorkbook(odsPath, {}, options) : kx::spreadsheet::openOoxmlWorkbook(path, {}, options);
        };
        const auto book = open({});
        readAll(*book);
        kx::fuzzing::compareImportReading(*book, open);
    } catch (const kx::Exception&) {
    }
    return 0;
}
