#pragma once

#include "backoffice/contract/BackOffice.h"
#include "backoffice/contract/Model.h"

#include <QString>
#include <vector>

#include "kxbackofficedemo_export.h"

namespace kx::backoffice {

// What a mapping workbook holds from row 6 on.
enum class TemplateRows { Empty,
                          CurrentMapping };

// Why a ledger set's name cannot name a worksheet, or empty when it can. The import finds a
// ledger set by its worksheet's name, so such a ledger set gets no mapping from a workbook.
KXBACKOFFICEDEMO_EXPORT QString worksheetNameProblem(const QString& name);

// Writes a mapping workbook (.xlsx) for these ledger sets, in their order: one worksheet per
// ledger set named exactly as the ledger set; rows 1 to 5 the title, the ledger set's code
// and name, a note and the column headings; data from row 6 in the columns kxCode, T1, T2,
// T3, sunCode, T4, T5, T6, T8, all nine formatted as text, so that codes typed into a
// spreadsheet program keep their leading zeros. With CurrentMapping the stored mapping rows
// follow (what the back office lets the connection read). Written beside the target and
// renamed over it when complete. Raises kx::Exception, before writing anything, for a ledger
// set whose name cannot name a worksheet and for two names that differ only in letter case,
// and when the file cannot be written.
KXBACKOFFICEDEMO_EXPORT void writeMappingTemplate(Database& db, const std::vector<LedgerSet>& ledgerSets,
                                                    const QString& path, TemplateRows rows);

} // namespace kx::backoffice
