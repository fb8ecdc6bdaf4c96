#pragma once

#include "backoffice/contract/BackOffice.h"
#include "backoffice/contract/Model.h"
#include "backoffice/mapping/MappingRows.h"

#include <vector>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// The mapping of one ledger set's accounts to the target ledger. Every replacement keeps the
// mapping it replaces as the ledger set's next numbered version (who replaced it, when, how
// many rows), in the same transaction; MappingHistory reads them.
class KXBACKOFFICEENGINE_EXPORT MappingStore {
public:
    // actor: who is recorded as replacing the mapping on the embedded back office (empty: the
    // desktop user); on PostgreSQL the server records the role that logged in.
    explicit MappingStore(Database& db, QString actor = QString());

    // Replaces the ledger set's whole mapping in one transaction; replacements of the same
    // ledger set's mapping take turns, and one that finds the database busy is run again
    // (inWriteTransaction). Codes are stored trimmed
    // (trimCode). An empty account code, one given twice or a text too long fails the whole
    // call with a text naming the code and the item's number (1-based), and leaves the stored
    // mapping as it was. Returns the number of the version that keeps the replaced mapping.
    // On PostgreSQL the server checks the right on the ledger set (sql::NoRight).
    int replace(int ledgerSetId, std::vector<MappingEntry> entries);
    // The same for rows given one at a time (a request read where it stands), as they come,
    // not yet trimmed: each is checked as it is stored, by the same rules and with the same
    // texts, and one that breaks a rule leaves the stored mapping as it was. expectedRows
    // makes room for the check at once.
    int replace(int ledgerSetId, MappingRowSource& rows, std::size_t expectedRows = 0);
    // Makes a kept version the current mapping, exactly as it was: itself a replacement, so
    // the mapping it replaces becomes the next version, which can be restored in turn.
    // Returns that version's number. A version the ledger set does not keep (unknown, or
    // pruned) is refused with a text naming it.
    int restore(int ledgerSetId, int version);
    std::vector<MappingEntry> entries(int ledgerSetId) const; // ordered by kx_code

    // The entries trimmed and checked as replace() stores them.
    static std::vector<MappingEntry> normalised(const std::vector<MappingEntry>& entries);
    static void normalise(std::vector<MappingEntry>& entries);

private:
    QString actor() const; // who the embedded back office records
    int store(int ledgerSetId, MappingRowSource& rows, bool checking, std::size_t expectedRows);

    Database& db_;
    QString actor_;
};

} // namespace kx::backoffice
