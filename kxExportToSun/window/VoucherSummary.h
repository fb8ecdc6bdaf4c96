#pragma once

#include "kxExportToSun/window/VoucherTally.h"
#include "platform/widgets/TStatusLine.h"

#include <QString>
#include <functional>
#include <vector>

#include "kxexportwindow_export.h"

namespace kx {

// The status line's clauses after a "生成" (VoucherTallyClauses): "共 201 行", with lines
// without a target code "其中 10 行没有对应的Sun科目" (a link running nextUnmapped), "借方合计 …",
// "贷方合计 …" and, when the two differ, "借方多 …" or "贷方多 …" in the warning colour;
// "没有符合条件的凭证" when no line came back.
KXEXPORTWINDOW_EXPORT std::vector<StatusPart> GenerationStatus(const VoucherTotals& totals,
                                                              std::function<void()> nextUnmapped = {});

// After an export: "已导出 201 行到 <file>", with the number of worksheets when there are
// several.
KXEXPORTWINDOW_EXPORT QString ExportStatus(qint64 lines, int sheets, const QString& fileName);

} // namespace kx
