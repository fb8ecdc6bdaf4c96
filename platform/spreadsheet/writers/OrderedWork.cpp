/*
 * Runs numbered jobs on several threads and hands their results to one consumer thread in number
 * order. submit() numbers a job and queues it in jobs_, work() runs it and files the outcome in
 * done_ under that number, and consumeInOrder() takes only the number equal to consumed_. The
 * queues, counters and end flags are shared under mutex_, while jobs and the consumer callback run
 * outside it.
 */
#include "platform/spreadsheet/writers/OrderedWork.h"

#include <algorithm>

namespace kx::spreadsheet {

int OrderedWork::workersFor(int most)
{
    // hardware_concurrency() may return 0 when the count is unknown; the clamp then still gives
    // one worker. most must be at least 1.
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores / 2, 1, most);
}

OrderedWork::OrderedWork(int workers, int inFlight, Consumer consume)
    : consume_(std::move(consume)), inFlight_(static_cast<std::uint64_t>(std::max(inFlight, 1)))
{
    // If a thread cannot be started, the destructor will not run for the half-built object, and
    // destroying a joinable std::thread terminates the program, so the threads already started are
    // joined here.
    try {
        for (int i = 0; i < std::max(workers, 1); ++i)
            workers_.emplace_back([this] { work(); });
        consumer_ = std::thread([this] { consumeInOrder(); });
    } catch (...) {
        stop();
        throw;
    }
}

OrderedWork::~OrderedWork() { stop(); }

void OrderedWork::stop()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    jobReady_.notify_all();
    resultReady_.notify_all();
    roomReady_.notify_all();
    for (std::thread& w : workers_)
        if (w.joinable())
            w.join();
    if (consumer_.joinable())
        consumer_.join();
}

void OrderedWork::submit(Job job)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // With inFlight_ 5, 7 submitted and 2 consumed, the caller waits until consumed_ is 3. A
    // failure also ends the wait.
    roomReady_.wait(lock, [this] { return failure_ || submitted_ - consumed_ < inFlight_; });
    if (failure_)
        std::rethrow_exception(failure_);
    jobs_.emplace_back(submitted_++, std::move(job));
    lock.unlock();
    jobReady_.notify_one();
}

void OrderedWork::drain()
{
    std::unique_lock<std::mutex> lock(mutex_);
    roomReady_.wait(lock, [this] { return consumed_ == submitted_; });
    if (failure_)
        std::rethrow_exception(failure_);
}

void OrderedWork::finish()
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        closing_ = true;
        jobReady_.notify_all();
        resultReady_.notify_all();
        roomReady_.wait(lock, [this] { return consumed_ == submitted_; });
    }
    stop();
    if (failure_)
        std::rethrow_exception(failure_);
}

void OrderedWork::work()
{
    for (;;) {
        std::pair<std::uint64_t, Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            jobReady_.wait(lock, [this] { return stopping_ || closing_ || !jobs_.empty(); });
            // closing_ ends a worker only once the queue is empty, so finish() loses no job;
            // stop() empties the queue itself, so workers leave after the job in hand.
            if (jobs_.empty()) {
                if (stopping_ || closing_)
                    return;
                continue;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        Done done;
        // After a failure the remaining jobs only count as done.
        if (!failed_) {
            try {
                done.result = job.second();
            } catch (...) {
                done.failure = std::current_exception();
            }
        }
        job.second = nullptr; // what the job held goes now, not with the next one
        bool next;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            next = job.first == consumed_;
            done_.emplace(job.first, std::move(done));
        }
        // The consumer waits for one result only: the one whose turn it is.
        if (next)
            resultReady_.notify_one();
    }
}

void OrderedWork::consumeInOrder()
{
    for (;;) {
        Done done;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            resultReady_.wait(lock, [this] {
                return stopping_ || done_.count(consumed_) > 0 || (closing_ && consumed_ == submitted_);
            });
            const auto at = done_.find(consumed_);
            if (at == done_.end())
                return;
            done = std::move(at->second);
            done_.erase(at);
        }
        // After a failure the loop goes on taking and counting results without using them;
        // otherwise consumed_ would not reach submitted_, and drain() and finish() would wait for
        // ever.
        if (!failure_) {
            std::exception_ptr failure = done.failure;
            if (!failure && done.result) {
                try {
                    consume_(*done.result);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            if (failure) {
                const std::lock_guard<std::mutex> lock(mutex_);
                failure_ = failure;
                failed_ = true;
            }
        }
        // The result is freed before consumed_ grows, so its memory is gone when submit() is let
        // in with another job.
        done = Done();
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ++consumed_;
        }
        roomReady_.notify_all();
    }
}

} // namespace kx::spreadsheet
