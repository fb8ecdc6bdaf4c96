#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {
class FileReplacement;
}

namespace kx::spreadsheet {

// Writes the parts of a workbook package into a ZIP file through minizip: small parts
// compressed by minizip, long parts as raw deflate data compressed elsewhere (with their CRC and
// size given at the end). Long parts carry ZIP64 sizes, so a part may pass 4 GiB. Failures raise
// the file's failure with the system's reason.
class ZipPartWriter {
public:
    explicit ZipPartWriter(FileReplacement& file);
    ~ZipPartWriter();
    ZipPartWriter(const ZipPartWriter&) = delete;
    ZipPartWriter& operator=(const ZipPartWriter&) = delete;

    void addPart(const char* name, const std::string& content);

    // Returns the file offset at which the part's data begins. Raw parts are numbered from 0
    // in the order they begin.
    std::uint64_t beginRawPart(const char* name);
    void writeRaw(const char* data, std::size_t size);
    void endRawPart(std::uint64_t uncompressedSize, std::uint32_t crc);
    // A raw part whose data were overwritten in place (same size) after it ended: its new CRC,
    // in its local header at once and in the central directory when the package is closed.
    void setRawPartCrc(int part, std::uint32_t crc);

    // Writes the central directory; the file is complete.
    void close();

    // minizip's access to the file.
    struct Io;

private:
    void openEntry(const char* name, bool raw, bool large);
    void check(int result) const;
    void patchCentralDirectory();

    struct RawPart {
        std::string name;
        std::uint64_t headerAt = 0; // of its local header
        std::uint32_t crc = 0;
        bool crcReplaced = false;
    };

    FileReplacement& file_;
    std::unique_ptr<Io> io_;
    void* zip_ = nullptr;
    std::vector<RawPart> rawParts_;
};

} // namespace kx::spreadsheet
