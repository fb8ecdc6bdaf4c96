// The .xls writer as it was before it wrote the compound file's sectors itself: cell records in
// a scratch file, then the whole stream copied into a compound file by libgsf. Kept in the
// benchmark only, as the baseline the present writer is measured against in the same run.
#include "bench/report/LegacyXlsWriter.h"

#include "platform/core/Exception.h"
#include "platform/spreadsheet/biff/BiffRecords.h"
#include "platform/core/FileReplacement.h"
#include "platform/spreadsheet/writers/CellBlock.h"
#include "platform/spreadsheet/writers/PagedSheetWriter.h"

#include <QHash>
#include <QTemporaryFile>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <unistd.h>

namespace kx::bench {

using namespace kx::spreadsheet;

using namespace biff;

namespace {

// Turns typed cells into BIFF8 records and packs them, with their shared strings, into one
// Workbook stream. Cells pass from write() through addValue() into pending and on to the scratch
// file, while texts are interned in memory. SheetPart keeps the byte range each sheet has in the
// scratch file. At the end writeWorkbook() sizes the globals, works out where each sheet will
// start, builds the globals again with those offsets and has writeCompoundFile() join the pieces.
constexpr std::uint16_t DefaultXf = 15;
// These XF numbers are positions: globals() must write its XF records in exactly this order, or
// cells pick up another cell's look.
constexpr std::uint16_t TitleXf = 16;
constexpr std::uint16_t HeaderXf = 17;
constexpr std::uint16_t DateXf = 18;
constexpr std::uint16_t DateTimeXf = 19;
constexpr std::uint16_t FirstNumberXf = 20;
constexpr std::uint16_t DateFormat = 164;
constexpr std::uint16_t DateTimeFormat = 165;
// Number formats count up from here, one for each distinct number of decimals, in step with the
// XFs from FirstNumberXf.
constexpr std::uint16_t FirstNumberFormat = 166;
constexpr std::uint16_t BoldFont = 1;
constexpr std::uint8_t ErrorNum = 0x24; // #NUM!
// 1 MiB: the fill level at which write() empties pending, and the largest piece read back from the
// scratch file.
constexpr int FlushSize = 1 << 20;
// EXTSST points at every n-th string; positions are kept for every 8th, the smallest n.
constexpr std::uint32_t ExtSstStep = 8;
constexpr int ExtSstMaxBuckets = 128;

QString numberFormat(int decimals)
{
    // Two decimals give 0.00; zero or fewer give a plain 0.
    return decimals <= 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
}

// The RK form of a number when it holds the value exactly.
std::optional<std::uint32_t> rkOf(double v)
{
    // NaN and infinity have no RK form, and the integer casts below need a finite value.
    if (!std::isfinite(v))
        return std::nullopt;
    // The integer form holds 30 signed bits, hence the range from -2^29 to 2^29 - 1. The value
    // moves up two bits and the low bits say integer: 3.0 becomes 3 * 4 + 2 = 14. Negative zero is
    // kept out because an integer would lose its sign; the next form keeps it.
    if (v == std::floor(v) && v >= -536870912.0 && v <= 536870911.0 && !(v == 0 && std::signbit(v)))
        return (static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) << 2) | 2u;
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // The short floating form keeps only the top 30 bits of the double, so the lower 34 must be
    // zero. 1.5 passes and gives 0x3FF80000.
    if ((bits & 0x3FFFFFFFFull) == 0)
        return static_cast<std::uint32_t>(bits >> 32);
    const double hundred = v * 100;
    if (hundred == std::floor(hundred) && hundred >= -536870912.0 && hundred <= 536870911.0) {
        const auto i = static_cast<std::int32_t>(hundred);
        // Dividing back proves that the reader will get the same double. 0.01 gives 1 and is
        // stored as 1 * 4 + 3 = 7; 0.29 * 100 comes out just under 29, fails the whole-number test
        // and needs a full NUMBER record.
        if (static_cast<double>(i) / 100.0 == v)
            return (static_cast<std::uint32_t>(i) << 2) | 3u;
    }
    return std::nullopt;
}

// Returns the body only, 20 bytes in every case; the caller wraps it with appendRecord(). The
// style flag selects the flags of a style XF or of a cell XF.
QByteArray xfRecord(std::uint16_t font, std::uint16_t format, bool style, std::uint8_t alignment,
                    std::uint8_t used)
{
    QByteArray d;
    ByteWriter w(d);
    w.u16(font);
    w.u16(format);
    w.u16(style ? 0xFFF5 : 0x0001);
    w.u8(alignment);
    w.u8(0);
    w.u8(0);
    w.u8(used);
    w.u32(0);
    w.u32(0);
    w.u16(0x20C0);
    return d;
}

// Opens a substream; kind tells the workbook globals from a worksheet.
QByteArray bofRecord(std::uint16_t kind)
{
    QByteArray d;
    ByteWriter w(d);
    w.u16(Biff8Version);
    w.u16(kind);
    w.u16(0x0DBB);
    w.u16(0x07CC);
    w.u32(0);
    w.u32(6);
    QByteArray r;
    appendRecord(r, rec::Bof, d);
    return r;
}

QByteArray u16Record(std::uint16_t id, std::uint16_t value)
{
    QByteArray d;
    ByteWriter(d).u16(value);
    QByteArray r;
    appendRecord(r, id, d);
    return r;
}

// Fonts are referred to by position, so the order of the calls in globals() decides what BoldFont
// means.
void appendFont(QByteArray& out, bool bold)
{
    QByteArray d;
    ByteWriter w(d);
    w.u16(220); // 11 points in twips
    w.u16(0);
    w.u16(0x7FFF); // automatic colour
    w.u16(bold ? 700 : 400);
    w.u16(0);
    w.u8(0);
    w.u8(0);
    w.u8(0x86); // GB2312 character set
    w.u8(0);
    appendUnicodeString(d, QString::fromUtf8("宋体"), 1);
    appendRecord(out, rec::Font, d);
}

struct SheetPart {
    QString name;
    // Both ends are taken from the scratch position right after a flush; cellsEnd is one past the
    // last byte.
    qint64 cellsBegin = 0; // range of its cell records in the scratch file
    qint64 cellsEnd = 0;
    int rows = 0;
};

} // namespace

