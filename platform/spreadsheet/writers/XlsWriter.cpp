#include "platform/spreadsheet/writers/XlsWriter.h"

#include "platform/core/files/FileReplacement.h"
#include "platform/spreadsheet/biff/BiffRecords.h"
#include "platform/spreadsheet/writers/CellBlock.h"
#include "platform/spreadsheet/writers/CompoundFileWriter.h"
#include "platform/spreadsheet/writers/PagedSheetWriter.h"
#include "platform/spreadsheet/writers/SharedStringTable.h"
#include "platform/spreadsheet/writers/Utf8Text.h"
#include "platform/spreadsheet/writers/XlsRecordValues.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>

namespace kx::spreadsheet {

using namespace biff;
using namespace xls;

namespace {

// EXTSST points at every n-th string; positions are kept for every 8th, the smallest n.
constexpr std::uint32_t ExtSstStep = 8;
// The shared strings go to the file in pieces of about this size.
constexpr qsizetype SstChunk = 1 << 16;

QString numberFormat(int decimals)
{
    return decimals <= 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
}

// The RK form of a number when it holds the value exactly.
std::optional<std::uint32_t> rkOf(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    if (v == std::floor(v) && v >= RkIntegerMin && v <= RkIntegerMax && !(v == 0 && std::signbit(v)))
        return (static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) << 2) | RkInteger;
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    if ((bits & RkDroppedDoubleBits) == 0)
        return static_cast<std::uint32_t>(bits >> 32);
    const double hundred = v * 100;
    if (hundred == std::floor(hundred) && hundred >= RkIntegerMin && hundred <= RkIntegerMax) {
        const auto i = static_cast<std::int32_t>(hundred);
        if (static_cast<double>(i) / 100.0 == v)
            return (static_cast<std::uint32_t>(i) << 2) | RkInteger | RkDividedBy100;
    }
    return std::nullopt;
}

QByteArray xfRecord(std::uint16_t font, std::uint16_t format, bool style, std::uint8_t alignment,
                    std::uint8_t used)
{
    QByteArray d;
    ByteWriter w(d);
    w.u16(font);
    w.u16(format);
    w.u16(style ? XfStyle : XfCell);
    w.u8(alignment);
    w.u8(0);
    w.u8(0);
    w.u8(used);
    w.u32(0);
    w.u32(0);
    w.u16(XfPatternColoursAutomatic);
    return d;
}

QByteArray bofRecord(std::uint16_t kind)
{
    QByteArray d;
    ByteWriter w(d);
    w.u16(Biff8Version);
    w.u16(kind);
    w.u16(BofBuild);
    w.u16(BofYear);
    w.u32(BofHistory);
    w.u32(BofLowestVersion);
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

void appendFont(QByteArray& out, bool bold)
{
    QByteArray d;
    ByteWriter w(d);
    w.u16(FontHeight11pt);
    w.u16(0);
    w.u16(FontColourAutomatic);
    w.u16(bold ? FontWeightBold : FontWeightNormal);
    w.u16(0);
    w.u8(0);
    w.u8(0);
    w.u8(FontCharsetGb2312);
    w.u8(0);
    appendUnicodeString(d, QString::fromUtf8("宋体"), 1);
    appendRecord(out, rec::Font, d);
}

// The worksheets' records go to the compound file in writes of exactly Capacity bytes, so that
// where the file's sectors go depends on the records alone, not on how their rows came.
class RecordBuffer {
public:
    RecordBuffer(CompoundFileWriter& out, int part)
        : out_(out), part_(part), data_(std::make_unique<char[]>(Capacity))
    {
    }

    void append(const char* bytes, std::size_t size)
    {
        while (size > 0) {
            const std::size_t n = std::min(size, static_cast<std::size_t>(Capacity - used_));
            std::memcpy(data_.get() + used_, bytes, n);
            used_ += static_cast<int>(n);
            bytes += n;
            size -= n;
            if (used_ == Capacity)
                flush();
        }
    }
    void append(const QByteArray& bytes) { append(bytes.constData(), static_cast<std::size_t>(bytes.size())); }
    void append(const std::string& bytes) { append(bytes.data(), bytes.size()); }
    void flush()
    {
        out_.append(part_, data_.get(), used_);
        used_ = 0;
    }
    // Offset in the part of the next byte.
    std::int64_t position() const { return out_.size(part_) + used_; }
    // Overwrites bytes written before, whether still here or in the file.
    void patch(std::int64_t position, const char* bytes, int size)
    {
        const std::int64_t flushed = out_.size(part_);
        for (int i = 0; i < size; ++i) {
            if (position + i >= flushed)
                data_[static_cast<std::size_t>(position + i - flushed)] = bytes[i];
            else
                out_.patch(part_, position + i, bytes + i, 1);
        }
    }
    void patchU32(std::int64_t position, std::uint32_t value)
    {
        char bytes[4];
        qToLittleEndian<quint32>(value, bytes);
        patch(position, bytes, 4);
    }
    void patchU16(std::int64_t position, std::uint16_t value)
    {
        char bytes[2];
        qToLittleEndian<quint16>(value, bytes);
        patch(position, bytes, 2);
    }

private:
    static constexpr int Capacity = 1 << 20;
    CompoundFileWriter& out_;
    const int part_;
    std::unique_ptr<char[]> data_;
    int used_ = 0;
};

struct SheetPart {
    QString name;
    std::int64_t offset = 0; // of its BOF in the worksheets' part
};

// Where in a worksheet, from its BOF, the width of a column's COLINFO is: after the BOF record
// and the COLINFOs before it, behind the record's header and column range.
std::int64_t columnWidthAt(int column)
{
    return BofRecordSize + std::int64_t(ColInfoRecordSize) * column + 4 + 4;
}

std::uint16_t storedWidth(double chars)
{
    return static_cast<std::uint16_t>(std::lround(std::clamp(chars, 0.0, MaxColumnWidthChars) * ColumnWidthUnitsPerChar));
}

// Appends a filler record, which readers skip as one they do not know, that makes the bytes
// after `at` end on a sector boundary and adds at least `atLeast` bytes.
void appendFiller(QByteArray& out, std::int64_t at, std::int64_t atLeast)
{
    constexpr int Sector = CompoundFileWriter::SectorSize;
    std::int64_t size = FillerMinSize;
    size += (Sector - (at + out.size() + size) % Sector) % Sector;
    while (size < atLeast)
        size += Sector;
    QByteArray d(static_cast<qsizetype>(size - 4), '\0');
    // The future-record header: rt names the record again; grbitFrt (no alert flag) and the
    // eight reserved bytes stay zero.
    qToLittleEndian<quint16>(FillerRecord, d.data());
    appendRecord(out, FillerRecord, d);
}

// A cell record's header and position; returns where its value goes in out.
std::size_t appendCellHeader(std::string& out, std::uint16_t id, int length, int row, int column, std::uint16_t xf)
{
    const std::size_t at = out.size();
    out.resize(at + 4 + static_cast<std::size_t>(length));
    char* p = out.data() + at;
    qToLittleEndian<quint16>(id, p);
    qToLittleEndian<quint16>(static_cast<std::uint16_t>(length), p + 2);
    qToLittleEndian<quint16>(static_cast<std::uint16_t>(row), p + 4);
    qToLittleEndian<quint16>(static_cast<std::uint16_t>(column), p + 6);
    qToLittleEndian<quint16>(xf, p + 8);
    return at + 10;
}

void appendBlank(std::string& out, int row, int column, std::uint16_t xf)
{
    appendCellHeader(out, rec::Blank, 6, row, column, xf);
}

void appendBoolErr(std::string& out, int row, int column, std::uint16_t xf, std::uint8_t value, bool error)
{
    const std::size_t at = appendCellHeader(out, rec::BoolErr, 8, row, column, xf);
    out[at] = static_cast<char>(value);
    out[at + 1] = error ? 1 : 0;
}

void appendNumber(std::string& out, int row, int column, std::uint16_t xf, double value)
{
    if (!std::isfinite(value)) {
        appendBoolErr(out, row, column, xf, ErrorNum, true);
        return;
    }
    if (const auto rk = rkOf(value)) {
        const std::size_t at = appendCellHeader(out, rec::Rk, 10, row, column, xf);
        qToLittleEndian<quint32>(*rk, out.data() + at);
    } else {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        const std::size_t at = appendCellHeader(out, rec::Number, 14, row, column, xf);
        qToLittleEndian<quint64>(bits, out.data() + at);
    }
}

// A text cell whose shared-string number is patched in at the returned offset.
std::size_t appendLabelSst(std::string& out, int row, int column, std::uint16_t xf)
{
    return appendCellHeader(out, rec::LabelSst, 10, row, column, xf);
}

// Rows of a block as cell records. The text cells' shared-string numbers are filled in, in
// order, when they are written.
struct XlsRows final : PagedSheetWriter::Rendered {
    struct Hole {
        std::uint64_t hash = 0;
        std::uint32_t at = 0; // of the number in records
        std::uint32_t cell = 0; // its index in the block
    };
    std::shared_ptr<const CellBlock> cells;
    std::string records;
    std::vector<Hole> holes;
    std::vector<std::uint32_t> rowEnds;
};

// The parts of the "Workbook" stream, in its order.
enum StreamPart : int { GlobalsPart, // from BOF to the worksheets' names, written last
                        StringsPart, // the shared strings as they come, then the rest of the globals
                        WorksheetsPart,
                        PartCount };

} // namespace

namespace {

// The workbook being written. The worksheets stream straight into the compound file's sectors,
// and so do the shared strings, which must come before them; the head of the globals, which
// leads the stream but holds what is known only at the end (the worksheets' names and
// positions), is written last. Repeated texts are shared; a column whose texts do not repeat,
// or a table that has grown to its limit, writes further texts as entries of their own, so
// that memory stays flat.
struct XlsWorkbook {
    explicit XlsWorkbook(FileReplacement& file)
        : compound(file, "Workbook", PartCount), records(compound, WorksheetsPart)
    {
    }

