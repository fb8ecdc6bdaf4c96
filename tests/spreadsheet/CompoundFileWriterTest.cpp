// CompoundFileWriter read back by libgsf's compound-file reader: the parts in the stream's
// order whatever order they were written in, patches in place (across a sector boundary too),
// and allocation tables long enough for one DIFAT sector and more, at their boundaries.
#include "CompoundFiles.h"
#include "WriterFixtures.h"

#include "platform/core/base/Exception.h"
#include "platform/core/files/FileReplacement.h"
#include "platform/spreadsheet/biff/BiffRecords.h"
#include "platform/spreadsheet/writers/CompoundFileWriter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kx;
using namespace kx::spreadsheet;
using namespace kx::testing;

namespace {

// One append of size bytes to a part; the content comes from pattern().
struct Write {
    int part;
    int size;
};
// Bytes overwritten in place; the offset counts from the start of the part, not of the stream.
struct Patch {
    int part;
    int offset;
    QByteArray bytes;
};
// The writes run in the listed order, then the patches. The expected stream is the parts joined by
// index; needsDifat tells whether the header must count a DIFAT sector.
struct Case {
    const char* name;
    int parts;
    std::vector<Write> writes;
    std::vector<Patch> patches;
    bool needsDifat;
};

// Bytes that tell every position apart.
QByteArray pattern(int part, qsizetype from, int size)
{
    // The term p * 7 alone repeats after 256 bytes, which would make 512-byte sectors alike. The
    // quotient by 251 shifts it: in part 0, position 0 gives 0 and position 512 gives 2, so
    // swapped neighbours are noticed.
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>((from + i) * 7 + part * 101 + (from + i) / 251);
    return b;
}

// A stream of the given number of sectors, its head written last as a workbook's globals are.
void writeStreamOfSectors(const QString& file, int sectors, QByteArray& stream)
{
    // The head is exactly two sectors because a part before the last must end on a sector
    // boundary; the body takes the rest, so sectors must be above 2.
    const QByteArray head = pattern(0, 0, 2 * 512);
    const QByteArray body = pattern(1, 0, (sectors - 2) * 512);
    FileReplacement out(file);
    CompoundFileWriter writer(out, "Workbook", 2);
    for (qsizetype at = 0; at < body.size(); at += 1 << 20)
        writer.append(1, body.constData() + at, std::min<qsizetype>(1 << 20, body.size() - at));
    writer.append(0, head.constData(), head.size());
    writer.finish();
    out.commit();
    // Part order, although the body was appended first.
    stream = head + body;
}

} // namespace

// The header names 109 FAT sectors, each DIFAT sector 127 more. At each boundary: the last
// stream that fits, and one sector more.
TEST(CompoundFileWriter, DifatBoundariesReadBack)
{
    // A FAT sector has 128 entries and also covers the directory, FAT and DIFAT sectors. For 13842
    // sectors: 13842 + 1 directory + 109 FAT = 13952 = 109 * 128, exactly full. For 29970: 29970 +
    // 1 + 236 + 1 = 30208 = 236 * 128.
    const struct {
        int sectors;
        std::uint32_t fatSectors;
        std::uint32_t difatSectors;
    } cases[] = {
        {13842, 109, 0}, // the most the header's FAT sectors cover
        {13843, 110, 1},
        {29970, 236, 1}, // the most one DIFAT sector covers
        {29971, 237, 2},
        {30050, 237, 2}, // an .xls of 15.4 MB
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sectors);
        const QString file = dir.filePath(QStringLiteral("%1.cfb").arg(c.sectors));
        QByteArray stream;
        writeStreamOfSectors(file, c.sectors, stream);
        const QByteArray bytes = readFile(file);
        // The header, the stream, one directory sector, then the FAT and DIFAT sectors, 512 bytes
        // each.
        EXPECT_EQ(bytes.size(), (1 + c.sectors + 1 + static_cast<qint64>(c.fatSectors) + c.difatSectors) * 512);
        const FatLayout layout = fatLayoutOf(bytes);
        EXPECT_EQ(layout.fatSectors, c.fatSectors);
        EXPECT_EQ(layout.difatSectors, c.difatSectors);
        EXPECT_TRUE(layout.faults.isEmpty()) << layout.faults.join(u'\n').toStdString();
        const QByteArray read = readCompoundStream(file, "Workbook");
        EXPECT_EQ(read.size(), stream.size());
        // Compared as a bool so that a mismatch does not print megabytes; the size check above
        // gives the readable message.
        EXPECT_TRUE(read == stream);
    }
}