namespace {

// The workbook being assembled: cell records in a scratch file, the shared strings in memory.
struct XlsWorkbook {
    explicit XlsWorkbook(FileReplacement& file) : out(file) {}

    // Held by reference: it supplies the folder, path and descriptor, and it reports failures.
    FileReplacement& out;
    QTemporaryFile scratch;
    QByteArray pending; // cell records not yet in the scratch file

    bool mergedTitle = false;
    std::vector<ColumnFormat> columns;
    // Runs parallel to columns and is indexed by the same column number.
    std::vector<std::uint16_t> columnXf;
    // The map's ascending order numbers the formats and the XFs alike, so prepare() and globals()
    // agree without storing the format numbers.
    std::map<int, std::uint16_t> numberXf; // decimals → XF

    std::vector<SheetPart> sheets;

    // Begins with eight bytes for the two string counts, which globals() patches.
    ContinuedRecordWriter sst {rec::Sst};
    QHash<QString, std::uint32_t> sstIndex;
    // Counts each use of a string, repeats included; sstIndex.size() is the number of distinct
    // ones.
    std::uint32_t sstTotal = 0;
    std::vector<ContinuedRecordWriter::Position> sstMarks; // every ExtSstStep-th string

    void openScratch();
    void flushPending();
    std::uint32_t intern(const QString& text);

    void cellHeader(std::uint16_t id, int length, int row, int column, std::uint16_t xf);
    void addText(int row, int column, std::uint16_t xf, const QString& text);
    void addBlank(int row, int column, std::uint16_t xf);
    void addNumber(int row, int column, std::uint16_t xf, double value);
    void addBoolErr(int row, int column, std::uint16_t xf, std::uint8_t value, bool error);
    void addValue(int row, int column, const CellValue& cell);
    [[noreturn]] void failOnScratch() const;

