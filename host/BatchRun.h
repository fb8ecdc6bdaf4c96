#pragma once

#include "host/HostOptions.h"

#include <QString>
#include <ostream>

namespace kx {
class TForm;
}

namespace kx::host {

// Runs a batch command on the export window, created offscreen and never shown. The window is
// driven through its components by name, as a user would: the file-name edit and "导入"; the
// ledger sets and the dates. An export then sets up the window's export as "生成" does, asks
// for the file as "导出" does (the save dialog answered by --out) and streams the lines from
// the back office into the workbook as they come (kxReport's ReportRowsToExcel, with the
// grid's columns), never holding them: the file is the one "导出" writes of those lines. On
// the way the lines are tallied (VoucherTallySink): err then says how many were written, how
// many of them have no target code and their debit and credit totals (with the difference
// when these differ); with --require-mapped a line without a target code fails the export,
// the target left as it was. Message boxes go to err as "caption: text". Returns the exit code
// (ExitCodes.h).
int runBatchImport(TForm& window, const HostOptions& options, std::ostream& out, std::ostream& err);
int runBatchExport(TForm& window, const HostOptions& options, std::ostream& out, std::ostream& err);
// As export up to "生成", then the window is shown offscreen and grabbed into --out (PNG).
int runBatchScreenshot(TForm& window, const HostOptions& options, std::ostream& out, std::ostream& err);

} // namespace kx::host
