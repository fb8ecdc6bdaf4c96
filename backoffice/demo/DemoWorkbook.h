#pragma once

#include "backoffice/contract/BackOffice.h"

#include <QString>

#include "kxbackofficedemo_export.h"

namespace kx::backoffice {

// `<data dir>/demo-mapping.xlsx`: beside the embedded database file.
KXBACKOFFICEDEMO_EXPORT QString defaultDemoWorkbookPath(const ConnectionSettings& settings);

// Writes the stored mapping of every ledger set as a mapping workbook, the layout of
// writeMappingTemplate with the current mapping. Raises kx::Exception when it cannot be written.
KXBACKOFFICEDEMO_EXPORT void writeMappingWorkbook(Database& db, const QString& path);

} // namespace kx::backoffice
