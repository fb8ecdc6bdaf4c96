#include "platform/spreadsheet/writers/ParallelDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <thread>

namespace kx::spreadsheet {

namespace {

constexpr std::size_t Window = 32768;

// One block as raw deflate: primed with the dictionary, ended by a full flush, or with the
// final bit when `last`.
std::string deflateBlock(const std::string& input, const std::string* dictionary, int level, bool last)
{
    z_stream z {};
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    if (dictionary && !dictionary->empty()) {
        const std::size_t n = std::min(dictionary->size(), Window);
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary->data() + dictionary->size() - n),
                             static_cast<uInt>(n));
    }
    std::string out;
    out.resize(deflateBound(&z, static_cast<uLong>(input.size())) + 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH);
    const bool complete = last ? result == Z_STREAM_END : (result == Z_OK && z.avail_in == 0 && z.avail_out > 0);
    out.resize(out.size() - z.avail_out);
    out.shrink_to_fit(); // in flight until its turn comes: hold only what it needs
    deflateEnd(&z);
    if (!complete)
        throw std::bad_alloc(); // the bound was too small: cannot happen with deflateBound
    return out;
}

} // namespace

ParallelDeflate::ParallelDeflate(int level, Sink sink) : level_(level), sink_(std::move(sink))
{
    const int workers = OrderedWork::workersFor(8);
    work_ = std::make_unique<OrderedWork>(workers, workers + 1, [this](OrderedWork::Result& done) {
        auto& r = static_cast<Result&>(done);
        crc_ = static_cast<std::uint32_t>(crc32_combine(crc_, r.crc, static_cast<z_off_t>(r.inputSize)));
        inputSize_ += r.inputSize;
        sink_(r.data.data(), r.data.size());
    });
}

// The work's threads stop before the sink and the sums they use go.
ParallelDeflate::~ParallelDeflate() { work_.reset(); }

void ParallelDeflate::add(std::string block)
{
    if (block.empty())
        return;
    auto input = std::make_shared<const std::string>(std::move(block));
    auto dictionary = previous_;
    const int level = level_;
    work_->submit([input, dictionary, level]() -> std::unique_ptr<OrderedWork::Result> {
        auto r = std::make_unique<Result>();
        r->data = deflateBlock(*input, dictionary.get(), level, false);
        r->crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(input->data()), static_cast<uInt>(input->size())));
        r->inputSize = input->size();
        return r;
    });
    // The next block needs only this block's last 32 KiB.
    if (input->size() > Window)
        previous_ = std::make_shared<const std::string>(input->substr(input->size() - Window));
    else
        previous_ = input;
}

void ParallelDeflate::finish()
{
    work_->finish();
    const std::string end = deflateBlock(std::string(), nullptr, level_, true);
    sink_(end.data(), end.size());
}

} // namespace kx::spreadsheet