    QByteArray globals(const std::vector<qint64>& sheetOffsets, qint64* sizeOnly);
    QByteArray sheetHeader(const SheetPart& sheet) const;
    QByteArray sheetTrailer(bool first) const;
    void writeCompoundFile(const QByteArray& globalsBytes);
};

// Has to run before the first startSheet(), which reads the scratch position. The file is created
// in the output's own folder.
void XlsWorkbook::openScratch()
{
    scratch.setFileTemplate(out.folder() + QLatin1String("/.kxreport-XXXXXX.tmp"));
    if (!scratch.open())
        failOnScratch();
    pending.reserve(FlushSize + 1024);
}

// Bytes still in pending are not part of scratch.pos(), so this must run before that position is
// taken as a sheet boundary.
void XlsWorkbook::flushPending()
{
    if (pending.isEmpty())
        return;
    // A short write counts as a failure, since a gap would shift the cells of everything after it.
    if (scratch.write(pending) != pending.size())
        failOnScratch();
    pending.clear();
}

// Returns the string's position in the shared table, adding it on first use. The texts CNY, CNY, D
// yield 0, 0, 1 with a total of 3 and 2 distinct strings.
std::uint32_t XlsWorkbook::intern(const QString& text)
{
    ++sstTotal;
    const auto found = sstIndex.constFind(text);
    if (found != sstIndex.constEnd())
        return found.value();
    // The size before the insertion is the new string's index; it holds only as long as each
    // string appended to sst is also inserted here.
    const auto index = static_cast<std::uint32_t>(sstIndex.size());
    const auto position = sst.appendString(text);
    // Marks fall on strings 0, 8, 16 and so on, so sstMarks[m] belongs to string m * 8.
    if (index % ExtSstStep == 0)
        sstMarks.push_back(position);
    sstIndex.insert(text, index);
    return index;
}

// length covers the six bytes of row, column and XF plus the payload, which the caller must append
// at once: 10 for a 4-byte string index, 14 for a double. Row and column are cut to 16 bits, so
// they have to respect the limits given to PagedSheetWriter.
void XlsWorkbook::cellHeader(std::uint16_t id, int length, int row, int column, std::uint16_t xf)
{
    ByteWriter w(pending);
    w.u16(id);
    w.u16(static_cast<std::uint16_t>(length));
    w.u16(static_cast<std::uint16_t>(row));
    w.u16(static_cast<std::uint16_t>(column));
    w.u16(xf);
}

void XlsWorkbook::addText(int row, int column, std::uint16_t xf, const QString& text)
{
    // Spreadsheets write an empty text as an empty cell; some readers refuse empty shared strings.
    if (text.isEmpty()) {
        // Returning before intern() keeps the empty text out of both string counts.
        addBlank(row, column, xf);
        return;
    }
    const std::uint32_t index = intern(text);
    cellHeader(rec::LabelSst, 10, row, column, xf);
    ByteWriter(pending).u32(index);
}

void XlsWorkbook::addBlank(int row, int column, std::uint16_t xf)
{
    cellHeader(rec::Blank, 6, row, column, xf);
}

void XlsWorkbook::addNumber(int row, int column, std::uint16_t xf, double value)
{
    // The file's number records cannot carry NaN or infinity, so such a cell shows #NUM! instead.
    if (!std::isfinite(value)) {
        addBoolErr(row, column, xf, ErrorNum, true);
        return;
    }
    // An RK record takes 14 bytes with its header, a NUMBER record 18; the longer one is used only
    // where RK would change the value.
    if (const auto rk = rkOf(value)) {
        cellHeader(rec::Rk, 10, row, column, xf);
        ByteWriter(pending).u32(*rk);
    } else {
        cellHeader(rec::Number, 14, row, column, xf);
        ByteWriter(pending).f64(value);
    }
}

void XlsWorkbook::addBoolErr(int row, int column, std::uint16_t xf, std::uint8_t value, bool error)
{
    cellHeader(rec::BoolErr, 8, row, column, xf);
    ByteWriter w(pending);
    w.u8(value);
    // The last byte decides how the first is read: 1 with 0 is TRUE, 0x24 with 1 is #NUM!.
    w.u8(error ? 1 : 0);
}

// Call it straight after the failing operation, before anything else can change errno. If errno is
// 0, a general input/output error is reported.
void XlsWorkbook::failOnScratch() const
{
    // QFile's texts are English; the reason is still in errno.
    out.fail(FileReplacement::reasonOf(errno != 0 ? errno : EIO));
}

// The cell's own kind chooses the record, and the column's XF is used only where it suits that
// kind. column must be a valid index into columns and columnXf, so prepare() has to come first.
void XlsWorkbook::addValue(int row, int column, const CellValue& cell)
{
    const ColumnFormat::Kind kind = columns[column].kind;
    switch (cell.kind) {
    case CellValue::Kind::Blank:
        addBlank(row, column, columnXf[column]);
        break;
    case CellValue::Kind::Text:
        addText(row, column, columnXf[column], cell.text);
        break;
    case CellValue::Kind::Number:
        // A number in a date column gets the default XF; with the column's own, 45000 would show
        // as a day in 2023.
        addNumber(row, column, kind == ColumnFormat::Kind::Number ? columnXf[column] : DefaultXf, cell.number);
        break;
    case CellValue::Kind::Boolean:
        addBoolErr(row, column, DefaultXf, cell.boolean ? 1 : 0, false);
        break;
    case CellValue::Kind::Date:
        // A date at midnight shows as a date even in a date-time column.
        addNumber(row, column, cell.hasTime ? DateTimeXf : DateXf, cell.number);
        break;
    }
}

// BOF, the column widths, then DIMENSIONS, in the order the format lays down.
QByteArray XlsWorkbook::sheetHeader(const SheetPart& sheet) const
{
    // Built twice for each sheet, once for its size and once for its bytes, so the result must
    // depend only on state that stays fixed in between.
    QByteArray r = bofRecord(BofWorksheet);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        QByteArray ci;
        ByteWriter cw(ci);
        cw.u16(static_cast<std::uint16_t>(c));
        // First and last column are the same: each column has a record of its own.
        cw.u16(static_cast<std::uint16_t>(c));
        const double width = std::clamp(columns[c].widthChars, 0.0, 255.0);
        // Widths are stored in 1/256 of a character, 12.5 as 3200. The clamp to 255 keeps the
        // product at 65280 or less, within 16 bits.
        cw.u16(static_cast<std::uint16_t>(std::lround(width * 256)));
        cw.u16(DefaultXf);
        cw.u16(0);
        cw.u16(0);
        appendRecord(r, rec::ColInfo, ci);
    }
    QByteArray d;
    ByteWriter w(d);
    w.u32(0);
    // The upper bounds are one past the last row and column: 100 rows are written as 0 and 100.
    w.u32(static_cast<std::uint32_t>(sheet.rows));
    w.u16(0);
    w.u16(static_cast<std::uint16_t>(columns.size()));
    w.u16(0);
    appendRecord(r, rec::Dimensions, d);
    return r;
}

