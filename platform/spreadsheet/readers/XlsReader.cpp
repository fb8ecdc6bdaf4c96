/*
 * Reads the workbook stream of an Excel 97-2003 compound file into cell grids. openXlsWorkbook
 * builds an XlsSheets, whose WorkbookStream opens the file and whose Biff8Parser reads the globals
 * at once: date system, formats, shared strings and the list of worksheets. A worksheet's records
 * are cut out of the stream and parsed when read is called, and they rely on those globals, so the
 * globals come first. Errors inside are raised with the bare reason; the outer layer catches them
 * and adds the file's name.
 */
#include "platform/spreadsheet/readers/XlsReader.h"

#include "platform/core/base/Exception.h"
#include "platform/core/values/ShownValue.h"
#include "platform/spreadsheet/biff/BiffRecords.h"
#include "platform/spreadsheet/DateSerial.h"
#include "platform/spreadsheet/CellGrid.h"
#include "platform/spreadsheet/FormatCode.h"
#include "platform/spreadsheet/SheetSource.h"
#include "platform/spreadsheet/SheetNameCheck.h"
#include "platform/spreadsheet/readers/ReadFailure.h"

#include <QFile>
#include <QFileInfo>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace kx::spreadsheet {

using namespace biff;

namespace {

// The reason goes out without the file's name; XlsSheets::read and openXlsWorkbook catch it and
// add the name through failReading.
[[noreturn]] void damaged(const QString& reason) { throw Exception(reason); }

// Larger workbook streams are refused rather than read into memory.
constexpr gsf_off_t MaxStreamSize = gsf_off_t(1) << 31;

// BIFF counts rows and columns from 0; the grid from 1.
class BiffGrid {
public:
    explicit BiffGrid(CellGrid& grid) : grid_(grid) {}
    bool keeps(int column) const { return grid_.keeps(column + 1); }
    void set(int row, int column, Variant value) { grid_.setCell(row + 1, column + 1, std::move(value)); }
    void setNumber(int row, int column, double value) { grid_.setNumber(row + 1, column + 1, value); }
    void setSharedText(int row, int column, std::uint32_t index) { grid_.setSharedText(row + 1, column + 1, index); }
    void touch(int row, int column) { grid_.touch(row + 1, column + 1); }

private:
    // Held by reference, so the grid must outlive this wrapper.
    CellGrid& grid_;
};

// Turns the error byte of a BOOLERR record or of a cached formula result into the text Excel
// shows; an unknown code reads as #N/A.
QString errorText(std::uint8_t code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return QStringLiteral("#N/A");
    }
}

// An RK number packs a value into 32 bits. Bit 1 says whether the upper 30 bits are a signed
// integer or the top of a double, and bit 0 asks for a division by 100. For example 495 (0x1EF)
// has both bits set: 495 >> 2 = 123, and 123 / 100 = 1.23.
double rkValue(std::uint32_t rk)
{
    double value;
    if (rk & 2) {
        // The cast to a signed type comes before the shift so that the sign is kept: 0xFFFFFFFE
        // gives -1, not a large positive number.
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        // The two flag bits are masked off and the lower half of the double is zero: 0x3FF00000
        // becomes 0x3FF0000000000000, which is 1.0.
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) ? value / 100.0 : value;
}

struct BoundSheet {
    QString name;
    // Position of the worksheet's BOF record, counted from the start of the workbook stream.
    std::uint32_t offset = 0;
};

// The globals of a workbook stream, and its worksheets' records into grids.
class Biff8Parser {
public:
    // Must run before readSheet, which needs the date system, the date flags and the shared
    // strings gathered here.
    void readGlobals(std::span<const unsigned char> stream);
    const std::vector<BoundSheet>& boundSheets() const { return boundSheets_; }
    // The records of one worksheet, from its BOF on.
    std::unique_ptr<CellGrid> readSheet(std::span<const unsigned char> records, const QString& name, int lastColumn);

private:
    void readSst(const Record& r);
    Variant number(std::uint16_t xf, double value) const;
    void putNumber(BiffGrid& sheet, int row, int column, std::uint16_t xf, double value) const
    {
        // Only a date style takes the way through a Variant; other numbers go straight in as
        // doubles.
        if (isDateXf(xf))
            sheet.set(row, column, number(xf, value));
        else
            sheet.setNumber(row, column, value);
    }
    bool isDateXf(std::uint16_t xf) const
    {
        // A cell may name a style the globals did not define; it then counts as no date.
        return xf < xfDate_.size() && xfDate_[xf];
    }
    static void need(const Record& r, std::size_t size)
    {
        // Called before fields are read at fixed offsets from the raw data, which would otherwise
        // run past the end of a short record.
        if (r.data().size() < size)
            damaged(QString::fromUtf8("记录0x%1太短").arg(r.id, 4, 16, QLatin1Char('0')));
    }

