#pragma once

#include "platform/spreadsheet/writers/OrderedWork.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kx::spreadsheet {

// Raw deflate of one long stream on all cores: the stream is cut into blocks, each block is
// compressed on its own thread (primed with the 32 KiB before it, ended by a full flush so that
// the outputs join into one valid stream) and handed on in order. A final empty block ends the
// stream. The CRC-32 of the input is the blocks' CRCs joined with crc32_combine. At most a few
// blocks per core are in flight, so memory does not grow with the stream; the threads are a
// fixed few for the whole stream (a thread a block would leave each its own allocator arena).
class ParallelDeflate {
public:
    using Sink = std::function<void(const char* data, std::size_t size)>;
    static constexpr std::size_t BlockSize = 1 << 19;

    // level: zlib's 1 (fastest) to 9. The sink receives the compressed bytes in order, on a
    // thread of the compression's own, one call at a time; what it throws comes out of a later
    // add() or finish().
    ParallelDeflate(int level, Sink sink);
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    // An empty buffer with room for BlockSize bytes, one a compressed block gave back where there
    // is one: for the caller to fill and add, so that blocks do not cost an allocation each.
    std::string buffer();
    // Queues a block of input (any size; BlockSize is what pays).
    void add(std::string block);
    // Compresses what is queued, ends the stream and hands everything to the sink. Blocks added
    // after it start a new stream, on the same threads.
    void finish();

    // Of the stream finish() ended.
    std::uint32_t crc() const { return crc_; }
    std::uint64_t inputSize() const { return inputSize_; }

private:
    struct Result : OrderedWork::Result {
        std::string input;
        std::string data;
        std::uint32_t crc = 0;
    };
    void giveBack(std::string b);

    const int level_;
    Sink sink_;
    std::shared_ptr<const std::string> previous_;
    std::uint32_t crc_ = 0; // on the sink's thread until finish()
    std::uint64_t inputSize_ = 0;
    bool ended_ = false; // finish() ended the stream: the next block starts another
    std::mutex spareLock_;
    std::vector<std::string> spare_;
    std::size_t mostSpare_ = 0;
    std::unique_ptr<OrderedWork> work_;
};

} // namespace kx::spreadsheet
