/*
 * Writes a compound file holding a single stream straight to disk, without keeping the stream in
 * memory. The stream is made of parts that may grow in turns: append() writes full sectors as they
 * fill and records in each part's runs where they landed, while patch() uses those runs to
 * overwrite earlier bytes. finish() joins the parts in index order by chaining their runs in the
 * sector table (FAT), then writes directory, table, DIFAT and lastly the header. It is called
 * once, and no append() may follow it.
 */
#include "platform/spreadsheet/writers/CompoundFileWriter.h"

#include "platform/core/base/Exception.h"
#include "platform/core/files/FileReplacement.h"

#include <QtEndian>

#include <cstring>
#include <algorithm>
#include <vector>

namespace kx::spreadsheet {

namespace {

// Reserved values of the format's sector table. FreeSector and NoEntry share a number, but one
// marks a sector and the other a missing directory link.
constexpr std::uint32_t FreeSector = 0xFFFFFFFF;
constexpr std::uint32_t EndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t FatSector = 0xFFFFFFFD;
constexpr std::uint32_t DifatSector = 0xFFFFFFFC;
constexpr std::uint32_t NoEntry = 0xFFFFFFFF;
constexpr int IdsPerSector = CompoundFileWriter::SectorSize / 4;
constexpr int HeaderDifatIds = 109; // FAT sector ids in the file header; more go to DIFAT sectors
constexpr int EntrySize = 128;
// Table entries built per write: 16384 ids of 4 bytes make 64 KiB, a whole number of sectors.
constexpr std::uint32_t FatSlice = 16384;

void putIds(QByteArray& out, const std::uint32_t* ids, int count)
{
    const qsizetype at = out.size();
    out.resize(at + 4 * count);
    for (int i = 0; i < count; ++i)
        qToLittleEndian<quint32>(ids[i], out.data() + at + 4 * i);
}

// One directory entry: a root storage or a stream.
void putEntry(char* e, const char* name, std::uint8_t type, std::uint32_t child, std::uint32_t start,
              std::uint32_t size)
{
    // The name is widened to UTF-16 and its length stored in bytes with the terminator: "Root
    // Entry" gives (10 + 1) * 2 = 22. The terminator and all fields not set here rely on the
    // caller's zeroed buffer.
    const int length = static_cast<int>(std::strlen(name));
    for (int i = 0; i < length; ++i)
        qToLittleEndian<quint16>(static_cast<unsigned char>(name[i]), e + 2 * i);
    qToLittleEndian<quint16>(static_cast<std::uint16_t>((length + 1) * 2), e + 64);
    e[66] = static_cast<char>(type);
    e[67] = 1; // black: a tree of one node
    // Left and right sibling: none.
    qToLittleEndian<quint32>(NoEntry, e + 68);
    qToLittleEndian<quint32>(NoEntry, e + 72);
    qToLittleEndian<quint32>(child, e + 76);
    qToLittleEndian<quint32>(start, e + 116);
    qToLittleEndian<quint32>(size, e + 120);
}

int difatSectorsFor(int fatSectors)
{
    // Rounds up. A DIFAT sector holds 127 ids, its last slot being the link to the next one: 110
    // to 236 table sectors need one, 237 need two.
    return fatSectors <= HeaderDifatIds ? 0 : (fatSectors - HeaderDifatIds + IdsPerSector - 2) / (IdsPerSector - 1);
}

} // namespace

// The placeholder takes the file's first 512 bytes, so sector n starts at (n + 1) * SectorSize;
// patch() counts on that.
CompoundFileWriter::CompoundFileWriter(FileReplacement& file, const char* streamName, int parts)
    : file_(file), parts_(static_cast<std::size_t>(parts))
{
    Q_ASSERT(std::strlen(streamName) < name_.size());
    std::strncpy(name_.data(), streamName, name_.size() - 1);
    file_.write(QByteArray(SectorSize, '\0')); // the file header, written when the rest is known
}

void CompoundFileWriter::writeSectors(Part& part, const char* data, std::uint32_t sectors)
{
    file_.write(data, static_cast<std::int64_t>(sectors) * SectorSize);
    // Extends the part's last run if nothing else was written since. If part 0 writes four
    // sectors, part 1 one and part 0 one more, part 0 has runs {0,4} and {5,1}, and part 1 has
    // {4,1}.
    if (!part.runs.empty() && part.runs.back().first + part.runs.back().count == sectors_)
        part.runs.back().count += sectors;
    else
        part.runs.push_back({sectors_, sectors});
    sectors_ += sectors;
}

void CompoundFileWriter::append(int index, const char* data, std::int64_t size)
{
    Part& part = parts_[static_cast<std::size_t>(index)];
    part.size += size;
    streamSize_ += size;
    // Fail as soon as the stream outgrows what the file's version holds, not after writing it.
    if (streamSize_ > MaxStreamSize)
        file_.fail(QString::fromUtf8("数据超过.xls文件的大小上限"));
    // Fills the pending sector first. With 500 bytes pending, 600 new ones give 12 to complete it,
    // 512 go out directly and 76 wait in the tail.
    if (part.tailSize > 0) {
        const int n = static_cast<int>(std::min<std::int64_t>(size, SectorSize - part.tailSize));
        std::memcpy(part.tail.data() + part.tailSize, data, static_cast<std::size_t>(n));
        part.tailSize += n;
        data += n;
        size -= n;
        if (part.tailSize < SectorSize)
            return;
        writeSectors(part, part.tail.data(), 1);
        part.tailSize = 0;
    }
    const auto whole = static_cast<std::uint32_t>(size / SectorSize);
    if (whole > 0)
        writeSectors(part, data, whole);
    // The tail stays below a full sector after each call; patch() and finish() build on this.
    const auto rest = static_cast<int>(size % SectorSize);
    std::memcpy(part.tail.data(), data + static_cast<std::int64_t>(whole) * SectorSize, static_cast<std::size_t>(rest));
    part.tailSize = rest;
}

void CompoundFileWriter::patch(int index, std::int64_t offset, const char* data, std::int64_t size)
{
    Part& part = parts_[static_cast<std::size_t>(index)];
    Q_ASSERT(offset >= 0 && offset + size <= part.size);
    // Bytes before this offset are in the file, the others still in the tail; a patch may span
    // both. Its range must lie within what the part has already received.
    const std::int64_t written = part.size - part.tailSize;
    for (; size > 0 && offset < written; ++offset, ++data, --size) {
        std::int64_t sector = offset / SectorSize;
        // Walks the part's runs to turn a sector of the part into one of the file. With runs {0,4}
        // and {5,1}, offset 2100 is sector 4, byte 52: past the first run, so it lands in sector
        // 5, at file offset 6 * 512 + 52 = 3124.
        for (const Run& run : part.runs) {
            if (sector < run.count) {
                file_.writeAt(static_cast<std::int64_t>(run.first + sector + 1) * SectorSize + offset % SectorSize, data, 1);
                break;
            }
            sector -= run.count;
        }
    }
    if (size > 0)
        std::memcpy(part.tail.data() + (offset - written), data, static_cast<std::size_t>(size));
}

void CompoundFileWriter::finish()
{
    std::int64_t streamSize = 0;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        // Parts are joined sector by sector, so padding one in the middle would put stray zeros
        // into the stream.
        if (i + 1 < parts_.size() && parts_[i].tailSize != 0)
            throw Exception(QStringLiteral("CompoundFileWriter: a part before the last ends inside a sector"));
        streamSize += parts_[i].size;
    }
    // Readers look for streams below the cutoff in the mini stream, which this file does not have.
    if (streamSize < MinStreamSize)
        throw Exception(QStringLiteral("CompoundFileWriter: the stream is shorter than the mini-stream cutoff"));
    Part& last = parts_.back();
    if (last.tailSize > 0) {
        // The padding is not part of streamSize, summed above, so the directory still states the
        // exact length.
        std::memset(last.tail.data() + last.tailSize, 0, static_cast<std::size_t>(SectorSize - last.tailSize));
        writeSectors(last, last.tail.data(), 1);
        last.tailSize = 0;
    }