    bool date1904_ = false;
    // Format codes by their index, filled from the FORMAT records.
    std::unordered_map<std::uint16_t, QString> formats_;
    // The format index of each XF record in file order; a cell names its XF by that position, so
    // no XF record may be left out.
    std::vector<std::uint16_t> xfFormats_;
    // Runs parallel to xfFormats_, worked out once at the end of the globals so that a cell needs
    // only a lookup.
    std::vector<bool> xfDate_;
    std::vector<BoundSheet> boundSheets_;
    // Every grid from readSheet is given this same table, so a string cell needs to hold only an
    // index.
    std::shared_ptr<TextTable> sst_ = std::make_shared<TextTable>();
};

void Biff8Parser::readGlobals(std::span<const unsigned char> stream)
{
    RecordStream records_(stream);
    Record r;
    // The first record has to be a BOF, since its version decides whether the records after it can
    // be understood at all.
    if (!records_.next(r) || r.id != rec::Bof)
        damaged(QString::fromUtf8("工作簿数据流不以BOF记录开头"));
    need(r, 4);
    const std::uint16_t version = readU16(r.data().data());
    if (version != Biff8Version)
        damaged(QString::fromUtf8("不支持的旧版Excel格式（BIFF版本0x%1），请另存为Excel 97-2003或更新的格式")
                    .arg(version, 4, 16, QLatin1Char('0')));
    if (readU16(r.data().data() + 2) != BofWorkbookGlobals)
        damaged(QString::fromUtf8("工作簿数据流缺少全局部分"));

    // Only an EOF record ends the globals properly; running out of records first means the stream
    // was cut off.
    bool ended = false;
    while (!ended && records_.next(r)) {
        const auto data = r.data();
        switch (r.id) {
        case rec::Eof:
            ended = true;
            break;
        case rec::FilePass:
            // The records after FILEPASS are encrypted, so reading on would give nonsense. The
            // call does not return, hence no break.
            damaged(QString::fromUtf8("文件已加密"));
        case rec::DateMode:
            need(r, 2);
            date1904_ = readU16(data.data()) == 1;
            break;
        case rec::Format: {
            need(r, 2);
            RecordReader reader(r);
            const std::uint16_t index = reader.u16();
            formats_[index] = reader.unicodeString(2);
            break;
        }
        case rec::Xf:
            need(r, 4);
            // The format index is the second 16-bit field of the record.
            xfFormats_.push_back(readU16(data.data() + 2));
            break;
        case rec::BoundSheet: {
            need(r, 8);
            RecordReader reader(r);
            BoundSheet bs;
            bs.offset = reader.u32();
            reader.u8(); // visibility: hidden worksheets are worksheets all the same
            const std::uint8_t kind = reader.u8();
            // A sheet name has a one-byte length in this format, while FORMAT and SST strings have
            // a two-byte one.
            bs.name = reader.unicodeString(1);
            // Kind 0 is a worksheet. Chart and macro sheets are left out, so positions in
            // boundSheets_ count worksheets only.
            if (kind == 0)
                boundSheets_.push_back(bs);
            break;
        }
        case rec::Sst:
            readSst(r);
            break;
        default:
            break;
        }
    }
    if (!ended)
        damaged(QString::fromUtf8("工作簿全局部分被截断"));
    // Done after the loop, when all FORMAT and XF records are known, so their order in the file
    // does not matter. A built-in format may have no FORMAT record; it is then judged by its index
    // with an empty code.
    xfDate_.resize(xfFormats_.size());
    for (std::size_t i = 0; i < xfFormats_.size(); ++i) {
        const std::uint16_t f = xfFormats_[i];
        const auto found = formats_.find(f);
        xfDate_[i] = isDateFormat(f, found == formats_.end() ? QString() : found->second);
    }
}