    CompoundFileWriter compound;
    RecordBuffer records;

    bool mergedTitle = false;
    std::vector<ColumnFormat> columns;
    std::vector<std::uint16_t> columnXf;
    std::map<int, std::uint16_t> numberXf; // decimals → XF

    std::vector<SheetPart> sheets;
    std::int64_t rowCountAt = 0; // of the current worksheet's DIMENSIONS

    ContinuedRecordWriter sst {rec::Sst};
    std::optional<SharedStringTable> shared;
    std::vector<std::uint32_t> sstOfShared; // the SST entry of each shared text
    std::uint32_t sstEntries = 0;
    std::uint32_t sstTotal = 0;
    // Every markStep-th entry's position, for EXTSST; thinned as the table grows.
    std::vector<ContinuedRecordWriter::Position> sstMarks;
    std::uint32_t markStep = ExtSstStep;

    std::uint32_t intern(int column, std::string_view utf8, std::uint64_t hash, std::size_t chars);
    void markEntry(std::uint32_t index, ContinuedRecordWriter::Position position);

    // A title or header cell, written in order.
    void addCaption(std::string& out, int row, int column, std::uint16_t xf, const QString& text);
    void renderCell(XlsRows& rows, int blockRow, int row, int column, const CellBlock::Cell& cell) const;
    void write(XlsRows& rows);

