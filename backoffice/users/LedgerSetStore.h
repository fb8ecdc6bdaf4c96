#pragma once

#include "backoffice/contract/BackOffice.h"
#include "backoffice/contract/Model.h"

#include <optional>
#include <vector>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// Ledger sets and their charts of accounts.
class KXBACKOFFICEENGINE_EXPORT LedgerSetStore {
public:
    explicit LedgerSetStore(Database& db);

    // The new ledger set's l_id (the next free number). Raises for a code or name in use.
    int add(const QString& code, const QString& name, const QString& baseCurrency, LedgerKind kind);
    std::vector<LedgerSet> all() const; // ordered by l_id
    std::optional<LedgerSet> byId(int id) const;
    std::optional<LedgerSet> byName(const QString& name) const;
    std::optional<LedgerSet> byCode(const QString& code) const;
    // By code first, then by name.
    std::optional<LedgerSet> byCodeOrName(const QString& text) const;

    void addAccount(int ledgerSetId, const QString& code, const QString& name);
    std::vector<Account> accounts(int ledgerSetId) const; // ordered by code

private:
    Database& db_;
};

} // namespace kx::backoffice