// Fills the shared string table in file order, because cells refer to a string by its position.
void Biff8Parser::readSst(const Record& r)
{
    RecordReader reader(r);
    reader.u32(); // total count of string cells
    const std::uint32_t unique = reader.u32();
    // The count is only a hint: never reserve more than the record could hold.
    std::size_t bytes = 0;
    // A long table is spread over several parts, so the bytes of all of them are added up.
    for (const auto& p : r.parts)
        bytes += p.size();
    // A string takes at least three bytes, two for its length and one for its flags. A table of
    // 300 bytes therefore reserves room for at most 100 strings, whatever count it states.
    sst_->reserve(std::min<std::size_t>(unique, bytes / 3));
    // A table that ends before its stated count is accepted as far as it goes; readSheet checks
    // each index against the strings really read.
    for (std::uint32_t i = 0; i < unique && !reader.atEnd(); ++i)
        sst_->add(reader.unicodeString(2));
}

Variant Biff8Parser::number(std::uint16_t xf, double value) const
{
    // A value that has no date in the workbook's date system falls through and stays a number.
    if (isDateXf(xf))
        if (const auto dt = fromExcelSerial(value, date1904_))
            return *dt;
    return value;
}

// Walks the records once, from the BOF to the matching EOF, and puts each cell into a new grid
// that shares the string table. The offset in the globals may point anywhere, so the first record
// is checked to be a BOF before anything else is believed.
std::unique_ptr<CellGrid> Biff8Parser::readSheet(std::span<const unsigned char> records, const QString& name, int lastColumn)
{
    auto grid = std::make_unique<CellGrid>(name, lastColumn, sst_);
    BiffGrid cells(*grid);
    BiffGrid* sheet = &cells;
    RecordStream records_(records);
    Record r;
    if (!records_.next(r) || r.id != rec::Bof)
        damaged(QString::fromUtf8("工作表“%1”的位置无效").arg(shownValue(name)));

    // The ends are exclusive, one past the last row and column. They stay 0 without a usable
    // DIMENSIONS record, and the range is then taken from the cells alone.
    int dimRowFirst = 0, dimRowEnd = 0, dimColFirst = 0, dimColEnd = 0;
    int depth = 0; // embedded substreams (charts) inside the worksheet
    bool ended = false;
    while (!ended && records_.next(r)) {
        const auto data = r.data();
        const unsigned char* p = data.data();
        if (r.id == rec::Bof) {
            // An embedded chart has its own BOF and EOF and may hold cell records of its own.
            // Counting the depth keeps those out of the worksheet and stops the chart's EOF from
            // ending it.
            ++depth;
            continue;
        }
        if (r.id == rec::Eof) {
            if (depth == 0)
                ended = true;
            else
                --depth;
            continue;
        }
        if (depth > 0)
            continue;
        switch (r.id) {
        case rec::Dimensions:
            // Within the format's limits: a larger range is not a used range but damage.
            if (data.size() >= 14) {
                // The limit is applied while the value is still unsigned, so a huge row number
                // cannot turn negative in the cast.
                dimRowFirst = static_cast<int>(std::min<std::uint32_t>(readU32(p), MaxRows));
                dimRowEnd = static_cast<int>(std::min<std::uint32_t>(readU32(p + 4), MaxRows));
                dimColFirst = std::min<int>(readU16(p + 8), MaxColumns);
                dimColEnd = std::min<int>(readU16(p + 10), MaxColumns);
                // Room for the cells the range holds, as far as columns are kept and as many as
                // the records could give (six bytes a cell at the least).
                const int keptEnd = lastColumn > 0 ? std::min(dimColEnd, lastColumn) : dimColEnd;
                // With 100 rows, 5 columns and lastColumn 3 the range gives 300 cells; if the
                // records are only 1200 bytes long, room is made for 200.
                if (dimRowEnd > dimRowFirst && keptEnd > dimColFirst)
                    grid->reserve(std::min(std::size_t(dimRowEnd - dimRowFirst) * std::size_t(keptEnd - dimColFirst), records.size() / 6));
            }
            break;
        case rec::Number:
            need(r, 14);
            // Row, column and XF index take two bytes each at the start of the cell records, and
            // the value follows at offset 6.
            putNumber(*sheet, readU16(p), readU16(p + 2), readU16(p + 4), readF64(p + 6));
            break;
        case rec::Rk:
            need(r, 10);
            putNumber(*sheet, readU16(p), readU16(p + 2), readU16(p + 4), rkValue(readU32(p + 6)));
            break;
        case rec::MulRk: {
            need(r, 6);
            const int row = readU16(p);
            const int first = readU16(p + 2);
            // The six bytes taken off are the row, the first column and the last column; each cell
            // is an XF index and an RK number, six bytes together. A record of 24 bytes holds (24
            // - 6) / 6 = 3 cells.
            const std::size_t count = (data.size() - 6) / 6;
            for (std::size_t i = 0; i < count; ++i) {
                const unsigned char* c = p + 4 + 6 * i;
                putNumber(*sheet, row, first + static_cast<int>(i), readU16(c), rkValue(readU32(c + 2)));
            }
            break;
        }
        case rec::LabelSst: {
            need(r, 10);
            const std::uint32_t index = readU32(p + 6);
            // Refused here, since the index would point outside the shared string table.
            if (index >= sst_->size())
                damaged(QString::fromUtf8("共享字符串序号%1超出范围").arg(index));
            sheet->setSharedText(readU16(p), readU16(p + 2), index);
            break;
        }
        case rec::Label:
        case rec::RString: {
            need(r, 8);
            RecordReader reader(r);
            const int row = reader.u16();
            const int column = reader.u16();
            // Skips the XF index, which plays no part for text.
            reader.u16();
            // For a column that is not kept the string is not decoded, but its place still counts
            // for the used range.
            if (sheet->keeps(column))
                sheet->set(row, column, reader.unicodeString(2));
            else
                sheet->touch(row, column);
            break;
        }
        case rec::BoolErr:
            need(r, 8);
            // Byte 7 tells an error from a boolean; byte 6 holds the error code or the truth
            // value.
            if (p[7])
                sheet->set(readU16(p), readU16(p + 2), errorText(p[6]));
            else
                sheet->set(readU16(p), readU16(p + 2), p[6] != 0);
            break;
        case rec::Blank:
            need(r, 6);
            sheet->touch(readU16(p), readU16(p + 2));
            break;
        case rec::MulBlank: {
            need(r, 6);
            const int row = readU16(p);
            const int first = readU16(p + 2);
            // Here each cell is only a two-byte XF index, after the same three fields as in MULRK:
            // a record of 14 bytes holds (14 - 6) / 2 = 4 cells.
            const std::size_t count = (data.size() - 6) / 2;
            // The two ends are enough to stretch the used range over the run: four cells from
            // column 2 touch columns 2 and 5.
            if (count > 0)
                sheet->touch(row, first), sheet->touch(row, first + static_cast<int>(count) - 1);
            break;
        }
        case rec::Formula: {
            need(r, 20);
            const int row = readU16(p);
            const int column = readU16(p + 2);
            const std::uint16_t xf = readU16(p + 4);
            // The cached result fills bytes 6 to 13. 0xFFFF in its last two bytes marks a result
            // that is not a number; byte 6 then gives the kind and byte 8 the value.
            if (readU16(p + 12) != 0xFFFF) {
                putNumber(*sheet, row, column, xf, readF64(p + 6));
                break;
            }
            switch (p[6]) {
            case 0: { // text: in the STRING record that follows
                Record s;
                QString text;
                // Shared-formula, array and table records may come between.
                while ((records_.peekId() == 0x04BC || records_.peekId() == 0x0221 || records_.peekId() == 0x0236) && records_.next(s)) {
                }
                // The next record is taken only if it is a STRING, so any other stays for the main
                // loop. Without one the cell gets an empty text.
                if (records_.peekId() == rec::String && records_.next(s)) {
                    RecordReader reader(s);
                    text = reader.unicodeString(2);
                }
                sheet->set(row, column, text);
                break;
            }
            case 1:
                sheet->set(row, column, p[8] != 0);
                break;
            case 2:
                sheet->set(row, column, errorText(p[8]));
                break;
            case 3:
                sheet->set(row, column, QString());
                break;
            default:
                // A result of unknown kind gives no value, but the cell still counts for the used
                // range.
                sheet->touch(row, column);
                break;
            }
            break;
        }
        default:
            break;
        }
    }
    if (!ended)
        damaged(QString::fromUtf8("工作表“%1”被截断").arg(shownValue(name)));
    // Touching the first and last cell of the stated range makes the used range cover it even
    // where no record stood. The ends are exclusive, so a row end of 10 touches row 9 here, which
    // is row 10 in the grid.
    if (dimRowEnd > dimRowFirst && dimColEnd > dimColFirst) {
        sheet->touch(dimRowFirst, dimColFirst);
        sheet->touch(dimRowEnd - 1, dimColEnd - 1);
    }
    grid->finish();
    return grid;
}

