#pragma once

#include "backoffice/contract/BackOffice.h"

#include <QString>
#include <cstdint>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// The header a voucher CSV file begins with; one line per voucher line follows:
//   ledger_set      ledger-set code (001) or name
//   voucher_no      voucher number, a positive integer, unique in the ledger set
//   date            yyyy-mm-dd or yyyymmdd
//   type            voucher type (记账凭证)
//   preparer        who prepared it
//   reviewer        who reviewed it (may be empty)
//   line_no         line number within the voucher, positive and unique
//   account         account code of the ledger set
//   description     line text
//   dc              D (debit) or C (credit)
//   amount          base-currency amount, at most 2 decimals (1234.56)
//   currency        ISO code; empty = the ledger set's base currency
//   foreign_amount  amount in that currency, at most 2 decimals; empty for base currency
//   rate            rate to base currency, at most 6 decimals; empty for base currency
// Lines of one voucher share its date, type, preparer and reviewer; debits equal credits.
// The texts (type, preparer, reviewer, description) are stored as written, blanks included;
// the other fields are read without surrounding blanks.
KXBACKOFFICEENGINE_EXPORT QString voucherCsvHeader();

struct KXBACKOFFICEENGINE_EXPORT CsvLoadSummary {
    std::int64_t vouchers = 0;
    std::int64_t lines = 0;
};

// Loads the file in one transaction: a bad line raises kx::Exception beginning with its line
// number ("第12行：...") and nothing is loaded.
KXBACKOFFICEENGINE_EXPORT CsvLoadSummary loadVoucherCsv(Database& db, const QString& path);

} // namespace kx::backoffice
