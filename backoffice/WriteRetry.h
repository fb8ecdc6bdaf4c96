#pragma once

#include "platform/core/Exception.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <chrono>
#include <functional>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// How long an SQLite statement waits for another connection's lock before it gives up.
inline constexpr int sqliteBusyTimeoutMs = 30000;

// The database could not take the statement because others hold its locks (SQLite busy or
// locked; PostgreSQL deadlock, serialisation failure, lock not available). The SQL layer
// raises it in place of the driver's text.
class KXBACKOFFICEENGINE_EXPORT DatabaseBusy : public Exception {
public:
    DatabaseBusy();
    explicit DatabaseBusy(int attempts); // given up after that many attempts
};

// Whether the error is one that running the whole transaction again may cure.
KXBACKOFFICEENGINE_EXPORT bool isBusy(const QSqlError& error);

struct KXBACKOFFICEENGINE_EXPORT WriteRetryPolicy {
    int attempts = 4;
    std::chrono::milliseconds firstPause {250}; // doubled after each further failure
};

// Runs body in a write transaction (on SQLite BEGIN IMMEDIATE, so that two writers never
// meet on upgrading a read lock) and commits it. When the database is busy the transaction
// is rolled back and run again after a pause, up to policy.attempts times in all; then
// DatabaseBusy saying that nothing could be saved. Inside a transaction opened further out,
// body joins it and a busy database is left to the outer one.
KXBACKOFFICEENGINE_EXPORT void inWriteTransaction(const QSqlDatabase& db, const std::function<void()>& body,
                                                  const WriteRetryPolicy& policy = {});

} // namespace kx::backoffice