// WINDOW2, the merged title, EOF.
QByteArray XlsWorkbook::sheetTrailer(bool first) const
{
    QByteArray r;
    {
        QByteArray d;
        ByteWriter w(d);
        w.u16(first ? 0x06B6 : 0x00B6); // grid, headers, zeros, outline; the first one selected
        w.u16(0);
        w.u16(0);
        w.u32(0x40);
        w.u16(0);
        w.u16(0);
        w.u32(0);
        appendRecord(r, rec::Window2, d);
    }
    // One range, row 0 from the first column to the last. prepare() sets the flag only with more
    // than one column, so the range spans at least two cells.
    if (mergedTitle) {
        QByteArray d;
        ByteWriter w(d);
        w.u16(1);
        w.u16(0);
        w.u16(0);
        w.u16(0);
        w.u16(static_cast<std::uint16_t>(columns.size() - 1));
        appendRecord(r, rec::MergedCells, d);
    }
    appendRecord(r, rec::Eof, {});
    return r;
}

// The globals substream. With sizeOnly set, the BOUNDSHEET offsets are placeholders and only
// the size is computed.
QByteArray XlsWorkbook::globals(const std::vector<qint64>& sheetOffsets, qint64* sizeOnly)
{
    QByteArray g = bofRecord(BofWorkbookGlobals);
    g += u16Record(rec::Codepage, 1200);
    {
        QByteArray d;
        ByteWriter w(d);
        w.u16(0);
        w.u16(0);
        w.u16(0x4000);
        w.u16(0x2000);
        w.u16(0x0038);
        w.u16(0);
        w.u16(0);
        w.u16(1);
        w.u16(0x0258);
        appendRecord(g, rec::Window1, d);
    }
    g += u16Record(rec::DateMode, 0);
    // Font 0 is the regular one and font 1 the bold one that BoldFont names.
    appendFont(g, false);
    appendFont(g, true);
    appendFont(g, false);
    appendFont(g, false);

    auto format = [&](std::uint16_t index, const QString& code) {
        QByteArray d;
        ByteWriter(d).u16(index);
        appendUnicodeString(d, code, 2);
        appendRecord(g, rec::Format, d);
    };
    format(DateFormat, QStringLiteral("yyyy-mm-dd"));
    format(DateTimeFormat, QStringLiteral("yyyy-mm-dd hh:mm:ss"));
    // Decimals 0, 2 and 6 become formats 166, 167 and 168. The XF loop further down restarts from
    // the same number and makes XFs 20, 21 and 22 for them.
    int formatIndex = FirstNumberFormat;
    for (const auto& [decimals, xf] : numberXf)
        format(static_cast<std::uint16_t>(formatIndex++), numberFormat(decimals));

    // Fifteen style XFs fill positions 0 to 14, so the first cell XF lands on 15, DefaultXf.
    // Title, header, date, date-time and the number XFs follow in the order of the constants.
    appendRecord(g, rec::Xf, xfRecord(0, 0, true, 0x20, 0x00));
    for (int i = 1; i < 15; ++i)
        appendRecord(g, rec::Xf, xfRecord(0, 0, true, 0x20, 0xF4));
    appendRecord(g, rec::Xf, xfRecord(0, 0, false, 0x20, 0x00));
    appendRecord(g, rec::Xf, xfRecord(BoldFont, 0, false, 0x12, 0xFC)); // title: centred
    appendRecord(g, rec::Xf, xfRecord(BoldFont, 0, false, 0x12, 0xFC)); // header: centred
    appendRecord(g, rec::Xf, xfRecord(0, DateFormat, false, 0x20, 0xFC));
    appendRecord(g, rec::Xf, xfRecord(0, DateTimeFormat, false, 0x20, 0xFC));
    formatIndex = FirstNumberFormat;
    for (std::size_t i = 0; i < numberXf.size(); ++i)
        appendRecord(g, rec::Xf, xfRecord(0, static_cast<std::uint16_t>(formatIndex++), false, 0x20, 0xFC));
    {
        QByteArray d;
        ByteWriter w(d);
        w.u16(0x8000);
        w.u8(0);
        w.u8(0xFF);
        appendRecord(g, rec::Style, d);
    }

    for (std::size_t i = 0; i < sheets.size(); ++i) {
        QByteArray d;
        ByteWriter w(d);
        // The sizing pass is given no offsets at all, so they must not be read then. The
        // placeholder takes the same four bytes, which keeps both passes equally long.
        w.u32(sizeOnly ? 0 : static_cast<std::uint32_t>(sheetOffsets[i]));
        w.u8(0);
        w.u8(0);
        appendUnicodeString(d, sheets[i].name, 1);
        appendRecord(g, rec::BoundSheet, d);
    }

    // Taken before the string records are appended. The globals open the stream, so this is also
    // the table's absolute position, to which the marks' offsets are added.
    const qint64 sstOffset = g.size();
    // Patching overwrites the two counts in place, so the second pass can repeat it without harm.
    sst.patchU32(0, sstTotal);
    sst.patchU32(4, static_cast<std::uint32_t>(sstIndex.size()));
    g += sst.records();

    // EXTSST: the position of the first string of every bucket of dsst strings.
    const std::uint32_t unique = static_cast<std::uint32_t>(sstIndex.size());
    // Picks the bucket size that keeps the buckets within 128. For 2500 strings the division gives
    // 20, which the next line rounds up to 24, because positions exist only for every eighth
    // string.
    std::uint32_t dsst = std::max<std::uint32_t>(ExtSstStep, (unique + ExtSstMaxBuckets - 1) / ExtSstMaxBuckets);
    dsst = (dsst + ExtSstStep - 1) / ExtSstStep * ExtSstStep;
    {
        QByteArray d;
        ByteWriter w(d);
        w.u16(static_cast<std::uint16_t>(std::min<std::uint32_t>(dsst, 0xFFFF)));
        // With buckets of 24 strings each third mark is used: 313 marks make 105 buckets.
        for (std::size_t m = 0; m < sstMarks.size(); m += dsst / ExtSstStep) {
            w.u32(static_cast<std::uint32_t>(sstOffset + sstMarks[m].offset));
            w.u16(static_cast<std::uint16_t>(sstMarks[m].offsetInRecord));
            w.u16(0);
        }
        appendRecord(g, rec::ExtSst, d);
    }
    appendRecord(g, rec::Eof, {});
    if (sizeOnly)
        *sizeOnly = g.size();
    return g;
}

