// The record layer: strings split across CONTINUE records and read back.
#include "platform/core/base/Exception.h"
#include "platform/spreadsheet/biff/BiffRecords.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace kx::spreadsheet::biff;

namespace {

// What walk() finds in one run of bytes: the id and data length of each physical record, in file
// order, and the one logical record that RecordStream joins from them.
struct Walked {
    std::vector<std::uint16_t> ids;
    std::vector<int> lengths;
    Record record;
};

// Reads the bytes twice by independent means, so that the joining can be checked against a plain
// walk over the headers. The bytes must hold exactly one logical record: the stream has to be at
// its end after a single next().
Walked walk(const QByteArray& bytes)
{
    Walked w;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    RecordStream stream({data, static_cast<std::size_t>(bytes.size())});
    EXPECT_TRUE(stream.next(w.record));
    EXPECT_TRUE(stream.atEnd());
    // A physical record is a 4-byte header, id then data length, both little-endian, followed by
    // its data. The condition keeps the header reads inside the bytes.
    for (qsizetype at = 0; at + 4 <= bytes.size();) {
        w.ids.push_back(readU16(data + at));
        const int length = readU16(data + at + 2);
        w.lengths.push_back(length);
        at += 4 + length;
    }
    return w;
}

QString repeated(const char* utf8, int times)
{
    QString s;
    const QString piece = QString::fromUtf8(utf8);
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

} // namespace

TEST(BiffRecords, StringsSplitAtTheRecordLimitAndReadBackWhole)
{
    // Lengths chosen so that headers and characters fall on and around the 8224-byte edge.
    const std::vector<std::vector<QString>> cases = {
        {QString(8224 - 8 - 3, QLatin1Char('a')), QStringLiteral("next")}, // header fills the record exactly
        {QString(8224 - 8 - 3 - 2, QLatin1Char('a')), QStringLiteral("xy")}, // 2 bytes left: header moves on
        {QString(8224 - 8 - 3 - 4, QLatin1Char('a')), QStringLiteral("xyz")}, // header plus one character fit
        {repeated("汉", 4106), repeated("字", 3)}, // odd room for UTF-16: character moves on
        {repeated("汉", 20000)}, // one string over several records
        {QString(30000, QLatin1Char('b'))},
        {QString(), QString(), repeated("混合", 5000) + QStringLiteral("latin")},
    };
    // Before the first string's characters come 8 filler bytes and a 3-byte string header. So 8213
    // one-byte characters end at 11 + 8213 = 8224, a full record, and 8209 leave 4 bytes: a header
    // and one character.
    for (const auto& strings : cases) {
        ContinuedRecordWriter writer(0x00FC);
        writer.appendBytes(QByteArray(8, '\0'));
        for (const QString& s : strings)
            writer.appendString(s);
        const QByteArray bytes = writer.records();
        const Walked w = walk(bytes);
        ASSERT_FALSE(w.ids.empty());
        EXPECT_EQ(w.ids.front(), 0x00FC);
        for (std::size_t i = 1; i < w.ids.size(); ++i)
            EXPECT_EQ(w.ids[i], 0x003C);
        // The limit applies to the data alone; the 4 header bytes are not counted in the length.
        for (int length : w.lengths)
            EXPECT_LE(length, MaxRecordData);
        // One part for each physical record shows that the stream took in the whole chain.
        EXPECT_EQ(w.record.parts.size(), w.ids.size());

        RecordReader reader(w.record);
        // Steps over the filler bytes; the strings follow with a 2-byte character count, hence the
        // argument 2 below.
        reader.skip(8);
        for (const QString& s : strings)
            EXPECT_EQ(reader.unicodeString(2), s) << "length " << s.size();
        EXPECT_TRUE(reader.atEnd());
    }
}

// An offset counts from the start of the output, offsetInRecord from the physical record's own
// header. The first string thus has 12 for both: 4 header bytes and 8 filler bytes. Their
// difference must land on a record id.
TEST(BiffRecords, StringPositionsPointAtTheirHeaders)
{
    ContinuedRecordWriter writer(0x00FC);
    writer.appendBytes(QByteArray(8, '\0'));
    std::vector<ContinuedRecordWriter::Position> positions;
    std::vector<QString> strings;
    // About 62,000 bytes of strings, enough to spread the positions over several CONTINUE records.
    for (int i = 0; i < 3000; ++i) {
        strings.push_back(QStringLiteral("string number %1").arg(i));
        positions.push_back(writer.appendString(strings.back()));
    }
    const QByteArray bytes = writer.records();
    // The step of 97 samples 31 of the 3000 strings, from the first record to the last.
    for (std::size_t i = 0; i < strings.size(); i += 97) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + positions[i].offset;
        EXPECT_EQ(readU16(p), strings[i].size());
        const qsizetype recordStart = positions[i].offset - positions[i].offsetInRecord;
        const std::uint16_t id = readU16(reinterpret_cast<const unsigned char*>(bytes.constData()) + recordStart);
        EXPECT_TRUE(id == 0x00FC || id == 0x003C);
    }
}

