#include "kxExportToSun/window/VoucherSummary.h"

#include "kxExportToSun/window/UnmappedLines.h"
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

// The same over the recordset's UTF-8, without a QString for the usual one-letter sides.
Side sideOf(std::string_view jdfx)
{
    if (jdfx.size() == 1) {
        switch (jdfx[0]) {
        case 'D':
        case 'd': return Side::Debit;
        case 'C':
        case 'c': return Side::Credit;
        default: return Side::None;
        }
    }
    return sideOf(QString::fromUtf8(jdfx.data(), static_cast<qsizetype>(jdfx.size())));
}

Side sideAt(const Recordset& vouchers, int pos, int side)
{
    if (vouchers.field(side).type == FieldType::String)
        return sideOf(vouchers.textAt(pos, side));
    return sideOf(vouchers.valueAt(pos, side).toString());
}
} // namespace

VoucherTotals SumVouchers(const Recordset& vouchers)
{
    VoucherTotals totals;
    totals.lines = vouchers.recordCount();
    const int code = vouchers.fieldIndex(UnmappedLineField);
    const int amount = vouchers.fieldIndex(u"bwb");
    const int side = vouchers.fieldIndex(u"jdfx");
    for (int pos = 0; pos < vouchers.recordCount(); ++pos) {
        if ((pos & 0xFFFF) == 0xFFFF)
            keepAlive();
        if (code >= 0 && IsUnmappedLineAt(vouchers, pos, code))
            ++totals.unmapped;
        if (amount < 0 || side < 0 || vouchers.isNullAt(pos, amount))
            continue;
        switch (sideAt(vouchers, pos, side)) {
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

std::vector<StatusPart> GenerationStatus(const VoucherTotals& totals, std::function<void()> nextUnmapped)
{
    using Tone = StatusPart::Tone;
    if (totals.lines <= 0)
        return {{QStringLiteral("没有符合条件的凭证"), Tone::Normal, {}}};
    std::vector<StatusPart> parts;
    parts.push_back({QStringLiteral("共 %1 行").arg(StatusCount(totals.lines)), Tone::Normal, {}});
    if (totals.unmapped > 0)
        parts.push_back({UnmappedLinesText(totals.unmapped), Tone::Normal, std::move(nextUnmapped)});
    parts.push_back({QStringLiteral("借方合计 %1").arg(StatusAmount(totals.debit)), Tone::Normal, {}});
    parts.push_back({QStringLiteral("贷方合计 %1").arg(StatusAmount(totals.credit)), Tone::Normal, {}});
    if (const QString difference = DebitCreditDifference(totals.debit, totals.credit); !difference.isEmpty())
        parts.push_back({difference, Tone::Warning, {}});
    return parts;
}

QString DebitCreditDifference(const Decimal& debit, const Decimal& credit)
{
    const int order = debit.compare(credit);
    if (order == 0)
        return {};
    return order > 0 ? QStringLiteral("借方多 %1").arg(StatusAmount(debit - credit))
                     : QStringLiteral("贷方多 %1").arg(StatusAmount(credit - debit));
}

QString ExportStatus(qint64 lines, int sheets, const QString& fileName)
{
    QString text = QStringLiteral("已导出 %1 行到 %2").arg(StatusCount(lines), fileName);
    if (sheets > 1)
        text += QStringLiteral("（共 %1 个工作表）").arg(sheets);
    return text;
}

} // namespace kx