// Expects the scratch file flushed and the globals already holding their final offsets. Sheets
// must be written in the order and with the lengths that writeWorkbook() assumed, or the offsets
// point into the wrong records.
void XlsWorkbook::writeCompoundFile(const QByteArray& globalsBytes)
{
    gsf_init();
    const QByteArray path = QFile::encodeName(out.path());
    // A stream of its own on the temporary file; the compound file closes it, the original
    // descriptor stays with out for commit().
    const int fd = ::dup(out.descriptor());
    FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!file) {
        // Saved first, because close() may overwrite errno. A failed fdopen() leaves the duplicate
        // descriptor to be closed here.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        out.fail(FileReplacement::reasonOf(error));
    }
    // FALSE lets the sink close the FILE along with itself; if no sink is made, the FILE must be
    // closed by hand.
    GsfOutput* sink = gsf_output_stdio_new_FILE(path.constData(), file, FALSE);
    if (!sink) {
        std::fclose(file);
        out.fail(QString::fromUtf8("无法创建复合文件"));
    }
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    // BIFF8 readers look for the stream under this name.
    GsfOutput* stream = gsf_outfile_new_child(ole, "Workbook", FALSE);

    // The first failure wins; every later step is skipped, the objects are still released.
    int failure = 0;
    auto put = [&](const char* data, qsizetype size) {
        if (failure == 0 && size > 0 && !gsf_output_write(stream, static_cast<size_t>(size), reinterpret_cast<const guint8*>(data)))
            failure = errno != 0 ? errno : EIO;
    };
    // Cleared so that an old error is not reported as the reason for a failed write.
    errno = 0;
    put(globalsBytes.constData(), globalsBytes.size());
    QByteArray buffer;
    for (std::size_t i = 0; i < sheets.size() && failure == 0; ++i) {
        const QByteArray head = sheetHeader(sheets[i]);
        put(head.constData(), head.size());
        // After a failed seek the read loop and the trailer are skipped, as both look at failure
        // first.
        if (!scratch.seek(sheets[i].cellsBegin))
            failure = errno != 0 ? errno : EIO;
        qint64 left = sheets[i].cellsEnd - sheets[i].cellsBegin;
        while (left > 0 && failure == 0) {
            buffer = scratch.read(std::min<qint64>(left, FlushSize));
            // Bytes are still due here, so an empty read is an error and not the end; without the
            // break the loop would never finish.
            if (buffer.isEmpty()) {
                failure = errno != 0 ? errno : EIO;
                break;
            }
            put(buffer.constData(), buffer.size());
            left -= buffer.size();
        }
        const QByteArray tail = sheetTrailer(i == 0);
        put(tail.constData(), tail.size());
    }
    // Closing writes what the compound file still holds: the last sectors and its directory.
    errno = 0;
    // The order is fixed: the child stream first, then the compound file that holds it, then the
    // sink beneath.
    const bool streamClosed = gsf_output_close(stream);
    g_object_unref(stream);
    const bool oleClosed = gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    // The compound file closes its sink itself.
    const bool sinkClosed = gsf_output_is_closed(sink) || gsf_output_close(sink);
    // A failed close counts only if nothing failed before, so the earliest reason is the one
    // reported.
    if (failure == 0 && !(streamClosed && oleClosed && sinkClosed))
        failure = errno != 0 ? errno : EIO;
    g_object_unref(sink);
    // Comes after the releases, because fail() does not return.
    if (failure != 0)
        out.fail(FileReplacement::reasonOf(failure));
}

