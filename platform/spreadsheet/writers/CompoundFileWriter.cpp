#include "platform/spreadsheet/writers/CompoundFileWriter.h"

#include "platform/core/Exception.h"
#include "platform/core/FileReplacement.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <algorithm>
#include <vector>

namespace kx::spreadsheet {

namespace {

constexpr std::uint32_t FreeSector = 0xFFFFFFFF;
constexpr std::uint32_t EndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t FatSector = 0xFFFFFFFD;
constexpr std::uint32_t DifatSector = 0xFFFFFFFC;
constexpr std::uint32_t NoEntry = 0xFFFFFFFF;
constexpr int IdsPerSector = CompoundFileWriter::SectorSize / 4;
constexpr int HeaderDifatIds = 109; // FAT sector ids in the file header; more go to DIFAT sectors
constexpr int EntrySize = 128;
constexpr std::uint32_t FatSlice = 16384;

void put16(char* p, std::uint16_t v)
{
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8);
}

void put32(char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void putIds(QByteArray& out, const std::uint32_t* ids, int count)
{
    const qsizetype at = out.size();
    out.resize(at + 4 * count);
    for (int i = 0; i < count; ++i)
        put32(out.data() + at + 4 * i, ids[i]);
}

// One directory entry: a root storage or a stream.
void putEntry(char* e, const char* name, std::uint8_t type, std::uint32_t child, std::uint32_t start,
              std::uint32_t size)
{
    const int length = static_cast<int>(std::strlen(name));
    for (int i = 0; i < length; ++i)
        put16(e + 2 * i, static_cast<unsigned char>(name[i]));
    put16(e + 64, static_cast<std::uint16_t>((length + 1) * 2));
    e[66] = static_cast<char>(type);
    e[67] = 1; // black: a tree of one node
    put32(e + 68, NoEntry);
    put32(e + 72, NoEntry);
    put32(e + 76, child);
    put32(e + 116, start);
    put32(e + 120, size);
}

int difatSectorsFor(int fatSectors)
{
    return fatSectors <= HeaderDifatIds ? 0 : (fatSectors - HeaderDifatIds + IdsPerSector - 2) / (IdsPerSector - 1);
}

} // namespace

CompoundFileWriter::CompoundFileWriter(FileReplacement& file, const char* streamName)
    : file_(file), name_(streamName)
{
    Q_ASSERT(name_.size() <= 31);
    put(QByteArray(SectorSize, '\0')); // the file header, written when the rest is known
}

void CompoundFileWriter::put(const QByteArray& bytes) { file_.write(bytes); }

void CompoundFileWriter::appendBody(const char* data, std::int64_t size)
{
    file_.write(data, size);
    bodySize_ += size;
}

void CompoundFileWriter::patchBody(std::int64_t offset, const char* data, std::int64_t size)
{
    Q_ASSERT(offset >= 0 && offset + size <= bodySize_);
    writeAt(SectorSize + offset, data, size);
}

void CompoundFileWriter::writeAt(std::int64_t fileOffset, const char* data, std::int64_t size)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(file_.descriptor(), data, static_cast<std::size_t>(size), static_cast<off_t>(fileOffset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            file_.fail(FileReplacement::reasonOf(n < 0 ? errno : EIO));
        data += n;
        size -= n;
        fileOffset += n;
    }
}

void CompoundFileWriter::finish(const QByteArray& head)
{
    if (head.size() % SectorSize != 0 || head.size() + bodySize_ < MinStreamSize)
        throw Exception(QStringLiteral("CompoundFileWriter: the head must fill whole sectors"));
    const std::int64_t streamSize = head.size() + bodySize_;
    if (streamSize > 0x7FFFFFFFll)
        file_.fail(QString::fromUtf8("数据超过.xls文件的大小上限"));

    if (const int tail = static_cast<int>(bodySize_ % SectorSize))
        put(QByteArray(SectorSize - tail, '\0'));
    put(head);

    const auto bodySectors = static_cast<std::uint32_t>((bodySize_ + SectorSize - 1) / SectorSize);
    const auto headSectors = static_cast<std::uint32_t>(head.size() / SectorSize);
    const std::uint32_t directory = bodySectors + headSectors;
    // The table covers every sector, its own and those of the DIFAT included.
    int fatSectors = 1;
    while (static_cast<std::int64_t>(fatSectors) * IdsPerSector
           < directory + 1 + fatSectors + difatSectorsFor(fatSectors))
        ++fatSectors;
    const int difatSectors = difatSectorsFor(fatSectors);
    const std::uint32_t firstFat = directory + 1;
    const std::uint32_t firstDifat = firstFat + static_cast<std::uint32_t>(fatSectors);

    const std::uint32_t end = firstDifat + static_cast<std::uint32_t>(difatSectors);
    auto fatEntry = [&](std::uint32_t sector) -> std::uint32_t {
        if (sector < bodySectors)
            return sector + 1 < bodySectors ? sector + 1 : EndOfChain;
        if (sector < directory) // the head, chained on to the body
            return sector + 1 < directory ? sector + 1 : (bodySectors > 0 ? 0 : EndOfChain);
        if (sector == directory)
            return EndOfChain;
        if (sector < firstDifat)
            return FatSector;
        return sector < end ? DifatSector : FreeSector;
    };

    QByteArray dir(SectorSize, '\0');
    putEntry(dir.data(), "Root Entry", 5, 1, EndOfChain, 0);
    putEntry(dir.data() + EntrySize, name_.constData(), 2, NoEntry, headSectors > 0 ? bodySectors : 0,
             static_cast<std::uint32_t>(streamSize));
    for (int i = 2; i < SectorSize / EntrySize; ++i) {
        char* e = dir.data() + i * EntrySize;
        put32(e + 68, NoEntry);
        put32(e + 72, NoEntry);
        put32(e + 76, NoEntry);
    }
    put(dir);

    // The table in slices, so that memory stays flat however long the stream.
    const auto entries = static_cast<std::uint32_t>(fatSectors) * IdsPerSector;
    std::vector<std::uint32_t> slice;
    for (std::uint32_t first = 0; first < entries; first += FatSlice) {
        slice.clear();
        for (std::uint32_t i = first; i < std::min(entries, first + FatSlice); ++i)
            slice.push_back(fatEntry(i));
        QByteArray bytes;
        putIds(bytes, slice.data(), static_cast<int>(slice.size()));
        put(bytes);
    }

    if (difatSectors > 0) {
        QByteArray difat;
        auto next = static_cast<std::uint32_t>(HeaderDifatIds);
        for (int d = 0; d < difatSectors; ++d) {
            std::uint32_t ids[IdsPerSector];
            for (int i = 0; i < IdsPerSector - 1; ++i, ++next)
                ids[i] = next < static_cast<std::uint32_t>(fatSectors) ? firstFat + next : FreeSector;
            ids[IdsPerSector - 1] = d + 1 < difatSectors ? firstDifat + static_cast<std::uint32_t>(d) + 1 : EndOfChain;
            putIds(difat, ids, IdsPerSector);
        }
        put(difat);
    }

    QByteArray header(SectorSize, '\0');
    char* h = header.data();
    static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(h, signature, sizeof signature);
    put16(h + 24, 0x003E); // minor version
    put16(h + 26, 0x0003); // major version: 512-byte sectors
    put16(h + 28, 0xFFFE); // little-endian
    put16(h + 30, 9); // sector size 2^9
    put16(h + 32, 6); // mini sector size 2^6
    put32(h + 44, static_cast<std::uint32_t>(fatSectors));
    put32(h + 48, directory);
    put32(h + 56, static_cast<std::uint32_t>(MinStreamSize)); // mini stream cutoff
    put32(h + 60, EndOfChain); // no mini FAT
    put32(h + 68, difatSectors > 0 ? firstDifat : EndOfChain);
    put32(h + 72, static_cast<std::uint32_t>(difatSectors));
    for (int i = 0; i < HeaderDifatIds; ++i)
        put32(h + 76 + 4 * i, i < fatSectors ? firstFat + static_cast<std::uint32_t>(i) : FreeSector);
    // The body was appended right after the header placeholder; the header goes back there.
    writeAt(0, header.constData(), header.size());
}

} // namespace kx::spreadsheet
