#pragma once

// What the window's status line and kxhost's batch export tell of voucher lines: how many,
// how many have no target code, and their debit and credit totals in the base currency.
// Defined in the header so that kxhost, which does not link the plug-in, counts by the same
// rules and says it in the same words.
#include "platform/core/values/Decimal.h"
#include "platform/core/base/KeepAlive.h"
#include "platform/core/recordset/Recordset.h"
#include "platform/data/DisplayFormat.h"

#include <QString>
#include <QStringView>
#include <optional>
#include <string_view>
#include <vector>

#include "kxexportwindow_export.h"

namespace kx {

// The field of the target code; a line whose code is missing is refused by the target ledger
// (neither its account nor any parent of it is mapped). The base-currency amount and its side.
inline constexpr QStringView VoucherCodeField = u"kjkm";
inline constexpr QStringView VoucherAmountField = u"bwb";
inline constexpr QStringView VoucherSideField = u"jdfx";

struct KXEXPORTWINDOW_EXPORT VoucherTotals {
    qint64 lines = 0;
    qint64 unmapped = 0; // lines without a target code
    Decimal debit;
    Decimal credit;
};

inline QString utf8Text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// A target code is missing: Null, empty or blanks only.
inline bool IsMissingCode(QStringView code)
{
    for (QChar c : code) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

// The same over UTF-8 as a recordset or the back office holds it: a code's first byte tells it
// apart from blanks without decoding it.
inline bool IsMissingCode(std::string_view code)
{
    if (code.empty())
        return true;
    const auto first = static_cast<unsigned char>(code.front());
    if (first > 0x20 && first < 0x80)
        return false;
    return IsMissingCode(QStringView(utf8Text(code)));
}

// The same for the line at pos of a recordset whose code is field (a text field when text).
inline bool IsMissingCodeAt(const Recordset& lines, int pos, int field, bool text)
{
    return text ? IsMissingCode(lines.textAt(pos, field))
                : lines.isNullAt(pos, field) || IsMissingCode(QStringView(lines.valueAt(pos, field).toString()));
}

enum class VoucherSide { None,
                         Debit,
                         Credit };

// jdfx: D or 借 is debit, C or 贷 credit, without regard to case or surrounding blanks.
inline VoucherSide VoucherSideOf(QStringView side)
{
    const QStringView s = side.trimmed();
    if (s.compare(u"D", Qt::CaseInsensitive) == 0 || s == u"借")
        return VoucherSide::Debit;
    if (s.compare(u"C", Qt::CaseInsensitive) == 0 || s == u"贷")
        return VoucherSide::Credit;
    return VoucherSide::None;
}

inline VoucherSide VoucherSideOf(std::string_view side)
{
    if (side.size() == 1) {
        switch (side[0]) {
        case 'D':
        case 'd': return VoucherSide::Debit;
        case 'C':
        case 'c': return VoucherSide::Credit;
        default: return VoucherSide::None;
        }
    }
    return VoucherSideOf(QStringView(utf8Text(side)));
}

// One line into the totals; an amount of no side, or none, adds to neither.
inline void TallyLine(VoucherTotals& totals, bool codeMissing, VoucherSide side, const std::optional<Decimal>& amount)
{
    ++totals.lines;
    if (codeMissing)
        ++totals.unmapped;
    if (!amount)
        return;
    if (side == VoucherSide::Debit)
        totals.debit = totals.debit + *amount;
    else if (side == VoucherSide::Credit)
        totals.credit = totals.credit + *amount;
}

// Over the recordset's visible rows; fields the recordset lacks count nothing.
inline VoucherTotals SumVouchers(const Recordset& vouchers)
{
    VoucherTotals totals;
    const int code = vouchers.fieldIndex(VoucherCodeField);
    const int amount = vouchers.fieldIndex(VoucherAmountField);
    const int side = vouchers.fieldIndex(VoucherSideField);
    const auto isText = [&](int field) { return field >= 0 && vouchers.field(field).type == FieldType::String; };
    const bool codeText = isText(code), sideText = isText(side);
    const int count = vouchers.recordCount();
    for (int pos = 0; pos < count; ++pos) {
        if ((pos & 0xFFFF) == 0xFFFF)
            keepAlive();
        const bool missing = code >= 0 && IsMissingCodeAt(vouchers, pos, code, codeText);
        std::optional<Decimal> value;
        VoucherSide s = VoucherSide::None;
        if (amount >= 0 && side >= 0) {
            if (const Variant v = vouchers.valueAt(pos, amount); !v.isNull()) {
                value = v.toDecimal();
                s = sideText ? VoucherSideOf(vouchers.textAt(pos, side)) : VoucherSideOf(QStringView(vouchers.valueAt(pos, side).toString()));
            }
        }
        TallyLine(totals, missing, s, value);
    }
    return totals;
}

// A count or amount as the status line shows it: digits grouped by ",", amounts with two
// decimals.
inline QString StatusCount(qint64 count) { return formatDecimal(Decimal(count, 0), QStringLiteral("#,##0")); }
inline QString StatusAmount(const Decimal& amount) { return formatDecimal(amount, QStringLiteral("#,##0.00")); }

// "其中 10 行没有对应的Sun科目".
inline QString UnmappedLinesText(qint64 lines)
{
    return QStringLiteral("其中 %1 行没有对应的Sun科目").arg(StatusCount(lines));
}

// How far debit and credit differ: "借方多 12.34" or "贷方多 12.34"; empty when they agree.
inline QString DebitCreditDifference(const Decimal& debit, const Decimal& credit)
{
    const int order = debit.compare(credit);
    if (order == 0)
        return {};
    return order > 0 ? QStringLiteral("借方多 %1").arg(StatusAmount(debit - credit))
                     : QStringLiteral("贷方多 %1").arg(StatusAmount(credit - debit));
}

struct KXEXPORTWINDOW_EXPORT TallyClause {
    enum class Kind { Plain,
                      Unmapped, // the lines without a target code
                      Difference }; // debit and credit differ: a warning
    QString text;
    Kind kind = Kind::Plain;
};

// "共 201 行", "其中 10 行没有对应的Sun科目" (when there are such lines, or always with
// countAlways), "借方合计 …", "贷方合计 …" and, when they differ, "借方多 …" or "贷方多 …".
inline std::vector<TallyClause> VoucherTallyClauses(const VoucherTotals& totals, bool countAlways = false)
{
    std::vector<TallyClause> clauses;
    clauses.push_back({QStringLiteral("共 %1 行").arg(StatusCount(totals.lines)), TallyClause::Kind::Plain});
    if (totals.unmapped > 0 || countAlways)
        clauses.push_back({UnmappedLinesText(totals.unmapped), TallyClause::Kind::Unmapped});
    clauses.push_back({QStringLiteral("借方合计 %1").arg(StatusAmount(totals.debit)), TallyClause::Kind::Plain});
    clauses.push_back({QStringLiteral("贷方合计 %1").arg(StatusAmount(totals.credit)), TallyClause::Kind::Plain});
    if (const QString difference = DebitCreditDifference(totals.debit, totals.credit); !difference.isEmpty())
        clauses.push_back({difference, TallyClause::Kind::Difference});
    return clauses;
}

} // namespace kx
