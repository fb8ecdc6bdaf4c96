#pragma once

namespace kx::host {

// Exit codes of kxhost; batch runs document them in --help.
enum ExitCode : int {
    ExitOk = 0,
    ExitOther = 1, // anything else: plug-in missing, login failed, window failure
    ExitUsage = 2, // bad command line
    ExitNoRows = 3, // export: the period holds no voucher lines; import: no worksheet was imported
    ExitBackOffice = 4, // the back office could not be opened or refused the request
    ExitWriteFailed = 5, // export: the file was not written
    ExitUnmapped = 6, // export --require-mapped: lines without a target code, nothing written
};

} // namespace kx::host