    // widths: the columns' widths as far as the rows so far go.
    void startSheet(const QString& name, const std::vector<double>& widths);
    void endSheet(int rows);
    void finishColumnWidths(const std::vector<double>& widths);
    QByteArray sheetHeader(const std::vector<double>& widths) const;
    QByteArray sheetTrailer(bool first) const;
    QByteArray globalsHead(std::vector<qsizetype>& sheetOffsetAt) const;
    QByteArray globalsTail(std::int64_t stringsAt);
    void finish(const std::vector<double>& widths);
};

std::uint32_t XlsWorkbook::intern(int column, std::string_view utf8, std::uint64_t hash, std::size_t chars)
{
    ++sstTotal;
    const int sharedIndex = shared->indexOf(column, utf8, hash, chars);
    if (sharedIndex >= 0 && static_cast<std::size_t>(sharedIndex) < sstOfShared.size())
        return sstOfShared[static_cast<std::size_t>(sharedIndex)];
    const std::uint32_t index = sstEntries++;
    if (sharedIndex >= 0)
        sstOfShared.push_back(index);
    markEntry(index, sst.appendString(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))));
    if (sst.completedSize() >= SstChunk) {
        const QByteArray done = sst.takeCompleted();
        compound.append(StringsPart, done.constData(), done.size());
    }
    return index;
}

void XlsWorkbook::markEntry(std::uint32_t index, ContinuedRecordWriter::Position position)
{
    if (index % markStep != 0)
        return;
    if (sstMarks.size() == 2 * ExtSstMaxBuckets) {
        // Keep every other mark: twice the step, half the marks.
        for (std::size_t i = 0; i < ExtSstMaxBuckets; ++i)
            sstMarks[i] = sstMarks[2 * i];
        sstMarks.resize(ExtSstMaxBuckets);
        markStep *= 2;
        if (index % markStep != 0)
            return;
    }
    sstMarks.push_back(position);
}

