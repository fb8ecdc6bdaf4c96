#pragma once

#include <QByteArray>

#include <cstdint>

namespace kx {
class FileReplacement;
}

namespace kx::spreadsheet {

// Writes a compound file (version 3, 512-byte sectors) that holds one stream, straight into
// its sectors and in one pass. The stream is a head followed by a body, but the body is written
// first, while it is produced: it fills the sectors after the file header in order, and the
// head, known only at the end, goes into the sectors after it. The allocation table chains
// the head's sectors before the body's, so readers see head then body. The table, the
// directory and the file header are written last. Nothing but a write buffer of the caller's
// is held in memory.
class CompoundFileWriter {
public:
    static constexpr int SectorSize = 512;
    // Shorter streams would belong in the mini stream, which this writer does not write.
    static constexpr std::int64_t MinStreamSize = 4096;

    // streamName: ASCII, at most 31 characters.
    CompoundFileWriter(FileReplacement& file, const char* streamName);

    // Appends to the body.
    void appendBody(const char* data, std::int64_t size);
    std::int64_t bodySize() const { return bodySize_; }
    // Overwrites body bytes already appended.
    void patchBody(std::int64_t offset, const char* data, std::int64_t size);

    // Writes the head and completes the file. The head's size must be a whole number of
    // sectors, and head and body together at least MinStreamSize.
    void finish(const QByteArray& head);

private:
    void put(const QByteArray& bytes);
    void writeAt(std::int64_t fileOffset, const char* data, std::int64_t size);

    FileReplacement& file_;
    QByteArray name_;
    std::int64_t bodySize_ = 0;
};

} // namespace kx::spreadsheet
