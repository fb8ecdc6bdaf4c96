#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace kx::backoffice {

class SqlDatabase;

// A voucher line as the database holds it; the texts are UTF-8 and valid until the next line.
struct StoredLine {
    int date = 0; // yyyymmdd
    std::string_view account;
    std::int64_t amount = 0; // cents
    std::string_view dc;
    std::int64_t foreignAmount = 0; // cents
    std::string_view currency;
    std::int64_t rate = 0; // millionths
    std::string_view type;
    std::string_view preparer;
    std::string_view description;
};

// The voucher lines of a ledger set dated from one day to another, in voucher order, read as
// the database yields them through the engine's own client library on the connection's handle
// (sqlite3 stepping its statement; libpq in single-row mode): nothing of the result is held but
// the current line, and no value passes through a QVariant or a QString. Failures raise as
// sql::fail does (the user's words, busy and right refusals as their exceptions). The server
// enforces the role's rights on PostgreSQL as for every query.
class StoredLines {
public:
    // Raises kx::Exception for a database whose driver hands out no handle of its library.
    static std::unique_ptr<StoredLines> open(SqlDatabase& db);
    virtual ~StoredLines() = default;

    // Starts the lines of a ledger set dated fromDate to toDate (yyyymmdd, inclusive); the
    // lines of the query before, if any were left, are dropped.
    virtual void query(int ledgerSetId, int fromDate, int toDate) = 0;
    // The next line; false after the last.
    virtual bool next(StoredLine& line) = 0;
};

std::unique_ptr<StoredLines> openSqliteLines(SqlDatabase& db);
std::unique_ptr<StoredLines> openPostgresLines(SqlDatabase& db);

} // namespace kx::backoffice
