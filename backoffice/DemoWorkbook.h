#pragma once

#include "backoffice/BackOffice.h"

#include <QString>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// `<data dir>/demo-mapping.xlsx`: beside the embedded database file.
KXBACKOFFICEENGINE_EXPORT QString defaultDemoWorkbookPath(const ConnectionSettings& settings);

// Writes the stored mapping of every ledger set as a mapping workbook: one worksheet per
// ledger set named exactly as the ledger set, five header rows, data from row 6 in the columns
// kxCode, T1, T2, T3, sunCode, T4, T5, T6, T8. Written beside the target and renamed over it
// when complete. Raises kx::Exception when it cannot be written.
KXBACKOFFICEENGINE_EXPORT void writeMappingWorkbook(Database& db, const QString& path);

} // namespace kx::backoffice