// libgsf reports a damaged compound file by logging its own assertions on standard error as
// well as by failing; the failure is what the user is told, in our words.
void quietLibraryLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// The workbook stream of a compound file, read in pieces as they are wanted.
class WorkbookStream {
public:
    // Throws if there is no usable stream. The destructor does not run for a constructor that
    // throws, so each failing path there releases what it holds.
    explicit WorkbookStream(const QString& path);
    ~WorkbookStream() { g_object_unref(stream_); }
    WorkbookStream(const WorkbookStream&) = delete;
    WorkbookStream& operator=(const WorkbookStream&) = delete;

    std::size_t size() const { return size_; }
    // Bytes of the stream, not set before they are read into (a worksheet's are megabytes).
    struct Bytes {
        std::unique_ptr<unsigned char[]> data;
        std::size_t size = 0;
        // Lets the bytes be passed straight to the parser; the span is good only while this object
        // lives.
        operator std::span<const unsigned char>() const { return {data.get(), size}; }
    };
    Bytes read(std::size_t offset, std::size_t length);
    // The length of the globals: up to their EOF record, found by the record headers alone.
    std::size_t globalsLength();

private:
    GsfInput* stream_ = nullptr;
    std::size_t size_ = 0;
};

WorkbookStream::WorkbookStream(const QString& path)
{
    gsf_init();
    // The handlers are installed once per process, on the first opening, as the initialiser of a
    // static runs a single time.
    static const bool quiet = [] {
        for (const char* domain : {"libgsf", "libgsf:msole"})
            g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), quietLibraryLog, nullptr);
        return true;
    }();
    (void)quiet;
    GError* error = nullptr;
    const QByteArray name = QFile::encodeName(path);
    // libgsf's reasons are English; the system's reason is asked first, in our words.
    if (const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC); fd < 0)
        damaged(readFailureReason(errno));
    else
        ::close(fd);
    GsfInput* input = gsf_input_stdio_new(name.constData(), &error);
    if (!input) {
        // The code is copied out before the error is freed; -1 stands for an error that did not
        // come from the file system.
        const int code = error && error->domain == G_FILE_ERROR ? error->code : -1;
        if (error)
            g_error_free(error);
        damaged(code == G_FILE_ERROR_ACCES ? readFailureReason(EACCES) : QString::fromUtf8("无法打开文件"));
    }
    GsfInfile* ole = gsf_infile_msole_new(input, &error);
    // The compound file keeps its own hold on the input, so ours is dropped at once, whether or
    // not the opening worked.
    g_object_unref(input);
    if (!ole) {
        if (error)
            g_error_free(error);
        damaged(QString::fromUtf8("不是Excel 97-2003工作簿，或文件已损坏（不是OLE复合文件）"));
    }
    // Excel 97 and later name the stream "Workbook", older versions "Book". An old stream is still
    // opened, so that the version check in readGlobals can tell the user why it is refused.
    GsfInput* stream = gsf_infile_child_by_name(ole, "Workbook");
    if (!stream)
        stream = gsf_infile_child_by_name(ole, "Book");
    g_object_unref(ole);
    if (!stream)
        damaged(QString::fromUtf8("文件中没有工作簿数据流"));

    // The stream lies inside the file: a larger size is damage, not a reason to allocate.
    const gsf_off_t size = gsf_input_size(stream);
    // After these tests the size is neither negative nor too large, so the cast to size_t below
    // keeps its value.
    if (size < 0 || size > MaxStreamSize || size > QFileInfo(path).size()) {
        g_object_unref(stream);
        damaged(QString::fromUtf8("工作簿数据流的长度超出文件大小"));
    }
    stream_ = stream;
    size_ = static_cast<std::size_t>(size);
}

