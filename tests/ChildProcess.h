#pragma once

// Work done in a child process: bounded in time, so that a case that would hang fails instead,
// and, for the cases about a full disk, on a file system of its own that fills up (a tmpfs of a
// few pages, mounted in the child's own mount namespace, so that nothing outlives the child).
// Mounting needs the super-user's right: without it such a case skips, visibly, except under
// CI=true, where it fails.
#include "tests/Unprivileged.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <csignal>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kx::testing {

inline constexpr int NoSmallDisk = 125;

// work's return value as the child's exit code, 128 + the signal that ended it (SIGALRM after
// seconds), or -1 when no child could be made.
inline int inChild(const std::function<int()>& work, unsigned seconds = 30)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(seconds);
        ::_exit(work());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// work(folder) in a child whose folder (which must exist, empty) is a fresh tmpfs of about
// bytes (whole pages); NoSmallDisk when it could not be mounted.
inline int onSmallDisk(const QString& folder, std::size_t bytes, const std::function<int(const QString&)>& work,
                       unsigned seconds = 60)
{
    return inChild(
        [&] {
            const QByteArray options = "size=" + QByteArray::number(qulonglong(bytes)) + ",mode=0700";
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0)
                return NoSmallDisk;
            return work(folder);
        },
        seconds);
}

inline bool smallDiskMustRun() { return environmentIs("CI", "true"); }

} // namespace kx::testing

// For a case whose child returned code from onSmallDisk: stops it when no tmpfs could be had.
#define KX_GTEST_REQUIRE_SMALL_DISK(code)                                                         \
    do {                                                                                          \
        if ((code) == ::kx::testing::NoSmallDisk) {                                               \
            if (::kx::testing::smallDiskMustRun())                                                \
                FAIL() << "no small tmpfs could be mounted (the test needs the right to mount)"; \
            GTEST_SKIP() << "no small tmpfs could be mounted: the case needs the right to mount";  \
        }                                                                                         \
    } while (false)
