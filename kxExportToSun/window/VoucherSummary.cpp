#include "kxExportToSun/window/VoucherSummary.h"

#include "platform/core/KeepAlive.h"
#include "platform/core/Recordset.h"
#include "platform/data/DisplayFormat.h"

namespace kx {

namespace {
enum class Side { None,
                  Debit,
                  Credit };

Side sideOf(const QString& jdfx)
{
    const QString s = jdfx.trimmed();
    if (s.compare(u"D", Qt::CaseInsensitive) == 0 || s == u"借")
        return Side::Debit;
    if (s.compare(u"C", Qt::CaseInsensitive) == 0 || s == u"贷")
        return Side::Credit;
    return Side::None;
}
} // namespace

VoucherTotals SumVouchers(const Recordset& vouchers)
{
    VoucherTotals totals;
    totals.lines = vouchers.recordCount();
    const int amount = vouchers.fieldIndex(u"bwb");
    const int side = vouchers.fieldIndex(u"jdfx");
    if (amount < 0 || side < 0)
        return totals;
    for (int pos = 0; pos < vouchers.recordCount(); ++pos) {
        if ((pos & 0xFFFF) == 0xFFFF)
            keepAlive();
        if (vouchers.isNullAt(pos, amount))
            continue;
        switch (sideOf(vouchers.valueAt(pos, side).toString())) {
        case Side::Debit:
            totals.debit = totals.debit + vouchers.valueAt(pos, amount).toDecimal();
            break;
        case Side::Credit:
            totals.credit = totals.credit + vouchers.valueAt(pos, amount).toDecimal();
            break;
        case Side::None:
            break;
        }
    }
    return totals;
}

QString StatusCount(qint64 count)
{
    return formatDecimal(Decimal(count, 0), QStringLiteral("#,##0"));
}

QString StatusAmount(const Decimal& amount)
{
    return formatDecimal(amount, QStringLiteral("#,##0.00"));
}

std::vector<StatusPart> GenerationStatus(const VoucherTotals& totals)
{
    if (totals.lines <= 0)
        return {{QStringLiteral("没有符合条件的凭证"), StatusPart::Tone::Normal, {}}};
    return {
        {QStringLiteral("共 %1 行").arg(StatusCount(totals.lines)), StatusPart::Tone::Normal, {}},
        {QStringLiteral("借方合计 %1").arg(StatusAmount(totals.debit)), StatusPart::Tone::Normal, {}},
        {QStringLiteral("贷方合计 %1").arg(StatusAmount(totals.credit)), StatusPart::Tone::Normal, {}},
    };
}

QString ExportStatus(qint64 lines, int sheets, const QString& fileName)
{
    QString text = QStringLiteral("已导出 %1 行到 %2").arg(StatusCount(lines), fileName);
    if (sheets > 1)
        text += QStringLiteral("（共 %1 个工作表）").arg(sheets);
    return text;
}

} // namespace kx
