/*
 * Words the outcome of a generation and of an export, turning the shared tally clauses into status
 * parts with a tone and, for unmapped lines, a link.
 */
#include "kxExportToSun/window/VoucherSummary.h"

namespace kx {

std::vector<StatusPart> GenerationStatus(const VoucherTotals& totals, std::function<void()> nextUnmapped)
{
    using Tone = StatusPart::Tone;
    // Returns before the clauses are built, so an empty result never reads as 共 0 行 with zero
    // totals.
    if (totals.lines <= 0)
        return {{QStringLiteral("没有符合条件的凭证"), Tone::Normal, {}}};
    std::vector<StatusPart> parts;
    // The returned vector lives until the loop ends, so each text can be moved out of it.
    for (TallyClause& clause : VoucherTallyClauses(totals)) {
        switch (clause.kind) {
        case TallyClause::Kind::Plain: parts.push_back({std::move(clause.text), Tone::Normal, {}}); break;
        case TallyClause::Kind::Unmapped: parts.push_back({std::move(clause.text), Tone::Normal, nextUnmapped}); break;
        case TallyClause::Kind::Difference: parts.push_back({std::move(clause.text), Tone::Warning, {}}); break;
        }
    }
    return parts;
}

QString ExportStatus(qint64 lines, int sheets, const QString& fileName)
{
    QString text = QStringLiteral("已导出 %1 行到 %2").arg(StatusCount(lines), fileName);
    if (sheets > 1)
        text += QStringLiteral("（共 %1 个工作表）").arg(sheets);
    return text;
}

} // namespace kx
