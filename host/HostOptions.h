#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <string>

namespace kx::host {

// What kxhost was asked to do.
struct HostOptions {
    enum class Command { Window,
                         Import,
                         Export,
                         Screenshot };
    Command command = Command::Window;

    QString iniFile; // --ini; empty = the support package's default
    QString databaseFile; // --database: a SQLite back-office file
    QString userCode; // --user; the password is read from standard input in batch runs
    QString pluginPath; // --plugin; empty = libkxExportToSun.so beside the program

    QString importFile; // import FILE
    QString funds; // export and screenshot --funds: ledger-set ids joined by ","
    QDate from; // export --from
    QDate to; // export --to
    QString outFile; // export --out (the workbook) or screenshot --out (a PNG)
    bool requireMapped = false; // export --require-mapped: write nothing when a line lacks a target code

    bool batch() const { return command != Command::Window; }
};

struct ParseOutcome {
    std::optional<HostOptions> options; // set when the program should run
    int exitCode = 0; // otherwise: the code to end with
    std::string output; // help or error text to print
    bool toStdErr = false;
};

// Parses the command line (CLI11). --help (also of a batch command) lists every option, the
// batch commands and the exit codes.
ParseOutcome parseHostOptions(int argc, const char* const* argv);

} // namespace kx::host
