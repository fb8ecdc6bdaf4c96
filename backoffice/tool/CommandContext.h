#pragma once

#include "backoffice/contract/BackOffice.h"
#include "backoffice/contract/Model.h"
#include "platform/core/base/Exception.h"

#include <QString>
#include <string>

namespace kx::backoffice::tool {

// The back office a command works on: --database FILE or --connection STRING.
struct Target {
    std::string database;
    std::string connection;
    int lockTimeout = ConnectionSettings::defaultLockTimeoutSeconds; // --lock-timeout

    ConnectionSettings settings() const;
    QString describe() const;
};

// A command line the tool cannot act on (exit 2), found after parsing.
class UsageError : public Exception {
public:
    using Exception::Exception;
};

QString fromStd(const std::string& s);
// One line on standard output.
void say(const QString& text);
// Text on standard output as it is.
void write(const QString& text);
// By code first, then by name; raises naming the text when there is none (on PostgreSQL also
// when the role may not see it).
LedgerSet ledgerSetNamed(Database& db, const QString& text);

} // namespace kx::backoffice::tool
