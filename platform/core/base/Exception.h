#pragma once

#include <QString>
#include <stdexcept>

#include "kxcore_export.h"

namespace kx {

// The run time's exception class: every platform error is one of these, carrying a message
// for the user.
class KXCORE_EXPORT Exception : public std::runtime_error {
public:
    explicit Exception(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

} // namespace kx
