/*
 * Holds one handler in a function-local static, shared by keepAlive(), which calls it unless
 * empty, and setKeepAliveHandler(), which swaps it.
 */
#include "platform/core/base/KeepAlive.h"

#include <utility>

namespace kx {

namespace {
KeepAliveHandler& installed()
{
    static KeepAliveHandler handler;
    return handler;
}
} // namespace

void keepAlive()
{
    if (const KeepAliveHandler& handler = installed())
        handler();
}

KeepAliveHandler setKeepAliveHandler(KeepAliveHandler handler)
{
    KeepAliveHandler previous = std::move(installed());
    installed() = std::move(handler);
    return previous;
}

} // namespace kx