    // Every run in the stream's order with the sector that follows it; then by position in
    // the file, as the table lists them.
    struct Chained {
        Run run;
        std::uint32_t next = EndOfChain;
    };
    std::vector<Chained> chain;
    for (const Part& part : parts_)
        for (const Run& run : part.runs) {
            // Links the last run of one part to the first run of the next as well. Runs {0,4},
            // {5,1} of part 0 and {4,1} of part 1 chain as 0-3, 5, 4.
            if (!chain.empty())
                chain.back().next = run.first;
            chain.push_back({run, EndOfChain});
        }
    // Taken before the sort, which gives up the stream's order.
    const std::uint32_t start = chain.empty() ? EndOfChain : chain.front().run.first;
    std::sort(chain.begin(), chain.end(), [](const Chained& a, const Chained& b) { return a.run.first < b.run.first; });

    const std::uint32_t directory = sectors_;
    // The table covers every sector, its own and those of the DIFAT included.
    int fatSectors = 1;
    // Adding a table sector also adds a sector to cover, hence the search. With 200 data sectors,
    // one table sector covers 128 of 202; two cover 256, enough for 203.
    while (static_cast<std::int64_t>(fatSectors) * IdsPerSector
           < directory + 1 + fatSectors + difatSectorsFor(fatSectors))
        ++fatSectors;
    const int difatSectors = difatSectorsFor(fatSectors);
    const std::uint32_t firstFat = directory + 1;
    const std::uint32_t firstDifat = firstFat + static_cast<std::uint32_t>(fatSectors);
    const std::uint32_t end = firstDifat + static_cast<std::uint32_t>(difatSectors);

