#include "platform/core/RecordsetBuilder.h"

#include "platform/core/Exception.h"
#include "platform/core/RecordsetStorage.h"
#include "platform/core/RowsetBatch.h"

#include <atomic>
#include <condition_variable>
#include <algorithm>
#include <deque>
#include <map>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

namespace kx {

namespace {

// Rows handed to a converting thread at once; the producer runs ahead by a few batches a
// thread, never by the result.
constexpr std::uint32_t kBatchRows = 1024;
constexpr std::size_t kBatchBytes = std::size_t(16) << 20; // a batch of long texts goes sooner
constexpr int kMostThreads = 4;

int converterCount()
{
    const int cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 1, kMostThreads);
}

// Rows as the producer gave them, numbered in their order.
struct Batch {
    std::uint64_t number = 0;
    RowsetBatch rows;
};

// The same rows converted, in columns of their own.
struct Converted {
    std::vector<Column> columns;
    std::uint32_t rows = 0;
};

} // namespace

// The producer's thread fills batches of texts; threads of the builder's own convert them into
// small columns, which the producer's thread appends, in the batches' order, to the
// recordset's when it hands over the next batch. Producing and converting overlap, and the
// recordset's columns grow on the producer's thread alone (a thread's own allocator arena
// would keep every outgrown buffer).
struct RecordsetBuilder::Impl {
    enum class State { Empty,
                       Rows,
                       Ended,
                       Spoiled };
    State state = State::Empty;
    std::size_t width = 0;
    std::shared_ptr<Recordset::Impl> rows; // the producer's thread only
    Batch filling;
    RecordsetPtr result;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Batch> waiting;
    std::map<std::uint64_t, Converted> converted; // by batch number
    std::uint64_t nextNumber = 0; // of the batch being filled
    std::uint64_t nextToAppend = 0;
    std::size_t mostWaiting = 0;
    bool noMoreBatches = false;
    std::atomic<bool> spoiled {false};
    std::vector<std::thread> workers;
    std::vector<FieldInfo> fields; // the converters' copy

    ~Impl()
    {
        // A rowset that never ended is no result: what waits is dropped, not converted.
        spoiled = true;
        stopWorkers();
    }

    void startWorkers()
    {
        newBatch();
        const int count = converterCount();
        mostWaiting = std::size_t(count) * 2;
        for (int i = 0; i < count; ++i)
            workers.emplace_back([this] { work(); });
    }

    void newBatch()
    {
        filling = Batch();
        filling.number = nextNumber++;
        filling.rows.reserve(width, kBatchRows);
    }

    void stopWorkers()
    {
        if (workers.empty()) return;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            noMoreBatches = true;
        }
        changed.notify_all();
        for (std::thread& w : workers)
            w.join();
        workers.clear();
    }

    void hand(Batch&& batch)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return waiting.size() < mostWaiting; });
        waiting.push_back(std::move(batch));
        lock.unlock();
        changed.notify_all();
    }

    // Appends, in order, what the converters have finished so far; on the producer's thread.
    void collect()
    {
        std::vector<Converted> ready;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            for (auto at = converted.find(nextToAppend); at != converted.end(); at = converted.find(++nextToAppend)) {
                ready.push_back(std::move(at->second));
                converted.erase(at);
            }
        }
        if (spoiled) {
            rows.reset();
            return;
        }
        try {
            for (Converted& part : ready) {
                for (std::size_t c = 0; c < width; ++c)
                    rows->columns[c].appendColumn(part.columns[c]);
                rows->rows += part.rows;
            }
        } catch (...) {
            spoiled = true;
            rows.reset();
        }
    }

    void work()
    {
        for (;;) {
            Batch batch;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [this] { return !waiting.empty() || noMoreBatches; });
                if (waiting.empty()) return;
                batch = std::move(waiting.front());
                waiting.pop_front();
            }
            changed.notify_all();
            if (spoiled.load(std::memory_order_relaxed)) continue;
            Converted part = convert(batch);
            const std::lock_guard<std::mutex> lock(mutex);
            try {
                converted.emplace(batch.number, std::move(part));
            } catch (...) {
                spoiled = true; // no memory to keep it: no recordset, and nothing may leave the thread
            }
        }
    }

    Converted convert(const Batch& batch)
    {
        Converted part;
        try {
            part.columns.reserve(width);
            for (const FieldInfo& f : fields)
                part.columns.emplace_back(f.type, f.numericScale);
            batch.rows.readInto(part.columns, fields);
            part.rows = batch.rows.rows();
        } catch (...) {
            // What reading would refuse, or no memory for it: no recordset.
            spoiled = true;
            part = Converted();
        }
        return part;
    }
};

