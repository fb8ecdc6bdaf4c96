#pragma once

#include <QString>

namespace kx::backoffice::tool {

// A new password: from the terminal without echo, asked twice; or, when standard input is not
// a terminal, its first line. Never from the command line, where other users can see it.
// Raises kx::Exception for an empty password or two that differ.
QString readNewPassword(const QString& userCode);

} // namespace kx::backoffice::tool