// Feeds the pages handed over by PagedSheetWriter into book. prepare() must come before any cell,
// startSheet() and endSheet() must enclose each sheet's cells, and writeWorkbook() comes last.
class LegacyXlsWriter final : public PagedSheetWriter {
public:
    explicit LegacyXlsWriter(const QString& path)
        : PagedSheetWriter(path, MaxRows, MaxColumns), book(file())
    {
        book.openScratch();
    }
    // Called here because book still exists while this body runs; by the time of the base
    // destructor it is gone.
    ~LegacyXlsWriter() override { abandon(); }

private:
    // Collects the distinct decimals first and numbers them afterwards, since an XF depends on the
    // sorted order of them all. Number columns with 2, 6 and 2 decimals get XFs 20, 21 and 20.
    void prepare() override
    {
        book.columns = columns();
        book.mergedTitle = !title().isEmpty() && columnCount() > 1;
        for (const ColumnFormat& c : book.columns)
            if (c.kind == ColumnFormat::Kind::Number && c.decimals >= 0)
                book.numberXf.emplace(std::min(c.decimals, 30), 0);
        std::uint16_t xf = FirstNumberXf;
        for (auto& [decimals, index] : book.numberXf)
            index = xf++;
        for (const ColumnFormat& c : book.columns) {
            switch (c.kind) {
            case ColumnFormat::Kind::Number:
                // The cap of 30 must match the one used for the keys above, or at() would throw.
                // Negative decimals have no key and take the default XF.
                book.columnXf.push_back(c.decimals < 0 ? DefaultXf : book.numberXf.at(std::min(c.decimals, 30)));
                break;
            case ColumnFormat::Kind::Date:
                book.columnXf.push_back(DateXf);
                break;
            case ColumnFormat::Kind::DateTime:
                book.columnXf.push_back(DateTimeXf);
                break;
            default:
                book.columnXf.push_back(DefaultXf);
            }
        }
        // Must precede the first string, as globals() patches the counts at offsets 0 and 4.
        book.sst.appendBytes(QByteArray(8, '\0')); // string counts, known at the end
    }

