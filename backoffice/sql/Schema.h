#pragma once

#include <QSqlDatabase>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// The schema version this program writes and reads.
KXBACKOFFICEENGINE_EXPORT int latestSchemaVersion();
// The version recorded in schema_version, 0 for a database without the table or its rows.
KXBACKOFFICEENGINE_EXPORT int schemaVersion(const QSqlDatabase& db);
// No back office in it yet: a SQLite file without tables, a PostgreSQL schema without
// schema_version.
KXBACKOFFICEENGINE_EXPORT bool isEmptyDatabase(const QSqlDatabase& db);
// Opening checks only: a database of another version, or none at all, is refused in words
// that name what to run (kxbackoffice init or migrate, or a newer program).
KXBACKOFFICEENGINE_EXPORT void requireCurrentSchema(const QSqlDatabase& db);
// Creates the schema or applies every migration after the recorded version, each in its own
// transaction; on PostgreSQL also the rights and policies. Run by the administrator
// (kxbackoffice init / migrate). A database written by a newer program is refused.
KXBACKOFFICEENGINE_EXPORT void migrate(const QSqlDatabase& db);
// The same, stopping after version upTo: a back office as an older program left it, for
// testing the migrations from there.
KXBACKOFFICEENGINE_EXPORT void migrate(const QSqlDatabase& db, int upTo);

} // namespace kx::backoffice