TEST(CompoundFileWriter, StreamReadsBackInPartOrder)
{
    std::vector<Write> big;
    // 8 MiB and 4096 bytes make 16392 sectors, more than the 13952 that 109 FAT sectors can cover.
    for (int i = 0; i < 8; ++i) {
        big.push_back({1, 1 << 20});
        big.push_back({0, 512});
    }
    const std::vector<Case> cases = {
        {"one part, a partial last sector", 1, {{0, 5000}}, {{0, 4999, "z"}}, false},
        {"interleaved parts",
         3,
         {{2, 700}, {1, 512}, {2, 1300}, {1, 1024}, {2, 100}, {0, 512}},
         {{2, 510, "ABCD"}, {1, 0, "head"}, {2, 2001, "xy"}},
         false},
        {"an empty part between", 3, {{2, 4096}, {0, 1024}}, {}, false},
        {"past 109 FAT sectors", 2, big, {{1, (3 << 20) - 2, "1234"}}, true},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QString::fromUtf8(c.name) + ".cfb");
        std::vector<QByteArray> expected(static_cast<std::size_t>(c.parts));
        {
            // The inner block destroys the writer and the replacement before the file is read
            // back.
            FileReplacement out(file);
            CompoundFileWriter writer(out, "Workbook", c.parts);
            for (const Write& w : c.writes) {
                QByteArray& part = expected[static_cast<std::size_t>(w.part)];
                // Starting at the part's present size continues the pattern across separate
                // appends, so a piece put in the wrong place changes the bytes.
                const QByteArray bytes = pattern(w.part, part.size(), w.size);
                writer.append(w.part, bytes.constData(), bytes.size());
                part += bytes;
                EXPECT_EQ(writer.size(w.part), part.size());
            }
            // Patches such as the one at 510 in part 2 cover bytes on both sides of a sector
            // boundary at 512.
            for (const Patch& p : c.patches) {
                writer.patch(p.part, p.offset, p.bytes.constData(), p.bytes.size());
                expected[static_cast<std::size_t>(p.part)].replace(p.offset, p.bytes.size(), p.bytes);
            }
            writer.finish();
            out.commit();
        }
        QByteArray stream;
        for (const QByteArray& part : expected)
            stream += part;
        const QByteArray read = readCompoundStream(file, "Workbook");
        EXPECT_EQ(read.size(), stream.size());
        EXPECT_TRUE(read == stream);
        const QByteArray header = readFile(file).left(512);
        // Offset 72 of the header holds the number of DIFAT sectors.
        const auto difat = biff::readU32(reinterpret_cast<const unsigned char*>(header.constData()) + 72);
        EXPECT_EQ(difat > 0, c.needsDifat);
    }
}

// Each case breaks one rule only. The first is 8292 bytes long, but part 0 stops at byte 100 of
// its sector. The second has a full sector in part 0, but its 612 bytes are below the 4096-byte
// cutoff. The appends are accepted and finish() throws, since only then are the final sizes known.
TEST(CompoundFileWriter, RefusesWhatItCannotChain)
{
    QTemporaryDir dir;
    const std::vector<std::pair<const char*, std::vector<Write>>> cases = {
        {"a part before the last ends inside a sector", {{0, 100}, {1, 8192}}},
        {"shorter than the mini-stream cutoff", {{0, 512}, {1, 100}}},
    };
    for (const auto& [name, writes] : cases) {
        SCOPED_TRACE(name);
        FileReplacement out(dir.filePath(QString::fromUtf8(name)));
        CompoundFileWriter writer(out, "Workbook", 2);
        for (const Write& w : writes) {
            const QByteArray bytes = pattern(w.part, 0, w.size);
            writer.append(w.part, bytes.constData(), bytes.size());
        }
        EXPECT_THROW(writer.finish(), Exception);
    }
}
