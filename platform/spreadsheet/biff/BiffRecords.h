#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "kxspreadsheet_export.h"

// The record layer of the BIFF8 workbook stream, shared by the .xls reader and writer:
// record ids, little-endian access, records continued in CONTINUE records and the
// unicode strings (XLUnicodeRichExtendedString) that may be split across them.
namespace kx::spreadsheet::biff {

namespace rec {
constexpr std::uint16_t Bof = 0x0809;
constexpr std::uint16_t Eof = 0x000A;
constexpr std::uint16_t Continue = 0x003C;
constexpr std::uint16_t Codepage = 0x0042;
constexpr std::uint16_t FilePass = 0x002F;
constexpr std::uint16_t DateMode = 0x0022;
constexpr std::uint16_t Window1 = 0x003D;
constexpr std::uint16_t Window2 = 0x023E;
constexpr std::uint16_t Font = 0x0031;
constexpr std::uint16_t Format = 0x041E;
constexpr std::uint16_t Xf = 0x00E0;
constexpr std::uint16_t Style = 0x0293;
constexpr std::uint16_t BoundSheet = 0x0085;
constexpr std::uint16_t Sst = 0x00FC;
constexpr std::uint16_t ExtSst = 0x00FF;
constexpr std::uint16_t Dimensions = 0x0200;
constexpr std::uint16_t ColInfo = 0x007D;
constexpr std::uint16_t Row = 0x0208;
constexpr std::uint16_t Blank = 0x0201;
constexpr std::uint16_t MulBlank = 0x00BE;
constexpr std::uint16_t Number = 0x0203;
constexpr std::uint16_t Label = 0x0204;
constexpr std::uint16_t BoolErr = 0x0205;
constexpr std::uint16_t String = 0x0207;
constexpr std::uint16_t Rk = 0x027E;
constexpr std::uint16_t MulRk = 0x00BD;
constexpr std::uint16_t LabelSst = 0x00FD;
constexpr std::uint16_t RString = 0x00D6;
constexpr std::uint16_t Formula = 0x0006;
constexpr std::uint16_t MergedCells = 0x00E5;
} // namespace rec

// Largest data part of one record; longer data continues in CONTINUE records.
constexpr int MaxRecordData = 8224;
constexpr std::uint16_t Biff8Version = 0x0600;
constexpr std::uint16_t BofWorkbookGlobals = 0x0005;
constexpr std::uint16_t BofWorksheet = 0x0010;
constexpr int MaxRows = 65536;
constexpr int MaxColumns = 256;
constexpr int MaxStringChars = 32767;

// String option flags.
constexpr std::uint8_t StrHighByte = 0x01;
constexpr std::uint8_t StrExtended = 0x04;
constexpr std::uint8_t StrRich = 0x08;

inline std::uint16_t readU16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t readU32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline double readF64(const unsigned char* p)
{
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Appends little-endian values to a byte buffer.
class KXSPREADSHEET_EXPORT ByteWriter {
public:
    explicit ByteWriter(QByteArray& out) : out_(out) {}
    void u8(std::uint8_t v) { out_.append(static_cast<char>(v)); }
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);
    void f64(double v);
    void bytes(const void* data, qsizetype size) { out_.append(static_cast<const char*>(data), size); }
    void zeros(int count) { out_.append(count, '\0'); }

private:
    QByteArray& out_;
};

// Appends one whole record (header and data); the data must fit one record.
KXSPREADSHEET_EXPORT void appendRecord(QByteArray& out, std::uint16_t id, const QByteArray& data);

// Encodes a string that is not split (LABEL, FORMAT, BOUNDSHEET, FONT): length in one or two
// bytes, the option byte, then 8-bit characters when every character fits, else UTF-16LE.
KXSPREADSHEET_EXPORT void appendUnicodeString(QByteArray& out, const QString& text, int lengthBytes);

// A record whose data may exceed one record, written as the record and CONTINUE records.
// Strings follow the split rule: a string's header never splits, and the part of its
// characters continued in the next record starts with a fresh option byte.
class KXSPREADSHEET_EXPORT ContinuedRecordWriter {
public:
    explicit ContinuedRecordWriter(std::uint16_t id);

    // Plain bytes, which may split anywhere.
    void appendBytes(const QByteArray& data);

    // Where a string begins: its byte offset from the start of the first record and its offset
    // from the start of the record (header included) holding its first byte.
    struct Position {
        qsizetype offset = 0;
        int offsetInRecord = 0;
    };
    Position appendString(const QString& text);

    // Overwrites bytes of the first record's data, e.g. counts known only at the end; only
    // while no records were taken.
    void patchU32(int dataOffset, std::uint32_t value);

    // The records not yet taken, the last one completed.
    const QByteArray& records();
    // Removes and returns the records already complete, so that a long table need not stay in
    // memory; positions stay counted from the first record.
    QByteArray takeCompleted();
    qsizetype completedSize() const { return currentStart_; }

private:
    void startRecord(std::uint16_t id);
    void closeRecord();
    int room() const { return MaxRecordData - currentLength_; }

    QByteArray out_;
    qsizetype taken_ = 0; // bytes already taken from the front
    qsizetype currentStart_ = 0; // header position in out_ of the record being filled
    int currentLength_ = 0;
};

// One record as read, possibly with the data of the CONTINUE records that follow it.
struct KXSPREADSHEET_EXPORT Record {
    std::uint16_t id = 0;
    qsizetype offset = 0; // stream offset of the header
    std::vector<std::span<const unsigned char>> parts; // first data, then each CONTINUE's data
    std::span<const unsigned char> data() const { return parts.front(); }
};

// Walks the records of a stream held in memory. Every read is bounds-checked; a truncated
// record raises kx::Exception.
class KXSPREADSHEET_EXPORT RecordStream {
public:
    explicit RecordStream(std::span<const unsigned char> stream) : stream_(stream) {}
    qsizetype position() const { return pos_; }
    void seek(qsizetype offset);
    bool atEnd() const { return pos_ >= static_cast<qsizetype>(stream_.size()); }
    // The next record with its CONTINUE records gathered; false at the end of the stream.
    bool next(Record& record);
    // The id of the record after the current position, 0 at the end.
    std::uint16_t peekId() const;

private:
    std::span<const unsigned char> stream_;
    qsizetype pos_ = 0;
};

// Reads across the parts of a continued record. Plain values may straddle a boundary;
// string characters continued in the next part begin with an option byte. Reading past the
// end raises kx::Exception.
class KXSPREADSHEET_EXPORT RecordReader {
public:
    explicit RecordReader(const Record& record) : parts_(record.parts) {}
    explicit RecordReader(std::span<const unsigned char> data) : parts_ {data} {}

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    double f64();
    void skip(std::size_t count);
    std::size_t remainingInPart() const;
    bool atEnd() const;
    // XLUnicodeRichExtendedString: length in one or two bytes, option byte, optional run
    // count and extension size, characters, runs and extension (skipped).
    QString unicodeString(int lengthBytes);

private:
    void advancePart();
    std::vector<std::span<const unsigned char>> parts_;
    std::size_t part_ = 0;
    std::size_t pos_ = 0;
};

} // namespace kx::spreadsheet::biff
