#pragma once

#include <utility>

namespace kx {

// Installs a handler for the lifetime of the scope and puts the previous one back after.
// Install sets the handler of one seam (message box, wait window, save dialog, ...) and
// returns the one it replaces.
template<typename Handler, Handler (*Install)(Handler)>
class ScopedHandler {
public:
    explicit ScopedHandler(Handler handler) : previous_(Install(std::move(handler))) {}
    ~ScopedHandler() { Install(std::move(previous_)); }
    ScopedHandler(const ScopedHandler&) = delete;
    ScopedHandler& operator=(const ScopedHandler&) = delete;

private:
    Handler previous_;
};

} // namespace kx
