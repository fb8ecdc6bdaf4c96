/*
 * Makes and reads compound files through libgsf, and checks their allocation tables without it.
 * The reading and writing helpers each open and release their own libgsf objects and share no
 * state. The table check works on the raw bytes of a file and gathers faults as text instead of
 * stopping at the first, so a test can show them together. A small helper frames data as a single
 * BIFF record.
 */
#include "CompoundFiles.h"

#include <QFile>
#include <QtEndian>

#include <vector>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

namespace kx::testing {

// The order of closing matters: the child first, then the container, which writes its directory
// and tables into the sink as it closes, and the sink last.
void writeCompoundFile(const QString& path, const char* streamName, const QByteArray& bytes)
{
    gsf_init();
    GsfOutput* sink = gsf_output_stdio_new(QFile::encodeName(path).constData(), nullptr);
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    GsfOutput* child = gsf_outfile_new_child(ole, streamName, FALSE);
    gsf_output_write(child, bytes.size(), reinterpret_cast<const guint8*>(bytes.constData()));
    gsf_output_close(child);
    g_object_unref(child);
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    gsf_output_close(sink);
    g_object_unref(sink);
}

// Gives an empty array when the file does not open, is not a compound file or lacks the stream; an
// empty stream looks the same to the caller.
QByteArray readCompoundStream(const QString& path, const char* streamName)
{
    gsf_init();
    GsfInput* input = gsf_input_stdio_new(QFile::encodeName(path).constData(), nullptr);
    if (!input)
        return {};
    GsfInfile* ole = gsf_infile_msole_new(input, nullptr);
    // The container holds its own reference to the input, so ours is dropped here, before the
    // check, and is released on failure too.
    g_object_unref(input);
    if (!ole)
        return {};
    GsfInput* stream = gsf_infile_child_by_name(ole, streamName);
    g_object_unref(ole);
    if (!stream)
        return {};
    QByteArray bytes(static_cast<qsizetype>(gsf_input_size(stream)), '\0');
    gsf_input_read(stream, bytes.size(), reinterpret_cast<guint8*>(bytes.data()));
    g_object_unref(stream);
    return bytes;
}

// Follows the FAT from the header through the DIFAT chain, then checks that the sectors found are
// marked for what they are.
FatLayout fatLayoutOf(const QByteArray& file)
{
    constexpr std::uint32_t Free = 0xFFFFFFFF, End = 0xFFFFFFFE, Fat = 0xFFFFFFFD, Difat = 0xFFFFFFFC;
    FatLayout l;
    // A read beyond the end gives Free, so a cut-off file ends up as faults and not as an access
    // outside the bytes.
    const auto u32 = [&](qint64 at) {
        return at + 4 <= file.size() ? qFromLittleEndian<quint32>(file.constData() + at) : Free;
    };
    // The header takes the first 512 bytes, so sector 0 starts at 512 and sector 3 at 2048.
    const auto sectorAt = [](std::uint32_t sector) { return (static_cast<qint64>(sector) + 1) * 512; };
    const auto sectors = static_cast<std::uint32_t>(file.size() / 512 - 1);
    l.fatSectors = u32(44);
    l.difatSectors = u32(72);
    std::vector<std::uint32_t> fat;
    // The 109 entries from offset 76 fill the header to byte 512. Those past the counted FAT
    // sectors must be free.
    for (int i = 0; i < 109; ++i) {
        const std::uint32_t id = u32(76 + 4 * i);
        if (fat.size() < l.fatSectors)
            fat.push_back(id);
        else if (id != Free)
            l.faults << QStringLiteral("header entry %1 after the last FAT sector is not free").arg(i);
    }
    std::vector<std::uint32_t> difat;
    if (l.difatSectors == 0 && u32(68) != End)
        l.faults << QStringLiteral("no DIFAT sector, but a first one is named");
    for (std::uint32_t next = u32(68); next != End;) {
        // The size test ends a chain that loops back on itself, which would otherwise never reach
        // End.
        if (next >= sectors || difat.size() > sectors) {
            l.faults << QStringLiteral("the DIFAT chain leaves the file at %1").arg(next);
            break;
        }
        difat.push_back(next);
        for (int i = 0; i < 127; ++i) {
            const std::uint32_t id = u32(sectorAt(next) + 4 * i);
            if (fat.size() < l.fatSectors)
                fat.push_back(id);
            else if (id != Free)
                l.faults << QStringLiteral("DIFAT entry %1 after the last FAT sector is not free").arg(i);
        }
        // The 127 entries take 508 bytes; the last 4 name the next DIFAT sector.
        next = u32(sectorAt(next) + 508);
    }
    if (difat.size() != l.difatSectors)
        l.faults << QStringLiteral("the header counts %1 DIFAT sectors, the chain has %2").arg(l.difatSectors).arg(difat.size());
    if (fat.size() != l.fatSectors)
        l.faults << QStringLiteral("the header counts %1 FAT sectors, the DIFAT names %2").arg(l.fatSectors).arg(fat.size());
    // Widened to 64 bits because a damaged count times 128 could overflow 32.
    if (static_cast<std::uint64_t>(l.fatSectors) * 128 < sectors)
        l.faults << QStringLiteral("%1 FAT sectors cannot cover %2 sectors").arg(l.fatSectors).arg(sectors);
    // Looks up a sector's own FAT entry: sector 300 is entry 44 of the third FAT sector, as 300 =
    // 2 * 128 + 44.
    const auto entry = [&](std::uint32_t sector) {
        return sector / 128 < fat.size() ? u32(sectorAt(fat[sector / 128]) + 4 * (sector % 128)) : Free;
    };
    for (std::uint32_t id : fat)
        if (id >= sectors || entry(id) != Fat)
            l.faults << QStringLiteral("FAT sector %1 is not marked as one").arg(id);
    for (std::uint32_t id : difat)
        if (entry(id) != Difat)
            l.faults << QStringLiteral("DIFAT sector %1 is not marked as one").arg(id);
    return l;
}

// Id and length go low byte first, so 0x0809 is stored as 09 08. The data is not split, and its
// length must fit in 16 bits.
QByteArray biffRecord(quint16 id, const QByteArray& data)
{
    QByteArray r;
    r.append(static_cast<char>(id & 0xFF));
    r.append(static_cast<char>(id >> 8));
    r.append(static_cast<char>(data.size() & 0xFF));
    r.append(static_cast<char>(data.size() >> 8));
    return r + data;
}

} // namespace kx::testing