// Returns at most length bytes, fewer when the stream ends sooner. An offset right at the end
// gives an empty result; one beyond it is refused.
WorkbookStream::Bytes WorkbookStream::read(std::size_t offset, std::size_t length)
{
    if (offset > size_)
        damaged(QString::fromUtf8("工作表位置超出文件范围"));
    length = std::min(length, size_ - offset);
    if (gsf_input_seek(stream_, static_cast<gsf_off_t>(offset), G_SEEK_SET))
        damaged(QString::fromUtf8("工作簿数据流被截断"));
    // At least one byte is allocated, so data is not null even for an empty read.
    Bytes bytes {std::unique_ptr<unsigned char[]>(new unsigned char[std::max<std::size_t>(length, 1)]), length};
    for (std::size_t at = 0; at < length;) {
        // Reads pieces of at most 1 MiB: 2.5 MiB take three rounds.
        const std::size_t n = std::min<std::size_t>(length - at, 1 << 20);
        if (!gsf_input_read(stream_, n, bytes.data.get() + at))
            damaged(QString::fromUtf8("工作簿数据流被截断"));
        at += n;
    }
    return bytes;
}

// Hops from header to header without reading the contents. Each header is two bytes of id and two
// of length, so a record at 0 with length 16 puts the next one at 20.
std::size_t WorkbookStream::globalsLength()
{
    std::size_t at = 0;
    unsigned char header[4];
    while (at + 4 <= size_) {
        if (gsf_input_seek(stream_, static_cast<gsf_off_t>(at), G_SEEK_SET) || !gsf_input_read(stream_, 4, header))
            break;
        // Moved on before the id is tested, so the returned length includes the EOF record,
        // without which readGlobals would report a cut-off stream.
        at += 4 + readU16(header + 2);
        if (readU16(header) == rec::Eof)
            return std::min(at, size_);
    }
    return size_; // no end: reading the globals tells what is wrong
}

