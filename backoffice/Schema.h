#pragma once

#include <QSqlDatabase>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// The schema version this program writes and reads.
KXBACKOFFICEENGINE_EXPORT int latestSchemaVersion();
// The version recorded in schema_version, 0 for a database without the table's rows.
KXBACKOFFICEENGINE_EXPORT int schemaVersion(const QSqlDatabase& db);
// Applies every migration after the recorded version, each in its own transaction. A database
// written by a newer program is refused with a clear text.
KXBACKOFFICEENGINE_EXPORT void migrate(const QSqlDatabase& db);

} // namespace kx::backoffice
