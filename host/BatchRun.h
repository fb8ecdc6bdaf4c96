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
// ledger sets, the dates, "生成" and "导出" with the save dialog answered by --out.
// Message boxes go to err as "caption: text". Returns the exit code (ExitCodes.h).
int runBatchImport(TForm& window, const HostOptions& options, std::ostream& out, std::ostream& err);
int runBatchExport(TForm& window, const HostOptions& options, std::ostream& out, std::ostream& err);
// As export up to "生成", then the window is shown offscreen and grabbed into --out (PNG).
int runBatchScreenshot(TForm& window, const HostOptions& options, std::ostream& out, std::ostream& err);

} // namespace kx::host
