#pragma once

#include "backoffice/BackOffice.h"
#include "backoffice/Model.h"

#include <vector>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// The mapping of one ledger set's accounts to the target ledger.
class KXBACKOFFICEENGINE_EXPORT MappingStore {
public:
    explicit MappingStore(Database& db);

    // Replaces the ledger set's whole mapping in one transaction; replacements of the same
    // ledger set's mapping take turns, and one that finds the database busy is run again
    // (inWriteTransaction). Codes are stored trimmed
    // (trimCode). An empty account code, one given twice or a text too long fails the whole
    // call with a text naming the code and the item's number (1-based), and leaves the stored
    // mapping as it was.
    void replace(int ledgerSetId, std::vector<MappingEntry> entries);
    std::vector<MappingEntry> entries(int ledgerSetId) const; // ordered by kx_code

    // The entries trimmed and checked as replace() stores them.
    static std::vector<MappingEntry> normalised(const std::vector<MappingEntry>& entries);
    static void normalise(std::vector<MappingEntry>& entries);

private:
    Database& db_;
};

} // namespace kx::backoffice
