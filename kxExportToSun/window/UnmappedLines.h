#pragma once

#include <QColor>
#include <QString>

#include "kxexportwindow_export.h"

namespace kx {

class Recordset;

// Lines without a target code: their 会计科目代码 is empty, since neither their account nor any
// parent of it is mapped. The target ledger refuses them, so the window marks them, steps to
// them and asks before they are exported. Which lines they are, and how the status line counts
// them, is VoucherTally.h's (IsMissingCode, UnmappedLinesText).

// The record number (1-based, current order) of the first line without a target code after
// recNo, wrapping past the last to the first; recNo itself comes last. 0 when no line lacks a
// code or the recordset has no code field.
KXEXPORTWINDOW_EXPORT int NextUnmappedLine(const Recordset& lines, int recNo);

// The background of such a line's 会计科目代码 cell: a colour of its own, unlike the list's row
// colours (white, pale green, pale blue) and its red text.
KXEXPORTWINDOW_EXPORT QColor UnmappedCellColour();
// The cell's tool tip: "此科目没有对应的Sun科目".
KXEXPORTWINDOW_EXPORT QString UnmappedCellHint();

// What "导出" asks first: "有 10 行没有对应的Sun科目，目标总账将拒绝这些行。仍要导出吗？"
KXEXPORTWINDOW_EXPORT QString UnmappedExportQuestion(qint64 lines);

} // namespace kx
