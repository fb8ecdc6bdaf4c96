#pragma once

#include <QSqlDatabase>

namespace kx::backoffice {

// The schema version this program writes and reads.
int latestSchemaVersion();
// The version recorded in schema_version, 0 for a database without the table's rows.
int schemaVersion(const QSqlDatabase& db);
// Applies every migration after the recorded version, each in its own transaction. A database
// written by a newer program is refused with a clear text.
void migrate(const QSqlDatabase& db);

} // namespace kx::backoffice