    std::size_t at = 0; // the run holding the sector asked for; asked in order
    // Since at only moves forward, sectors must be asked for in ascending order. For the runs 0-3,
    // 5, 4 the table begins 1, 2, 3, 5, EndOfChain, 4.
    auto fatEntry = [&](std::uint32_t sector) -> std::uint32_t {
        if (sector < directory) {
            while (sector >= chain[at].run.first + chain[at].run.count)
                ++at;
            return sector + 1 < chain[at].run.first + chain[at].run.count ? sector + 1 : chain[at].next;
        }
        if (sector == directory)
            return EndOfChain;
        if (sector < firstDifat)
            return FatSector;
        return sector < end ? DifatSector : FreeSector;
    };

    QByteArray dir(SectorSize, '\0');
    // The root's child is entry 1, the stream; the root has no start sector because there is no
    // mini stream.
    putEntry(dir.data(), "Root Entry", 5, 1, EndOfChain, 0);
    putEntry(dir.data() + EntrySize, name_.data(), 2, NoEntry, start, static_cast<std::uint32_t>(streamSize));
    // Unused entries need explicit "none" links, as a zero would point at entry 0.
    for (int i = 2; i < SectorSize / EntrySize; ++i) {
        char* e = dir.data() + i * EntrySize;
        qToLittleEndian<quint32>(NoEntry, e + 68);
        qToLittleEndian<quint32>(NoEntry, e + 72);
        qToLittleEndian<quint32>(NoEntry, e + 76);
    }
    // Directory, table and DIFAT must be written in this order, since their sector numbers were
    // worked out from it.
    file_.write(dir);

    // The table in slices, so that memory stays flat however long the stream.
    const auto entries = static_cast<std::uint32_t>(fatSectors) * IdsPerSector;
    std::vector<std::uint32_t> slice;
    for (std::uint32_t first = 0; first < entries; first += FatSlice) {
        slice.clear();
        for (std::uint32_t i = first; i < std::min(entries, first + FatSlice); ++i)
            slice.push_back(fatEntry(i));
        QByteArray bytes;
        putIds(bytes, slice.data(), static_cast<int>(slice.size()));
        file_.write(bytes);
    }

    if (difatSectors > 0) {
        QByteArray difat;
        // Continues where the header's 109 ids end and runs on across DIFAT sectors. With 110
        // table sectors, the one DIFAT sector holds firstFat + 109, then free slots and
        // EndOfChain.
        auto next = static_cast<std::uint32_t>(HeaderDifatIds);
        for (int d = 0; d < difatSectors; ++d) {
            std::uint32_t ids[IdsPerSector];
            for (int i = 0; i < IdsPerSector - 1; ++i, ++next)
                ids[i] = next < static_cast<std::uint32_t>(fatSectors) ? firstFat + next : FreeSector;
            ids[IdsPerSector - 1] = d + 1 < difatSectors ? firstDifat + static_cast<std::uint32_t>(d) + 1 : EndOfChain;
            putIds(difat, ids, IdsPerSector);
        }
        file_.write(difat);
    }

    QByteArray header(SectorSize, '\0');
    char* h = header.data();
    static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(h, signature, sizeof signature);
    qToLittleEndian<quint16>(0x003E, h + 24); // minor version
    qToLittleEndian<quint16>(0x0003, h + 26); // major version: 512-byte sectors
    qToLittleEndian<quint16>(0xFFFE, h + 28); // little-endian
    qToLittleEndian<quint16>(9, h + 30); // sector size 2^9
    qToLittleEndian<quint16>(6, h + 32); // mini sector size 2^6
    qToLittleEndian<quint32>(static_cast<std::uint32_t>(fatSectors), h + 44);
    qToLittleEndian<quint32>(directory, h + 48);
    qToLittleEndian<quint32>(static_cast<std::uint32_t>(MinStreamSize), h + 56); // mini stream cutoff
    qToLittleEndian<quint32>(EndOfChain, h + 60); // no mini FAT
    // Without DIFAT sectors the chain is marked as ended, since 0 would be a valid sector number.
    qToLittleEndian<quint32>(difatSectors > 0 ? firstDifat : EndOfChain, h + 68);
    qToLittleEndian<quint32>(static_cast<std::uint32_t>(difatSectors), h + 72);
    // Slots beyond the last table sector are marked free for the same reason.
    for (int i = 0; i < HeaderDifatIds; ++i)
        qToLittleEndian<quint32>(i < fatSectors ? firstFat + static_cast<std::uint32_t>(i) : FreeSector, h + 76 + 4 * i);
    // The body was appended right after the header placeholder; the header goes back there.
    file_.writeAt(0, header.constData(), header.size());
}

} // namespace kx::spreadsheet
