#pragma once

#include "backoffice/contract/BackOffice.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <vector>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// An account that voucher lines use and that has no target code.
struct KXBACKOFFICEENGINE_EXPORT UnmappedAccount {
    QString code;
    QString name; // empty for a code the chart of accounts does not hold
    std::int64_t lines = 0;
    std::int64_t amount = 0; // cents: the sum of the lines' base-currency amounts, debit and credit alike
};

// The accounts that the ledger set's voucher lines dated from..to (inclusive; a null date
// leaves that end open) use and that get no target code: neither their own mapping nor that
// of a mapped parent gives one, resolved as "Get_Vouchers" resolves it (MappingResolver), so
// these are the lines that go out with an empty 会计科目代码. Ordered by account code. On
// PostgreSQL the server's row policies apply: another ledger set's lines are not seen.
KXBACKOFFICEENGINE_EXPORT std::vector<UnmappedAccount> unmappedAccounts(Database& db, int ledgerSetId,
                                                                        const QDate& from, const QDate& to);

} // namespace kx::backoffice
