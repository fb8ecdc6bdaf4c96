#pragma once

#include "backoffice/contract/BackOffice.h"

#include <QString>
#include <cstdint>

#include "kxbackofficedemo_export.h"

namespace kx::backoffice {

struct KXBACKOFFICEDEMO_EXPORT DemoOptions {
    std::int64_t lines = 6000; // voucher lines to create, spread over the ledger sets and 2024
    std::uint64_t seed = 2024; // same seed, same back office
    QString desktopUser; // empty = Session::desktopUserCode()
};

struct KXBACKOFFICEDEMO_EXPORT DemoSummary {
    int ledgerSets = 0;
    int accounts = 0;
    int mappings = 0;
    std::int64_t vouchers = 0;
    std::int64_t lines = 0;
};

// Seeds an empty back office with five ledger sets, a hierarchical chart of accounts, a
// mapping for most accounts (some left for their parents, some unmapped), users (the desktop
// user among them, without a password and with rights on every ledger set) and a year of
// balanced vouchers with USD and HKD lines. Raises when the back office already holds ledger
// sets, so that nothing real is mixed with demo data.
KXBACKOFFICEDEMO_EXPORT DemoSummary seedDemo(Database& db, const DemoOptions& options);

} // namespace kx::backoffice