    void startSheet(const QString& name) override
    {
        // Flushed first so that the position read below is where this sheet's cells really begin.
        book.flushPending();
        SheetPart part;
        part.name = name;
        part.cellsBegin = book.scratch.pos();
        book.sheets.push_back(part);
    }

    void writeTitle(const QString& title) override
    {
        book.addText(0, 0, TitleXf, title);
        // The blanks give the rest of the title row the title's XF.
        for (int c = 1; c < columnCount(); ++c)
            book.addBlank(0, c, TitleXf);
    }

    void writeHeader(int row, const std::vector<QString>& captions) override
    {
        for (int column = 0; column < static_cast<int>(captions.size()); ++column)
            book.addText(row, column, HeaderXf, captions[static_cast<std::size_t>(column)]);
    }

    // The former writer wrote every cell in order: the rows stay as they are until then.
    struct Rows final : Rendered {
        std::shared_ptr<const spreadsheet::CellBlock> cells;
        int first = 0;
        int count = 0;
        int sheetRow = 0;
    };

    // Only notes which rows to write and shares ownership of the block, so the cells stay alive
    // until write(). Texts cannot be interned here: the method is const, and their indexes follow
    // the order of writing.
    std::unique_ptr<Rendered> render(const std::shared_ptr<const spreadsheet::CellBlock>& cells, int first, int count,
                                     int sheetRow) const override
    {
        auto rows = std::make_unique<Rows>();
        rows->cells = cells;
        rows->first = first;
        rows->count = count;
        rows->sheetRow = sheetRow;
        return rows;
    }

