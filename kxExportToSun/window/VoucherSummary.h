#pragma once

#include "platform/core/Decimal.h"
#include "platform/widgets/TStatusLine.h"

#include <QString>
#include <vector>

#include "kxExportToSun_export.h"

namespace kx {

class Recordset;

// What "生成" brought: the lines and their debit and credit totals in the base currency
// (field bwb; jdfx D or 借 is debit, C or 贷 credit, without regard to case).
struct KXEXPORTTOSUN_EXPORT VoucherTotals {
    qint64 lines = 0;
    Decimal debit;
    Decimal credit;
};

// Over the recordset's visible rows; fields the recordset lacks count nothing.
KXEXPORTTOSUN_EXPORT VoucherTotals SumVouchers(const Recordset& vouchers);

// The status line's clauses after a "生成": "共 201 行", "借方合计 …", "贷方合计 …", or
// "没有符合条件的凭证" when no line came back.
KXEXPORTTOSUN_EXPORT std::vector<StatusPart> GenerationStatus(const VoucherTotals& totals);

// After an export: "已导出 201 行到 <file>", with the number of worksheets when there are
// several.
KXEXPORTTOSUN_EXPORT QString ExportStatus(qint64 lines, int sheets, const QString& fileName);

// A count or amount as the status line shows it: digits grouped by ",", amounts with two
// decimals.
KXEXPORTTOSUN_EXPORT QString StatusCount(qint64 count);
KXEXPORTTOSUN_EXPORT QString StatusAmount(const Decimal& amount);

} // namespace kx