void XlsWorkbook::addCaption(std::string& out, int row, int column, std::uint16_t xf, const QString& text)
{
    // Spreadsheets write an empty text as an empty cell; some readers refuse empty shared strings.
    if (text.isEmpty()) {
        appendBlank(out, row, column, xf);
        return;
    }
    std::string utf8;
    appendUtf8(utf8, text);
    const std::size_t at = appendLabelSst(out, row, column, xf);
    qToLittleEndian<quint32>(intern(column, utf8, SharedStringTable::hashOf(utf8), static_cast<std::size_t>(text.size())),
                             out.data() + at);
}

void XlsWorkbook::renderCell(XlsRows& rows, int blockRow, int row, int column, const CellBlock::Cell& cell) const
{
    std::string& out = rows.records;
    const ColumnFormat::Kind kind = columns[static_cast<std::size_t>(column)].kind;
    const std::uint16_t xf = columnXf[static_cast<std::size_t>(column)];
    switch (cell.kind()) {
    case CellValue::Kind::Blank:
        appendBlank(out, row, column, xf);
        break;
    case CellValue::Kind::Text:
        if (cell.textBytes() == 0) {
            appendBlank(out, row, column, xf);
            break;
        }
        rows.holes.push_back({SharedStringTable::hashOf(rows.cells->text(cell)),
                              static_cast<std::uint32_t>(appendLabelSst(out, row, column, xf)),
                              static_cast<std::uint32_t>(rows.cells->index(blockRow, column))});
        break;
    case CellValue::Kind::Number:
        appendNumber(out, row, column, kind == ColumnFormat::Kind::Number ? xf : DefaultXf, cell.number());
        break;
    case CellValue::Kind::Boolean:
        appendBoolErr(out, row, column, DefaultXf, cell.boolean() ? 1 : 0, false);
        break;
    case CellValue::Kind::Date:
        // A date at midnight shows as a date even in a date-time column.
        appendNumber(out, row, column, cell.hasTime() ? DateTimeXf : DateXf, cell.number());
        break;
    }
}

// In order, row by row: each text's shared string, then the row's records.
void XlsWorkbook::write(XlsRows& rows)
{
    std::size_t from = 0;
    std::size_t hole = 0;
    for (const std::uint32_t end : rows.rowEnds) {
        for (; hole < rows.holes.size() && rows.holes[hole].at < end; ++hole) {
            const XlsRows::Hole& h = rows.holes[hole];
            const CellBlock::Cell& cell = rows.cells->cell(h.cell);
            qToLittleEndian<quint32>(intern(rows.cells->columnOf(h.cell), rows.cells->text(cell), h.hash, cell.textChars()),
                                     rows.records.data() + h.at);
        }
        records.append(rows.records.data() + from, end - from);
        from = end;
    }
}

// BOF, the column widths, then DIMENSIONS, in the order the format lays down. The row count
// in DIMENSIONS is patched when the worksheet ends, the widths when the workbook does.
QByteArray XlsWorkbook::sheetHeader(const std::vector<double>& widths) const
{
    QByteArray r = bofRecord(BofWorksheet);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        QByteArray ci;
        ByteWriter cw(ci);
        cw.u16(static_cast<std::uint16_t>(c));
        cw.u16(static_cast<std::uint16_t>(c));
        cw.u16(storedWidth(widths[c]));
        cw.u16(DefaultXf);
        cw.u16(0);
        cw.u16(0);
        appendRecord(r, rec::ColInfo, ci);
    }
    QByteArray d;
    ByteWriter w(d);
    w.u32(0);
    w.u32(0);
    w.u16(0);
    w.u16(static_cast<std::uint16_t>(columns.size()));
    w.u16(0);
    appendRecord(r, rec::Dimensions, d);
    return r;
}

void XlsWorkbook::startSheet(const QString& name, const std::vector<double>& widths)
{
    sheets.push_back({name, records.position()});
    records.append(sheetHeader(widths));
    rowCountAt = records.position() - DimensionsRecordSize + 4 + 4; // DIMENSIONS: first row, then the row after the last
}

void XlsWorkbook::endSheet(int rows)
{
    records.patchU32(rowCountAt, static_cast<std::uint32_t>(rows));
    records.append(sheetTrailer(sheets.size() == 1));
}

