#include "platform/core/files/SignalCleanup.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace kx {

namespace {

constexpr int Places = 16;
constexpr int EndingSignals[] = {SIGTERM, SIGHUP, SIGINT};

enum State : int { Free,
                   Filling,
                   Armed };

// Plain memory and lock-free atomics only: the handler may run at any moment on any thread.
struct Place {
    std::atomic<int> state {Free};
    char path[PATH_MAX];
};
Place places[Places];
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void removeTrackedAndEnd(int signal)
{
    const int saved = errno;
    for (Place& place : places)
        if (place.state.load(std::memory_order_acquire) == Armed)
            ::unlink(place.path);
    // Installed with SA_RESETHAND: the default action is back, and the signal, blocked while
    // this runs, ends the process as soon as the handler returns.
    ::raise(signal);
    errno = saved;
}

void installHandlers()
{
    for (const int signal : EndingSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL
            || (current.sa_flags & SA_SIGINFO) != 0)
            continue;
        struct sigaction action {};
        action.sa_handler = removeTrackedAndEnd;
        sigemptyset(&action.sa_mask);
        for (const int other : EndingSignals)
            sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace

int trackTemporaryName(const QByteArray& path)
{
    static std::once_flag installed;
    std::call_once(installed, installHandlers);
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < Places; ++i) {
        int expected = Free;
        if (!places[i].state.compare_exchange_strong(expected, Filling, std::memory_order_acquire))
            continue;
        std::memcpy(places[i].path, path.constData(), static_cast<size_t>(path.size()) + 1);
        places[i].state.store(Armed, std::memory_order_release);
        return i;
    }
    return -1;
}

void untrackTemporaryName(int ticket)
{
    if (ticket >= 0 && ticket < Places)
        places[ticket].state.store(Free, std::memory_order_release);
}

} // namespace kx
