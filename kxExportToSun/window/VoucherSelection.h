#pragma once

#include <QDate>
#include <QString>

namespace kx {

// Why "生成" does not ask for the voucher lines of this choice, in the accountant's words;
// empty when it may. fundIds: the checked ledger-set codes as the check combo joins them.
// Defined in the header so that kxhost's batch commands, which do not link the plug-in, refuse
// the same choices with the same words.
inline QString VoucherSelectionRefusal(const QString& fundIds, const QDate& begin, const QDate& end)
{
    if (fundIds.trimmed().isEmpty())
        return QStringLiteral("请至少选择一个账套");
    if (begin > end) {
        const QString format = QStringLiteral("yyyy-MM-dd");
        return QStringLiteral("开始日期%1晚于结束日期%2，请重新选择日期").arg(begin.toString(format), end.toString(format));
    }
    return {};
}

} // namespace kx
