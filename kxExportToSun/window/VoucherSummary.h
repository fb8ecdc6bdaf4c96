#pragma once

#include "platform/core/Decimal.h"
#include "platform/widgets/TStatusLine.h"

#include <QString>
#include <functional>
#include <vector>

#include "kxExportToSun_export.h"

namespace kx {

class Recordset;

// What "生成" brought: the lines, those of them without a target code (see UnmappedLines.h),
// and their debit and credit totals in the base currency (field bwb; jdfx D or 借 is debit,
// C or 贷 credit, without regard to case).
struct KXEXPORTTOSUN_EXPORT VoucherTotals {
    qint64 lines = 0;
    qint64 unmapped = 0;
    Decimal debit;
    Decimal credit;
};

// Over the recordset's visible rows; fields the recordset lacks count nothing.
KXEXPORTTOSUN_EXPORT VoucherTotals SumVouchers(const Recordset& vouchers);

// The status line's clauses after a "生成": "共 201 行", with unmapped lines "其中 10 行没有对应
// 的Sun科目" (a link running nextUnmapped), "借方合计 …", "贷方合计 …" and, when the two differ,
// "借方多 …" or "贷方多 …" in the warning colour; "没有符合条件的凭证" when no line came back.
KXEXPORTTOSUN_EXPORT std::vector<StatusPart> GenerationStatus(const VoucherTotals& totals,
                                                              std::function<void()> nextUnmapped = {});

// How far debit and credit differ: "借方多 12.34" or "贷方多 12.34"; empty when they agree.
KXEXPORTTOSUN_EXPORT QString DebitCreditDifference(const Decimal& debit, const Decimal& credit);

// After an export: "已导出 201 行到 <file>", with the number of worksheets when there are
// several.
KXEXPORTTOSUN_EXPORT QString ExportStatus(qint64 lines, int sheets, const QString& fileName);

// A count or amount as the status line shows it: digits grouped by ",", amounts with two
// decimals.
KXEXPORTTOSUN_EXPORT QString StatusCount(qint64 count);
KXEXPORTTOSUN_EXPORT QString StatusAmount(const Decimal& amount);

} // namespace kx
