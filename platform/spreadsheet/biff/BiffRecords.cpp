/*
 * Writes and reads little-endian records: a 2-byte id, a 2-byte data length, then the data. For
 * writing, ContinuedRecordWriter keeps one record open at the end of its buffer and starts a
 * Continue record when that one has no room left. For reading, RecordStream gathers a record and
 * the Continue records behind it as spans, and RecordReader decodes values across them. The spans
 * point into the caller's bytes, which must therefore outlive both the Record and its reader.
 */
#include "platform/spreadsheet/biff/BiffRecords.h"

#include "platform/core/base/Exception.h"

namespace kx::spreadsheet::biff {

namespace {

// The width is chosen for the whole string: one character above 0xFF, such as U+4E2D, makes every
// character take two bytes. An empty string counts as eight-bit.
bool fitsEightBit(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

// Grows the buffer once and fills it in place; U+4E2D is stored as 2D 4E. Without highByte only
// the low byte is kept, so callers ask fitsEightBit first.
void appendChars(QByteArray& out, const QChar* chars, qsizetype count, bool highByte)
{
    if (highByte) {
        const qsizetype at = out.size();
        out.resize(at + count * 2);
        char* p = out.data() + at;
        for (qsizetype i = 0; i < count; ++i) {
            const char16_t u = chars[i].unicode();
            p[2 * i] = static_cast<char>(u & 0xFF);
            p[2 * i + 1] = static_cast<char>(u >> 8);
        }
    } else {
        const qsizetype at = out.size();
        out.resize(at + count);
        char* p = out.data() + at;
        for (qsizetype i = 0; i < count; ++i)
            p[i] = static_cast<char>(chars[i].unicode());
    }
}

void putU16(char* p, std::uint16_t v)
{
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8);
}

[[noreturn]] void damaged(const char* reason)
{
    throw Exception(QString::fromUtf8(reason));
}

} // namespace

void ByteWriter::u16(std::uint16_t v)
{
    u8(static_cast<std::uint8_t>(v & 0xFF));
    u8(static_cast<std::uint8_t>(v >> 8));
}

void ByteWriter::u32(std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        u8(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

void ByteWriter::f64(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        u8(static_cast<std::uint8_t>((bits >> (8 * i)) & 0xFF));
}

void appendRecord(QByteArray& out, std::uint16_t id, const QByteArray& data)
{
    Q_ASSERT(data.size() <= MaxRecordData);
    ByteWriter w(out);
    w.u16(id);
    w.u16(static_cast<std::uint16_t>(data.size()));
    out.append(data);
}

// The length counts UTF-16 units, not bytes, so with lengthBytes 1 the text may have at most 255
// of them. "A" followed by U+4E2D then gives 02 01 41 00 2D 4E.
void appendUnicodeString(QByteArray& out, const QString& text, int lengthBytes)
{
    ByteWriter w(out);
    if (lengthBytes == 1)
        w.u8(static_cast<std::uint8_t>(text.size()));
    else
        w.u16(static_cast<std::uint16_t>(text.size()));
    const bool high = !fitsEightBit(text);
    w.u8(high ? StrHighByte : 0);
    appendChars(out, text.constData(), text.size(), high);
}

// ---------------------------------------------------------------------------------------

ContinuedRecordWriter::ContinuedRecordWriter(std::uint16_t id) { startRecord(id); }

void ContinuedRecordWriter::startRecord(std::uint16_t id)
{
    currentStart_ = out_.size();
    ByteWriter w(out_);
    w.u16(id);
    // A placeholder for the length, which closeRecord fills in once the data is complete.
    w.u16(0);
    currentLength_ = 0;
}

// Writes the length and changes no other state, so it may run again on the same record: records()
// can be called repeatedly, and appending can go on afterwards.
void ContinuedRecordWriter::closeRecord()
{
    putU16(out_.data() + currentStart_ + 2, static_cast<std::uint16_t>(currentLength_));
}

void ContinuedRecordWriter::appendBytes(const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        // A Continue record is opened only while bytes remain, so data that exactly fills a record
        // leaves no empty one behind. 8230 bytes in a fresh writer become records of 8224 and 6.
        if (room() == 0) {
            closeRecord();
            startRecord(rec::Continue);
        }
        const qsizetype n = std::min<qsizetype>(room(), data.size() - done);
        out_.append(data.constData() + done, n);
        currentLength_ += static_cast<int>(n);
        done += n;
    }
}

ContinuedRecordWriter::Position ContinuedRecordWriter::appendString(const QString& text)
{
    const bool high = !fitsEightBit(text);
    const int charSize = high ? 2 : 1;
    // The header (length and option byte) stays with at least one character.
    const int needed = 3 + (text.isEmpty() ? 0 : charSize);
    // With 4 bytes of room a two-byte string needs 5 and moves to a new record, while an eight-bit
    // one needs 4 and still begins here.
    if (room() < needed) {
        closeRecord();
        startRecord(rec::Continue);
    }
    // Taken after any change of record and before the header is written, so both offsets point at
    // the string's own length field.
    Position at {taken_ + out_.size(), static_cast<int>(out_.size() - currentStart_)};
    ByteWriter w(out_);
    w.u16(static_cast<std::uint16_t>(text.size()));
    w.u8(high ? StrHighByte : 0);
    currentLength_ += 3;

    qsizetype done = 0;
    while (done < text.size()) {
        // A two-byte character is never cut: if a single byte is free, it stays unused and the
        // record closes at 8223.
        if (room() < charSize) {
            closeRecord();
            startRecord(rec::Continue);
            // The option byte is part of the new record's data, leaving 8223 bytes for characters:
            // 4111 two-byte ones and one byte over.
            w.u8(high ? StrHighByte : 0);
            currentLength_ += 1;
        }
        const qsizetype n = std::min<qsizetype>(room() / charSize, text.size() - done);
        appendChars(out_, text.constData() + done, n, high);
        currentLength_ += static_cast<int>(n * charSize);
        done += n;
    }
    return at;
}

void ContinuedRecordWriter::patchU32(int dataOffset, std::uint32_t value)
{
    Q_ASSERT(taken_ == 0);
    // The 4 steps over the record's header. The bytes must have been appended already, since this
    // overwrites and does not grow the buffer.
    char* p = out_.data() + 4 + dataOffset;
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

const QByteArray& ContinuedRecordWriter::records()
{
    closeRecord();
    return out_;
}

// The open record moves to the front of out_, so currentStart_ drops to 0 while taken_ keeps the
// distance. The pieces returned, followed by a last records(), make up the whole output in order.
QByteArray ContinuedRecordWriter::takeCompleted()
{
    QByteArray done = out_.left(currentStart_);
    out_.remove(0, currentStart_);
    taken_ += currentStart_;
    currentStart_ = 0;
    return done;
}

// ---------------------------------------------------------------------------------------

void RecordStream::seek(qsizetype offset)
{
    if (offset < 0 || offset > static_cast<qsizetype>(stream_.size()))
        damaged("工作表位置超出文件范围");
    pos_ = offset;
}

std::uint16_t RecordStream::peekId() const
{
    // A tail of 1 to 3 bytes also gives 0, so it is not taken for a Continue; the following next()
    // raises on it.
    if (pos_ + 4 > static_cast<qsizetype>(stream_.size()))
        return 0;
    return readU16(stream_.data() + pos_);
}

bool RecordStream::next(Record& record)
{
    const auto size = static_cast<qsizetype>(stream_.size());
    if (pos_ >= size)
        return false;
    auto readOne = [&](std::uint16_t& id) -> std::span<const unsigned char> {
        if (pos_ + 4 > size)
            damaged("记录被截断");
        id = readU16(stream_.data() + pos_);
        const std::uint16_t length = readU16(stream_.data() + pos_ + 2);
        if (pos_ + 4 + length > size)
            damaged("记录被截断");
        auto data = stream_.subspan(static_cast<std::size_t>(pos_ + 4), length);
        pos_ += 4 + length;
        return data;
    };
    record.parts.clear();
    record.offset = pos_;
    record.parts.push_back(readOne(record.id));
    // A Continue that comes first, as after a seek to one, is returned as a record of its own and
    // gathers no others.
    while (peekId() == rec::Continue && record.id != rec::Continue) {
        std::uint16_t id;
        record.parts.push_back(readOne(id));
    }
    return true;
}

// ---------------------------------------------------------------------------------------

void RecordReader::advancePart()
{
    ++part_;
    pos_ = 0;
}

std::size_t RecordReader::remainingInPart() const
{
    return part_ < parts_.size() ? parts_[part_].size() - pos_ : 0;
}

// Empty parts still ahead do not count as data, so this can be true before part_ reaches the last
// of them.
bool RecordReader::atEnd() const
{
    for (std::size_t p = part_; p < parts_.size(); ++p)
        if ((p == part_ ? parts_[p].size() - pos_ : parts_[p].size()) > 0)
            return false;
    return true;
}

std::uint8_t RecordReader::u8()
{
    // A loop rather than one step, because a Continue record may hold no data at all.
    while (part_ < parts_.size() && pos_ >= parts_[part_].size())
        advancePart();
    if (part_ >= parts_.size())
        damaged("记录数据不完整");
    return parts_[part_][pos_++];
}

std::uint16_t RecordReader::u16()
{
    if (remainingInPart() >= 2) {
        const auto v = readU16(parts_[part_].data() + pos_);
        pos_ += 2;
        return v;
    }
    // The value straddles two parts. The low byte is read in a statement of its own because the
    // operands of | have no fixed order of evaluation.
    const std::uint16_t lo = u8();
    return static_cast<std::uint16_t>(lo | (u8() << 8));
}

std::uint32_t RecordReader::u32()
{
    const std::uint32_t lo = u16();
    return lo | (static_cast<std::uint32_t>(u16()) << 16);
}

double RecordReader::f64()
{
    unsigned char b[8];
    for (auto& c : b)
        c = u8();
    return readF64(b);
}

void RecordReader::skip(std::size_t count)
{
    while (count > 0) {
        if (part_ >= parts_.size())
            damaged("记录数据不完整");
        const std::size_t n = std::min(count, parts_[part_].size() - pos_);
        pos_ += n;
        count -= n;
        // Ending exactly on a boundary leaves pos_ at the end of the part; the next read steps on
        // by itself.
        if (count > 0)
            advancePart();
    }
}

QString RecordReader::unicodeString(int lengthBytes)
{
    const std::size_t chars = lengthBytes == 1 ? u8() : u16();
    const std::uint8_t options = u8();
    bool high = options & StrHighByte;
    std::uint16_t runs = 0;
    std::uint32_t extension = 0;
    // Both sizes stand before the characters, but what they measure comes after, so they are kept
    // until the text is read.
    if (options & StrRich)
        runs = u16();
    if (options & StrExtended)
        extension = u32();

    QString text;
    text.reserve(static_cast<qsizetype>(std::min<std::size_t>(chars, 65535)));
    std::size_t done = 0;
    while (done < chars) {
        if (remainingInPart() == 0) {
            // The characters continue in the next part, which restates their width.
            advancePart();
            if (part_ >= parts_.size() || parts_[part_].empty())
                damaged("字符串长度超出记录");
            // The width can change within a string: eight-bit characters may be followed by
            // two-byte ones in the next part.
            high = parts_[part_][pos_++] & StrHighByte;
        }
        const std::size_t charSize = high ? 2 : 1;
        const std::size_t available = remainingInPart() / charSize;
        // With one byte left and two needed, the text is broken. With none left, the part held
        // only its option byte and the loop tries the next.
        if (available == 0) {
            if (remainingInPart() > 0)
                damaged("字符串在记录边界处断开");
            continue;
        }
        const std::size_t n = std::min(available, chars - done);
        const unsigned char* p = parts_[part_].data() + pos_;
        if (high) {
            for (std::size_t i = 0; i < n; ++i)
                text.append(QChar(static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8))));
        } else {
            for (std::size_t i = 0; i < n; ++i)
                text.append(QChar(static_cast<char16_t>(p[i])));
        }
        pos_ += n * charSize;
        done += n;
    }
    // Leaves the reader at whatever follows the string: 3 runs and an extension of 10 skip 22
    // bytes.
    skip(static_cast<std::size_t>(runs) * 4);
    skip(extension);
    return text;
}

} // namespace kx::spreadsheet::biff
