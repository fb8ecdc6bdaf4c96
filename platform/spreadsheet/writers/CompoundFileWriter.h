#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kxspreadsheet_export.h"

namespace kx {
class FileReplacement;
}

namespace kx::spreadsheet {

// Writes a compound file (version 3, 512-byte sectors) that holds one stream, straight into
// its sectors and in one pass. The stream is made of parts in a fixed order, which may be
// written in any order and interleaved: each part's whole sectors go to the end of the file as
// its data comes, and the allocation table, written last with the directory, chains them in
// the stream's order. So a part known only at the end (the globals of a workbook) can lead the
// stream while the rest streams. Memory holds no more than a partial sector per part and the
// runs of sectors each part was given.
class KXSPREADSHEET_EXPORT CompoundFileWriter {
public:
    static constexpr int SectorSize = 512;
    // Shorter streams would belong in the mini stream, which this writer does not write.
    static constexpr std::int64_t MinStreamSize = 4096;
    // A version-3 stream's size is 31 bits.
    static constexpr std::int64_t MaxStreamSize = 0x7FFFFFFF;

    // streamName: ASCII, at most 31 characters; parts: their number, in the stream's order.
    CompoundFileWriter(FileReplacement& file, const char* streamName, int parts);

    void append(int part, const char* data, std::int64_t size);
    std::int64_t size(int part) const { return parts_[static_cast<std::size_t>(part)].size; }
    // Overwrites bytes of a part appended before.
    void patch(int part, std::int64_t offset, const char* data, std::int64_t size);

    // Completes the file. Every part but the last must fill whole sectors, and all together at
    // least MinStreamSize bytes.
    void finish();

private:
    struct Run {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };
    struct Part {
        std::vector<Run> runs;
        std::int64_t size = 0;
        std::array<char, SectorSize> tail {}; // the partial last sector
        int tailSize = 0;
    };
    void writeSectors(Part& part, const char* data, std::uint32_t sectors);

    FileReplacement& file_;
    std::array<char, 32> name_ {};
    std::vector<Part> parts_;
    std::uint32_t sectors_ = 0; // written after the file header
    std::int64_t streamSize_ = 0;
};

} // namespace kx::spreadsheet
