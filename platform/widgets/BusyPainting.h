#pragma once

#include <functional>
#include <memory>

#include "kxplatform_export.h"

namespace kx {

// Long work on the user-interface thread that keeps the windows painted. While a BusyPainting
// lives, each keepAlive() of the work (platform/core/base/KeepAlive.h) lets the windows repaint,
// resize and move, at most every 50 ms and not in the first 50 ms, and drops what the user
// types or clicks meanwhile, and a request to close a window: none of it is carried out once
// the work is over. A window opened modally during the work (a message box) takes input as
// usual. Nests: an inner scope leaves it to the outer one.
class KXPLATFORM_EXPORT BusyPainting {
public:
    BusyPainting();
    ~BusyPainting();
    BusyPainting(const BusyPainting&) = delete;
    BusyPainting& operator=(const BusyPainting&) = delete;

    // Whether a scope is alive.
    static bool active();

private:
    class Impl;
    std::unique_ptr<Impl> impl_; // null for an inner scope
    std::function<void()> previous_; // the keep-alive handler before the outer scope
};

} // namespace kx