// WINDOW2, the merged title, EOF.
QByteArray XlsWorkbook::sheetTrailer(bool first) const
{
    QByteArray r;
    {
        QByteArray d;
        ByteWriter w(d);
        w.u16(first ? Window2Shown | Window2Selected : Window2Shown);
        w.u16(0);
        w.u16(0);
        w.u32(Window2GridColourAutomatic);
        w.u16(0);
        w.u16(0);
        w.u32(0);
        appendRecord(r, rec::Window2, d);
    }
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

// The globals up to the worksheets' names, padded to whole sectors: the stream's first part.
// sheetOffsetAt receives where each BOUNDSHEET's stream position goes.
QByteArray XlsWorkbook::globalsHead(std::vector<qsizetype>& sheetOffsetAt) const
{
    QByteArray g = bofRecord(BofWorkbookGlobals);
    g += u16Record(rec::Codepage, CodepageUtf16);
    {
        QByteArray d;
        ByteWriter w(d);
        w.u16(0);
        w.u16(0);
        w.u16(Window1Width);
        w.u16(Window1Height);
        w.u16(Window1ScrollBarsAndTabs);
        w.u16(0);
        w.u16(0);
        w.u16(1);
        w.u16(Window1TabRatio);
        appendRecord(g, rec::Window1, d);
    }
    g += u16Record(rec::DateMode, 0);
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
    int formatIndex = FirstNumberFormat;
    for (const auto& [decimals, xf] : numberXf)
        format(static_cast<std::uint16_t>(formatIndex++), numberFormat(decimals));

    appendRecord(g, rec::Xf, xfRecord(0, 0, true, XfAlignBottom, XfUsesNone));
    for (int i = 1; i < StyleXfCount; ++i)
        appendRecord(g, rec::Xf, xfRecord(0, 0, true, XfAlignBottom, XfUsesAllButFont));
    appendRecord(g, rec::Xf, xfRecord(0, 0, false, XfAlignBottom, XfUsesNone)); // DefaultXf
    appendRecord(g, rec::Xf, xfRecord(BoldFont, 0, false, XfAlignCentred, XfUsesAll)); // TitleXf
    appendRecord(g, rec::Xf, xfRecord(BoldFont, 0, false, XfAlignCentred, XfUsesAll)); // HeaderXf
    appendRecord(g, rec::Xf, xfRecord(0, DateFormat, false, XfAlignBottom, XfUsesAll));
    appendRecord(g, rec::Xf, xfRecord(0, DateTimeFormat, false, XfAlignBottom, XfUsesAll));
    formatIndex = FirstNumberFormat;
    for (std::size_t i = 0; i < numberXf.size(); ++i)
        appendRecord(g, rec::Xf, xfRecord(0, static_cast<std::uint16_t>(formatIndex++), false, XfAlignBottom, XfUsesAll));
    {
        QByteArray d;
        ByteWriter w(d);
        w.u16(StyleBuiltInXf0);
        w.u8(StyleBuiltInNormal);
        w.u8(StyleNoOutlineLevel);
        appendRecord(g, rec::Style, d);
    }

    for (std::size_t i = 0; i < sheets.size(); ++i) {
        sheetOffsetAt.push_back(g.size() + 4);
        QByteArray d;
        ByteWriter w(d);
        w.u32(0);
        w.u8(0);
        w.u8(0);
        appendUnicodeString(d, sheets[i].name, 1);
        appendRecord(g, rec::BoundSheet, d);
    }

    appendFiller(g, 0, 0);
    return g;
}

// The rest of the globals after the shared strings, which begin at stringsAt in the stream:
// EXTSST, then EOF, with a filler before it so that the worksheets begin on a sector boundary
// and the whole stream is long enough for the compound file's large sectors.
QByteArray XlsWorkbook::globalsTail(std::int64_t stringsAt)
{
    QByteArray g;
    // EXTSST: the position of the first string of every bucket of dsst strings.
    const auto buckets = static_cast<std::uint32_t>(ExtSstMaxBuckets);
    const std::uint32_t perBucket = (sstEntries + buckets - 1) / buckets;
    const std::uint32_t dsst = std::max(markStep, (perBucket + markStep - 1) / markStep * markStep);
    {
        QByteArray d;
        ByteWriter w(d);
        w.u16(static_cast<std::uint16_t>(std::min<std::uint32_t>(dsst, std::numeric_limits<std::uint16_t>::max())));
        for (std::size_t m = 0; m < sstMarks.size(); m += dsst / markStep) {
            w.u32(static_cast<std::uint32_t>(stringsAt + sstMarks[m].offset));
            w.u16(static_cast<std::uint16_t>(sstMarks[m].offsetInRecord));
            w.u16(0);
        }
        appendRecord(g, rec::ExtSst, d);
    }
    const std::int64_t before = stringsAt + compound.size(StringsPart);
    appendFiller(g, before + 4, CompoundFileWriter::MinStreamSize - before - 4 - records.position());
    appendRecord(g, rec::Eof, {});
    return g;
}

// Every worksheet gets the widths of the whole report.
void XlsWorkbook::finishColumnWidths(const std::vector<double>& widths)
{
    for (const SheetPart& sheet : sheets)
        for (std::size_t c = 0; c < widths.size(); ++c)
            records.patchU16(sheet.offset + columnWidthAt(static_cast<int>(c)), storedWidth(widths[c]));
}

void XlsWorkbook::finish(const std::vector<double>& widths)
{
    finishColumnWidths(widths);
    records.flush();
    std::vector<qsizetype> sheetOffsetAt;
    QByteArray head = globalsHead(sheetOffsetAt);

    const QByteArray& strings = sst.records();
    compound.append(StringsPart, strings.constData(), strings.size());
    char counts[8];
    qToLittleEndian<quint32>(sstTotal, counts);
    qToLittleEndian<quint32>(sstEntries, counts + 4);
    compound.patch(StringsPart, 4, counts, sizeof counts);
    const QByteArray tail = globalsTail(head.size());
    compound.append(StringsPart, tail.constData(), tail.size());

    const std::int64_t worksheetsAt = head.size() + compound.size(StringsPart);
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // Within 32 bits: the compound file holds no longer stream.
        const std::int64_t at = worksheetsAt + sheets[i].offset;
        qToLittleEndian<quint32>(static_cast<std::uint32_t>(at), head.data() + sheetOffsetAt[i]);
    }
    compound.append(GlobalsPart, head.constData(), head.size());
    compound.finish();
}

