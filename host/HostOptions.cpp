/*
 * Turns the command line into either a HostOptions to run with or the text and exit code to end
 * with. A CLI11 parser is set up with local strings as its targets, the parse fills them, and only
 * then are the values of the chosen subcommand converted to Qt types. Dates are checked during the
 * parse, which the conversion afterwards relies on. Whether the ledger sets exist and the period
 * runs forward is left to the batch commands.
 */
#include "host/HostOptions.h"

#include "host/ExitCodes.h"

#include <CLI/CLI.hpp>

#include <sstream>

namespace kx::host {

namespace {
// The exit codes are typed out as digits, so a change in ExitCodes.h has to be repeated here by
// hand.
const char* const kFooter =
    "Batch commands run the window offscreen: warnings go to standard error, a plain message\n"
    "(the import's final one) to standard output, the save dialog is answered by --out, and\n"
    "the exit code tells the outcome:\n"
    "  0 done, 1 other failure (plug-in missing, login failed, the workbook or the settings\n"
    "  file could not be read), 2 usage (also no ledger set, or a start date after the end\n"
    "  date), 3 no voucher lines in the period, or for import no worksheet imported (none names\n"
    "  a ledger set or holds mapping rows), 4 back-office failure (also a database busy beyond\n"
    "  its lock timeout) or a ledger set the user may not work on, 5 file not written (the\n"
    "  export, the picture, or the settings file), 6 export --require-mapped: lines without\n"
    "  a target code (会计科目代码 empty), nothing written.\n"
    "export tells on standard error how many lines it wrote, how many of them have no target\n"
    "code, their debit and credit totals and, when these differ, by how much.\n"
    "In batch runs with --user the password is read from standard input.\n"
    "Guides (in the source tree): docs/accountant-guide.md, the window and the mapping\n"
    "workbook for the accountant (会计使用指南); docs/administrator-guide.md, a shared back\n"
    "office, users and rights, back-up and a scheduled month-end export (后台管理指南).";

// Gives nullopt when the text is no calendar date: 2024-02-28 parses, 2024-02-30 does not.
std::optional<QDate> isoDate(const std::string& text)
{
    const QDate d = QDate::fromString(QString::fromStdString(text), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        return std::nullopt;
    return d;
}

// CLI11 takes an empty string from func_ as acceptance and other text as the error, so a bad date
// ends the parse.
struct DateValidator : CLI::Validator {
    DateValidator() : CLI::Validator("YYYY-MM-DD")
    {
        func_ = [](std::string& text) -> std::string {
            return isoDate(text) ? std::string() : "not a date YYYY-MM-DD: " + text;
        };
    }
};
} // namespace

ParseOutcome parseHostOptions(int argc, const char* const* argv)
{
    CLI::App app("kxhost: the back office's voucher export window", "kxhost");
    // Subcommands inherit the footer and the fallthrough setting when they are created, so both
    // are set before the add_subcommand calls.
    app.footer(kFooter);
    // No subcommand at all is valid and leaves the command at Window.
    app.require_subcommand(0, 1);
    // Lets the general options also follow a subcommand: in "export --user x" the export command
    // does not know --user and hands it up to app.
    app.fallthrough();

    // The options hold references to these strings, which therefore have to outlive the parse.
    std::string ini, database, user, plugin;
    app.add_option("--ini", ini, "INI file of the host (default: the user's configuration folder)");
    app.add_option("--database", database, "SQLite back-office file instead of the INI's back office");
    app.add_option("--user", user, "log in as this user code (password from standard input in batch runs)");
    app.add_option("--plugin", plugin, "path of the plug-in (default: libkxExportToSun.so beside kxhost)");

    std::string importFile;
    CLI::App* import = app.add_subcommand("import", "import an account-mapping workbook (press 导入)");
    import->add_option("FILE", importFile, "the mapping workbook (.xls, .xlsx, .dbf, .ods, .csv)")->required();

    std::string funds, from, to, out;
    CLI::App* exportCmd = app.add_subcommand(
        "export", "generate the voucher lines of a period and export them (press 生成, then 导出)");
    exportCmd->add_option("--funds", funds, "ledger-set codes (as kxbackoffice ledger list shows them), joined by \",\"")->required();
    const DateValidator dateCheck;
    exportCmd->add_option("--from", from, "first day of the period, YYYY-MM-DD")->required()->check(dateCheck);
    exportCmd->add_option("--to", to, "last day of the period, YYYY-MM-DD")->required()->check(dateCheck);
    exportCmd->add_option("--out", out, "the file to write (.xlsx or .xls; no extension: .xls)")->required();
    bool requireMapped = false;
    exportCmd->add_flag("--require-mapped", requireMapped,
                        "write nothing, and exit with 6, when a line has no target code (会计科目代码 empty)");

    std::string shotFunds, shotFrom, shotTo, shotOut;
    CLI::App* screenshot = app.add_subcommand(
        "screenshot", "generate the voucher lines of a period (press 生成) and save a picture of the window");
    screenshot->add_option("--funds", shotFunds, "ledger-set codes (as kxbackoffice ledger list shows them), joined by \",\"")->required();
    screenshot->add_option("--from", shotFrom, "first day of the period, YYYY-MM-DD")->required()->check(dateCheck);
    screenshot->add_option("--to", shotTo, "last day of the period, YYYY-MM-DD")->required()->check(dateCheck);
    screenshot->add_option("--out", shotOut, "the PNG file to write")->required();

    ParseOutcome outcome;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        std::ostringstream text, err;
        // A request for help also arrives as a ParseError: exit() then writes to text and returns
        // 0, while a real error goes to err with CLI11's own code.
        outcome.exitCode = app.exit(e, text, err);
        outcome.output = text.str() + err.str();
        outcome.toStdErr = !err.str().empty();
        // CLI11's codes would clash with the documented ones: a missing required option, 106
        // there, leaves here as 2.
        if (outcome.exitCode != 0)
            outcome.exitCode = ExitUsage;
        return outcome;
    }

    HostOptions o;
    o.iniFile = QString::fromStdString(ini);
    o.databaseFile = QString::fromStdString(database);
    o.userCode = QString::fromStdString(user);
    o.pluginPath = QString::fromStdString(plugin);
    if (import->parsed()) {
        o.command = HostOptions::Command::Import;
        o.importFile = QString::fromStdString(importFile);
    } else if (exportCmd->parsed()) {
        o.command = HostOptions::Command::Export;
        o.funds = QString::fromStdString(funds);
        // Dereferenced without a test because --from and --to are required and passed dateCheck;
        // in the other branches these strings are empty and would give nullopt.
        o.from = *isoDate(from);
        o.to = *isoDate(to);
        o.outFile = QString::fromStdString(out);
        o.requireMapped = requireMapped;
    } else if (screenshot->parsed()) {
        o.command = HostOptions::Command::Screenshot;
        o.funds = QString::fromStdString(shotFunds);
        o.from = *isoDate(shotFrom);
        o.to = *isoDate(shotTo);
        o.outFile = QString::fromStdString(shotOut);
    }
    // Set only on this path, since main takes a missing value as the sign to print the output and
    // end.
    outcome.options = std::move(o);
    return outcome;
}

} // namespace kx::host
