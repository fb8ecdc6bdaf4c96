#include "platform/spreadsheet/writers/ParallelDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <new>

namespace kx::spreadsheet {

namespace {

constexpr std::size_t Window = 32768;

// A deflate stream kept by each compressing thread for all its blocks, reset between them, so
// that its state is not made and freed a block at a time.
class Compressor {
public:
    ~Compressor()
    {
        if (level_ >= 0)
            deflateEnd(&z_);
    }
    z_stream& ready(int level)
    {
        if (level_ != level) {
            if (level_ >= 0)
                deflateEnd(&z_);
            level_ = -1;
            z_ = z_stream {};
            if (deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                throw std::bad_alloc();
            level_ = level;
        } else if (deflateReset(&z_) != Z_OK) {
            throw std::bad_alloc();
        }
        return z_;
    }

private:
    z_stream z_ {};
    int level_ = -1;
};

// One block as raw deflate into out (emptied first): primed with the dictionary, ended by a
// full flush, or with the final bit when `last`.
void deflateBlock(const std::string& input, const std::string* dictionary, int level, bool last, std::string& out)
{
    thread_local Compressor compressor;
    z_stream& z = compressor.ready(level);
    if (dictionary && !dictionary->empty()) {
        const std::size_t n = std::min(dictionary->size(), Window);
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary->data() + dictionary->size() - n),
                             static_cast<uInt>(n));
    }
    out.resize(deflateBound(&z, static_cast<uLong>(input.size())) + 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH);
    const bool complete = last ? result == Z_STREAM_END : (result == Z_OK && z.avail_in == 0 && z.avail_out > 0);
    out.resize(out.size() - z.avail_out);
    if (!complete)
        throw std::bad_alloc(); // the bound was too small: cannot happen with deflateBound
}

} // namespace

ParallelDeflate::ParallelDeflate(int level, Sink sink) : level_(level), sink_(std::move(sink))
{
    const int workers = OrderedWork::workersFor(4);
    const int inFlight = workers + 1;
    // Every block in flight holds its input and its output; those come back for the next ones.
    mostSpare_ = static_cast<std::size_t>(2 * inFlight + 2);
    work_ = std::make_unique<OrderedWork>(workers, inFlight, [this](OrderedWork::Result& done) {
        auto& r = static_cast<Result&>(done);
        crc_ = static_cast<std::uint32_t>(crc32_combine(crc_, r.crc, static_cast<z_off_t>(r.input.size())));
        inputSize_ += r.input.size();
        sink_(r.data.data(), r.data.size());
        giveBack(std::move(r.input));
        giveBack(std::move(r.data));
    });
}

// The work's threads stop before the sink and the sums they use go.
ParallelDeflate::~ParallelDeflate() { work_.reset(); }

std::string ParallelDeflate::buffer()
{
    {
        const std::lock_guard<std::mutex> lock(spareLock_);
        if (!spare_.empty()) {
            std::string b = std::move(spare_.back());
            spare_.pop_back();
            b.clear();
            return b;
        }
    }
    std::string b;
    b.reserve(BlockSize);
    return b;
}

void ParallelDeflate::giveBack(std::string b)
{
    const std::lock_guard<std::mutex> lock(spareLock_);
    if (spare_.size() < mostSpare_)
        spare_.push_back(std::move(b));
}

void ParallelDeflate::add(std::string block)
{
    if (block.empty())
        return;
    if (ended_) {
        // The sums are the sink's thread's only while blocks are in flight.
        crc_ = 0;
        inputSize_ = 0;
        previous_.reset();
        ended_ = false;
    }
    // The next block needs only this block's last 32 KiB.
    auto dictionary = previous_;
    previous_ = std::make_shared<const std::string>(block.size() > Window ? block.substr(block.size() - Window) : block);
    const int level = level_;
    work_->submit([this, input = std::move(block), dictionary, level]() mutable -> std::unique_ptr<OrderedWork::Result> {
        auto r = std::make_unique<Result>();
        r->data = buffer();
        deflateBlock(input, dictionary.get(), level, false, r->data);
        r->crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(input.data()), static_cast<uInt>(input.size())));
        r->input = std::move(input);
        return r;
    });
}

void ParallelDeflate::finish()
{
    if (ended_) {
        // A stream without blocks.
        crc_ = 0;
        inputSize_ = 0;
        previous_.reset();
    }
    work_->drain();
    std::string end;
    deflateBlock(std::string(), nullptr, level_, true, end);
    sink_(end.data(), end.size());
    ended_ = true;
}

} // namespace kx::spreadsheet
