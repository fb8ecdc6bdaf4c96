#pragma once

#include "platform/core/base/Exception.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <chrono>
#include <functional>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// The database could not take the statement because others hold its locks (SQLite busy or
// locked; PostgreSQL deadlock, serialisation failure, lock not available). The SQL layer
// raises it in place of the driver's text.
class KXBACKOFFICEENGINE_EXPORT DatabaseBusy : public Exception {
public:
    DatabaseBusy();
};

// A wait for another connection's lock that ran out (PostgreSQL's lock_timeout, SQLite's busy
// timeout, both ConnectionSettings::lockTimeoutSeconds): the holder kept it all that time, so
// trying again would only wait as long once more.
class KXBACKOFFICEENGINE_EXPORT LockWaitTimedOut : public DatabaseBusy {
};

enum class BusyKind { NotBusy,
                      Conflict, // came at once (deadlock, serialisation): running again may cure it
                      WaitedOut }; // the lock timeout passed
KXBACKOFFICEENGINE_EXPORT BusyKind busyKind(const QSqlError& error);
inline bool isBusy(const QSqlError& error) { return busyKind(error) != BusyKind::NotBusy; }

struct KXBACKOFFICEENGINE_EXPORT WriteRetryPolicy {
    int attempts = 4;
    std::chrono::milliseconds firstPause {250}; // doubled after each further failure
};

// Runs body in a write transaction (on SQLite BEGIN IMMEDIATE, so that two writers never
// meet on upgrading a read lock) and commits it. When a conflict with another writer stops it
// the transaction is rolled back and run again after a pause, up to policy.attempts times in
// all; a lock wait that ran out ends it at once. Either way DatabaseBusy says that nothing
// was saved, so the caller waits at most the lock timeout (plus the few pauses of conflicts).
// Inside a transaction opened further out, body joins it and a busy database is left to the
// outer one.
KXBACKOFFICEENGINE_EXPORT void inWriteTransaction(const QSqlDatabase& db, const std::function<void()>& body,
                                                  const WriteRetryPolicy& policy = {});

} // namespace kx::backoffice