class XlsWriter final : public PagedSheetWriter {
public:
    explicit XlsWriter(const QString& path)
        : PagedSheetWriter(path, MaxRows, MaxColumns), book(file())
    {
    }
    // The writing threads use the workbook: they stop before it goes.
    ~XlsWriter() override { abandon(); }

private:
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
        book.shared.emplace(columnCount());
        book.sst.appendBytes(QByteArray(8, '\0')); // string counts, known at the end
    }

    void startSheet(const QString& name) override
    {
        book.startSheet(name, columnWidths());
    }

    void writeTitle(const QString& title) override
    {
        std::string row;
        book.addCaption(row, 0, 0, TitleXf, title);
        for (int c = 1; c < columnCount(); ++c)
            appendBlank(row, 0, c, TitleXf);
        book.records.append(row);
    }

    void writeHeader(int row, const std::vector<QString>& captions) override
    {
        std::string out;
        for (int c = 0; c < static_cast<int>(captions.size()); ++c)
            book.addCaption(out, row, c, HeaderXf, captions[static_cast<std::size_t>(c)]);
        book.records.append(out);
    }

    std::unique_ptr<Rendered> render(const std::shared_ptr<const CellBlock>& cells, int first, int count,
                                     int sheetRow) const override
    {
        auto rows = std::make_unique<XlsRows>();
        rows->cells = cells;
        rows->records.reserve(static_cast<std::size_t>(count) * 14 * static_cast<std::size_t>(columnCount()));
        rows->rowEnds.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            for (int c = 0; c < columnCount(); ++c)
                book.renderCell(*rows, first + i, sheetRow + i, c, cells->cell(first + i, c));
            rows->rowEnds.push_back(static_cast<std::uint32_t>(rows->records.size()));
        }
        return rows;
    }

    void write(Rendered& rows) override { book.write(static_cast<XlsRows&>(rows)); }

    void endSheet(int rows) override { book.endSheet(rows); }

    void writeWorkbook() override
    {
        book.finish(columnWidths());
    }

    XlsWorkbook book;
};

} // namespace

std::unique_ptr<SheetWriter> createXlsWriter(const QString& path) { return std::make_unique<XlsWriter>(path); }

} // namespace kx::spreadsheet
