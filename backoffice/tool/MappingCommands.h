#pragma once

#include "backoffice/tool/CommandContext.h"

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

namespace kx::backoffice::tool {

// kxbackoffice mapping show | template | history | diff | restore | check | prune: the stored
// mapping, a workbook to fill in or edit, its kept versions, and the accounts that vouchers use
// without a target code. Each command
// sets action to its work once the command line is parsed.
class MappingCommands {
public:
    MappingCommands(CLI::App& mapping, const Target& target, std::function<void()>& action);

private:
    void show();
    void writeTemplate();
    void history();
    void diff();
    void restore();
    void check();
    void prune();

    const Target& target_;
    std::string ledger_;
    int from_ = 0, to_ = 0, version_ = 0, olderThanDays_ = 0;
    CLI::Option* fromOption_ = nullptr;
    CLI::Option* toOption_ = nullptr;
    CLI::Option* pruneLedgerOption_ = nullptr;
    std::string fromDate_, toDate_, format_ = "table";
    std::vector<std::string> templateLedgers_;
    std::string templateFile_;
    bool filled_ = false;
};

} // namespace kx::backoffice::tool
