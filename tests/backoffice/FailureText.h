#pragma once

#include "platform/core/base/Exception.h"

#include <QString>

namespace kx::backoffice::test {

// The message of the kx::Exception that f raises, or "<no exception>".
inline QString failure(auto&& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.message();
    }
    return QStringLiteral("<no exception>");
}

} // namespace kx::backoffice::test