    void write(Rendered& rendered) override
    {
        // Relies on rendered having come from render() above; the cast is unchecked.
        const auto& rows = static_cast<const Rows&>(rendered);
        for (int i = 0; i < rows.count; ++i)
            for (int column = 0; column < columnCount(); ++column) {
                const spreadsheet::CellBlock::Cell& c = rows.cells->cell(rows.first + i, column);
                CellValue cell;
                cell.kind = c.kind();
                cell.number = c.number();
                cell.boolean = c.boolean();
                cell.hasTime = c.hasTime();
                if (c.kind() == CellValue::Kind::Text) {
                    const std::string_view text = rows.cells->text(c);
                    cell.text = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
                }
                // Block rows are shifted to sheet rows: with first 1000 and sheetRow 2, i = 3
                // reads block row 1003 and writes sheet row 5.
                book.addValue(rows.sheetRow + i, column, cell);
                // Tested after every cell, so pending passes the limit by less than one record.
                if (book.pending.size() >= FlushSize)
                    book.flushPending();
            }
    }

    // Closes the byte range opened by startSheet(); the flush has to come before the position is
    // read.
    void endSheet(int rows) override
    {
        book.flushPending();
        book.sheets.back().cellsEnd = book.scratch.pos();
        book.sheets.back().rows = rows;
    }

    // The globals hold the sheets' offsets but also lie in front of them, so their length is
    // needed before their content can be final. They are therefore built twice.
    void writeWorkbook() override
    {
        if (!book.scratch.flush())
            book.failOnScratch();

        qint64 globalsSize = 0;
        book.globals({}, &globalsSize);
        std::vector<qint64> offsets;
        qint64 at = globalsSize;
        for (std::size_t i = 0; i < book.sheets.size(); ++i) {
            offsets.push_back(at);
            // With 5000 bytes of globals and a first sheet of 200 + 10000 + 50 bytes, the sheets
            // start at 5000 and 15250.
            at += book.sheetHeader(book.sheets[i]).size() + (book.sheets[i].cellsEnd - book.sheets[i].cellsBegin) + book.sheetTrailer(i == 0).size();
        }
        // Offsets are stored in 32 bits; a longer stream is refused before the compound file is
        // begun.
        if (at > 0xFFFFFFFFll)
            file().fail(QString::fromUtf8("数据超过.xls文件的大小上限"));
        const QByteArray globalsBytes = book.globals(offsets, nullptr);
        book.writeCompoundFile(globalsBytes);
    }

    XlsWorkbook book;
};

} // namespace

// Creating the writer already opens the scratch file, so a folder that cannot be written to fails
// here.
std::unique_ptr<SheetWriter> createLegacyXlsWriter(const QString& path) { return std::make_unique<LegacyXlsWriter>(path); }

} // namespace kx::bench
