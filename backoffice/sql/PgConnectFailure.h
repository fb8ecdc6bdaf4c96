#pragma once

#include "backoffice/sql/PgConnectionString.h"

#include "platform/core/base/Exception.h"

#include <QString>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// The server refused the login itself (unknown role, wrong or missing password, not allowed
// by the server's rules), as opposed to an unreachable server or a missing database.
class KXBACKOFFICEENGINE_EXPORT LoginRefused : public Exception {
public:
    using Exception::Exception;
};

// Why a PostgreSQL connection could not be opened, in the program's words: the server cannot
// be reached, the login was refused (or wants a password), or the database is missing or
// closed to the user. Found by asking libpq again (a ping, the login itself, the same login
// to the server's maintenance database); libpq's own text goes to the debug log only.
// Raises LoginRefused or kx::Exception with that text.
[[noreturn]] KXBACKOFFICEENGINE_EXPORT void failPgConnect(const PgConnectionParams& params, const QString& password);

} // namespace kx::backoffice
