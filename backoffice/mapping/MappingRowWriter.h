#pragma once

#include "backoffice/mapping/MappingRows.h"

#include <QByteArray>
#include <QSqlDatabase>

struct sqlite3;
struct sqlite3_stmt;

namespace kx::backoffice {

// A replacement's rows written through the engine's own client library on the Qt connection's
// handle (driverHandle): a worksheet's hundreds of thousands of texts go in as the UTF-8 they
// are, none through a QVariant or a QString. Failures raise as sql::fail does.

// SQLite: one prepared insert into the ledger set's mapping, stepped once a row, inside the
// caller's transaction.
class SqliteMappingInsert {
public:
    SqliteMappingInsert(const QSqlDatabase& db, int ledgerSetId);
    ~SqliteMappingInsert();
    SqliteMappingInsert(const SqliteMappingInsert&) = delete;
    SqliteMappingInsert& operator=(const SqliteMappingInsert&) = delete;

    void insert(const MappingRowTexts& row);

private:
    [[noreturn]] void fail(const QString& what) const;

    const QSqlDriver* driver_;
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// PostgreSQL: the rows as the server's replacement function takes them, a JSON array of arrays
// of kx_code, sun_code, t1 .. t6, t8 (start with an empty text, end with finishJsonRows).
void appendJsonRow(QByteArray& json, const MappingRowTexts& row);
void finishJsonRows(QByteArray& json);
// Replaces the ledger set's mapping by those rows through kx_replace_mapping, inside the caller's
// transaction; the number of the version that keeps the replaced mapping. The server checks the
// right on the ledger set.
int replaceOnServer(const QSqlDatabase& db, int ledgerSetId, const QByteArray& json);

} // namespace kx::backoffice