// The last argument of appendUnicodeString is the width of the character count in bytes, and
// unicodeString must be given the same width to stay in step. The number 0xA1B2C3D4 has its top
// bit set, so a sign-extended byte would show. Reading past the end has to throw.
TEST(BiffRecords, ShortStringsAndLittleEndianValues)
{
    QByteArray b;
    appendUnicodeString(b, QStringLiteral("Sheet1"), 1);
    appendUnicodeString(b, QString::fromUtf8("凭证"), 2);
    ByteWriter(b).f64(-12.5);
    ByteWriter(b).u32(0xA1B2C3D4);
    RecordReader r({reinterpret_cast<const unsigned char*>(b.constData()), static_cast<std::size_t>(b.size())});
    EXPECT_EQ(r.unicodeString(1), QStringLiteral("Sheet1"));
    EXPECT_EQ(r.unicodeString(2), QString::fromUtf8("凭证"));
    EXPECT_EQ(r.f64(), -12.5);
    EXPECT_EQ(r.u32(), 0xA1B2C3D4u);
    EXPECT_TRUE(r.atEnd());
    EXPECT_THROW(r.u8(), Exception);
}

TEST(BiffRecords, TruncatedRecordsRaise)
{
    // The first case stops inside the header. The second has a whole header that announces 16
    // bytes but only one byte of data. The sizes are passed explicitly because the literal holds
    // zero bytes.
    const QByteArray cases[] = {QByteArray("\x09\x08", 2), QByteArray("\x09\x08\x10\x00\x00", 5)};
    for (const QByteArray& bytes : cases) {
        RecordStream stream({reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<std::size_t>(bytes.size())});
        Record r;
        EXPECT_THROW(stream.next(r), Exception);
    }
}

TEST(BiffRecords, TakingCompletedRecordsLeavesTheBytesAndPositionsAsWhole)
{
    // The same strings written once whole and once with the completed records taken after
    // each string: the same bytes, the same positions.
    std::vector<QString> strings;
    // Every third string is two-byte text and the others are Latin, so records end at varying
    // places and inside both kinds of characters.
    for (int i = 0; i < 300; ++i)
        strings.push_back(i % 3 ? QString(97 + i, QLatin1Char('a' + i % 26)) : repeated("汉字", 40 + i));
    ContinuedRecordWriter whole(0x00FC);
    ContinuedRecordWriter taken(0x00FC);
    whole.appendBytes(QByteArray(8, '\0'));
    taken.appendBytes(QByteArray(8, '\0'));
    QByteArray pieces;
    for (const QString& s : strings) {
        const auto a = whole.appendString(s);
        const auto b = taken.appendString(s);
        EXPECT_EQ(a.offset, b.offset);
        EXPECT_EQ(a.offsetInRecord, b.offsetInRecord);
        // Taking the completed records must not restart the offsets: the next string's position
        // still counts the bytes already taken.
        pieces += taken.takeCompleted();
        EXPECT_EQ(taken.completedSize(), 0);
    }
    // The record still being filled is never handed out by takeCompleted(), so records() supplies
    // the tail.
    pieces += taken.records();
    // Guards the test itself: with few records there would be hardly anything to take on the way.
    EXPECT_GT(walk(pieces).record.parts.size(), 5u);
    EXPECT_TRUE(pieces == whole.records());
}
