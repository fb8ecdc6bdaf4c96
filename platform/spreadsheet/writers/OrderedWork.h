#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kx::spreadsheet {

// Jobs run on worker threads; their results go, in the order the jobs came, to a consumer on a
// thread of its own, so that the thread that submits does neither. At most a fixed number of
// jobs are between submit() and their consuming: submit() waits for room, so memory does not
// grow with the work. The first failure in job order, a job's or the consumer's, ends the
// consuming; submit() and finish() raise it from then on.
class OrderedWork {
public:
    struct Result {
        virtual ~Result() = default;
    };
    using Job = std::function<std::unique_ptr<Result>()>;
    using Consumer = std::function<void(Result&)>;

    OrderedWork(int workers, int inFlight, Consumer consume);
    // Abandoned: jobs not yet run are dropped; running ones are waited for.
    ~OrderedWork();
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    void submit(Job job);
    // Waits until every job's result is consumed; the threads stay for more. Raises the first
    // failure.
    void drain();
    // Waits until every job's result is consumed; the threads end. Raises the first failure.
    void finish();

    // The number of workers that pays on this machine, at most `most`.
    static int workersFor(int most);

private:
    struct Done {
        std::unique_ptr<Result> result;
        std::exception_ptr failure;
    };
    void work();
    void consumeInOrder();
    void stop();

    Consumer consume_;
    const std::uint64_t inFlight_;
    std::mutex mutex_;
    // Each side waits on its own, so that a new job wakes one worker, not every thread.
    std::condition_variable jobReady_; // workers: a job, or the end
    std::condition_variable resultReady_; // the consumer: the next result, or the end
    std::condition_variable roomReady_; // submit and finish: room, a failure, all consumed
    std::deque<std::pair<std::uint64_t, Job>> jobs_;
    std::map<std::uint64_t, Done> done_;
    std::uint64_t submitted_ = 0;
    std::uint64_t consumed_ = 0;
    bool closing_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_; // written by the consumer's thread alone
    std::atomic<bool> failed_ {false};
    std::vector<std::thread> workers_;
    std::thread consumer_;
};

} // namespace kx::spreadsheet
