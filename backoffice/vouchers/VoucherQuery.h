#pragma once

#include "backoffice/contract/Model.h"
#include "platform/core/recordset/Recordset.h"
#include "platform/core/recordset/RowsetSink.h"

#include <QDate>
#include <cstdint>
#include <vector>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

class SqlDatabase;

// The statement that reads the voucher lines of a ledger set, with "?" or "$1".."$3" for ledger
// set, first and last day (yyyymmdd): the one the back office runs, also the benchmarks'
// yardstick.
KXBACKOFFICEENGINE_EXPORT const char* storedLinesStatement(bool numberedParameters);

// The fields of a "Get_Vouchers" result, in their order.
KXBACKOFFICEENGINE_EXPORT std::vector<FieldInfo> voucherLineFields();

// Streams the voucher lines of the ledger sets (in the given order) dated from begin to end
// inclusive, ordered by date, voucher and line, translated for the target ledger, as a rowset
// into out, row by row as the query yields them. Rights are the caller's business. Returns the
// number of lines written.
KXBACKOFFICEENGINE_EXPORT std::int64_t writeVoucherLines(SqlDatabase& db, const std::vector<LedgerSet>& ledgerSets,
                                                         const QDate& begin, const QDate& end, RowsetSink& out);

} // namespace kx::backoffice
