#pragma once

#include <QSqlDriver>
#include <QVariant>

// The one way the engine reaches the client library under a Qt connection: SQLite's and
// libpq's own handles, for what Qt's driver does not pass on (the system error behind a failed
// write, a connection that is gone, the voucher lines stepped without Qt's rows).
namespace kx::backoffice {

// The driver's own connection, under the struct name its library gives it ("sqlite3*",
// "pg_conn*"); none when the driver is another or holds no connection.
template<typename Handle>
Handle* driverHandle(const QSqlDriver* driver, const char* typeName)
{
    if (!driver)
        return nullptr;
    const QVariant v = driver->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), typeName) != 0)
        return nullptr;
    return *static_cast<Handle* const*>(v.constData());
}

} // namespace kx::backoffice