RecordsetBuilder::RecordsetBuilder() : impl_(std::make_unique<Impl>()) {}

RecordsetBuilder::~RecordsetBuilder() = default;

void RecordsetBuilder::begin(const std::vector<FieldInfo>& fields)
{
    Impl& d = *impl_;
    if (d.state != Impl::State::Empty) throw Exception(QStringLiteral("The rowset has begun already"));
    d.width = fields.size();
    try {
        d.rows = std::make_shared<Recordset::Impl>(rowsetFieldsAsRead(fields));
    } catch (const Exception&) {
        d.state = Impl::State::Spoiled;
        return;
    }
    d.fields = d.rows->fields;
    d.state = Impl::State::Rows;
    d.startWorkers();
}

void RecordsetBuilder::addRowTexts(const std::vector<const QString*>& values)
{
    addRowWith(values.size(), [&](RowsetBatch& b) { b.addRow(values); });
}

void RecordsetBuilder::addRowUtf8(const std::vector<std::string_view>& values)
{
    addRowWith(values.size(), [&](RowsetBatch& b) { b.addRowUtf8(values); });
}

template<typename Add>
void RecordsetBuilder::addRowWith(std::size_t width, Add add)
{
    Impl& d = *impl_;
    if (d.state != Impl::State::Rows && d.state != Impl::State::Spoiled)
        throw Exception(QStringLiteral("A row of the rowset came before its fields or after its end"));
    if (width != d.width)
        throw Exception(QStringLiteral("A row needs %1 values, %2 were given").arg(d.width).arg(width));
    if (d.state == Impl::State::Spoiled) return;
    if (d.spoiled.load(std::memory_order_relaxed)) {
        // Its memory back at once, not at the end.
        d.rows.reset();
        return;
    }
    RowsetBatch& b = d.filling.rows;
    add(b);
    if (b.rows() == kBatchRows || b.textBytes() >= kBatchBytes) {
        d.hand(std::move(d.filling));
        d.newBatch();
        d.collect();
    }
}

void RecordsetBuilder::end()
{
    Impl& d = *impl_;
    if (d.state == Impl::State::Spoiled) return;
    if (d.state != Impl::State::Rows) throw Exception(QStringLiteral("The rowset ended before its fields or twice"));
    const std::uint64_t handed = d.filling.rows.rows() > 0 ? d.nextNumber : d.nextNumber - 1;
    if (d.filling.rows.rows() > 0) d.hand(std::move(d.filling));
    d.filling = Batch();
    d.stopWorkers();
    d.collect();
    // Every batch handed over is in the columns, or there is no recordset.
    if (d.spoiled || d.nextToAppend != handed || d.rows->rows > std::uint32_t(std::numeric_limits<std::int32_t>::max())) {
        d.rows.reset();
        d.state = Impl::State::Spoiled;
        return;
    }
    d.result = Recordset::adopt(std::move(d.rows));
    d.state = Impl::State::Ended;
}

void RecordsetBuilder::addXml(QByteArray xml)
{
    Impl& d = *impl_;
    if (d.state != Impl::State::Empty) throw Exception(QStringLiteral("The rowset has begun already"));
    const QByteArray text = std::move(xml);
    try {
        d.result = Recordset::fromXml(std::string_view(text.constData(), std::size_t(text.size())));
        d.state = Impl::State::Ended;
    } catch (const std::exception&) {
        d.state = Impl::State::Spoiled;
    }
}

RecordsetPtr RecordsetBuilder::take()
{
    if (impl_->state != Impl::State::Ended) return nullptr;
    return std::move(impl_->result);
}

} // namespace kx