// The workbook stream with its globals read on opening; a worksheet's records are read from
// the file when it is asked for, so that only one worksheet's records are held at a time.
class XlsSheets final : public SheetSource {
public:
    XlsSheets(const QString& path, int lastColumn) : path_(path), stream_(path), lastColumn_(lastColumn)
    {
        parser_.readGlobals(stream_.read(0, stream_.globalsLength()));
        // names_ follows the order of boundSheets(), so the same index serves both.
        for (const BoundSheet& bs : parser_.boundSheets())
            names_.push_back(bs.name);
        requireDistinctSheetNames(names_);
    }

    const std::vector<QString>& names() const override { return names_; }
    // index0 counts worksheets from 0 and must be a valid position in names().
    std::unique_ptr<CellGrid> read(int index0) override
    {
        try {
            const std::vector<BoundSheet>& sheets = parser_.boundSheets();
            const BoundSheet& bs = sheets[static_cast<std::size_t>(index0)];
            // A worksheet's records end where the next one's begin, or with the stream.
            std::size_t end = stream_.size();
            // All entries are looked at because the list need not be in stream order. With offsets
            // 5000 and 9000 in a stream of 12000 bytes, the worksheets get 4000 and 3000 bytes.
            // Another kind of sheet lying between only makes the piece longer, as readSheet stops
            // at the worksheet's own EOF.
            for (const BoundSheet& other : sheets)
                if (other.offset > bs.offset && other.offset < end)
                    end = other.offset;
            // An offset at or past the end of the stream gives length 0 instead of wrapping below
            // zero; the stream or the BOF check then reports it.
            const WorkbookStream::Bytes records = stream_.read(bs.offset, end > bs.offset ? end - bs.offset : 0);
            return parser_.readSheet(records, bs.name, lastColumn_);
        } catch (const Exception& e) {
            failReading(path_, e.message());
        }
    }

private:
    QString path_;
    WorkbookStream stream_;
    Biff8Parser parser_;
    int lastColumn_;
    std::vector<QString> names_;
};

} // namespace

std::unique_ptr<Workbook> openXlsWorkbook(const QString& path, const ReadOptions& options)
{
    std::unique_ptr<SheetSource> sheets;
    try {
        if (!QFileInfo::exists(path))
            damaged(QString::fromUtf8("文件不存在"));
        sheets = std::make_unique<XlsSheets>(path, options.lastColumn);
    } catch (const Exception& e) {
        failReading(path, e.message());
    }
    // Stands outside the try because read already names the file in its errors; a second
    // failReading would wrap the message twice.
    return workbookFrom(std::move(sheets), options);
}

} // namespace kx::spreadsheet
