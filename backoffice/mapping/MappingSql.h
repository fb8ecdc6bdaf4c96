#pragma once

#include "backoffice/contract/Model.h"
#include "backoffice/sql/LockSpaces.h"

#include <QSqlDatabase>
#include <QSqlQuery>

// What the mapping's store and its history share of their SQL.
namespace kx::backoffice {

// Replacements, restores and prunings of one ledger set's mapping take turns: on PostgreSQL
// two of them would both delete the old rows and then collide inserting the new ones, or a
// restore would copy the rows of a version being pruned. A transaction-scoped advisory lock
// needs no right on any table and is released by the commit or rollback. On SQLite the write
// transaction already excludes every other writer, and this does nothing.
void lockLedgerSetMapping(const QSqlDatabase& db, int ledgerSetId);

// The row at the query's current record whose columns kx_code, sun_code, t1 .. t6, t8 begin
// at column first.
MappingEntry mappingEntryAt(const QSqlQuery& q, int first);

} // namespace kx::backoffice
