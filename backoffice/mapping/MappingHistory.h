#pragma once

#include "backoffice/contract/BackOffice.h"
#include "backoffice/contract/Model.h"

#include <QDateTime>
#include <optional>
#include <vector>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// A mapping that a replacement replaced, kept under the ledger set's next number.
struct KXBACKOFFICEENGINE_EXPORT MappingVersion {
    int number = 0;
    QString replacedBy; // the user (on PostgreSQL the login role) whose replacement replaced it
    QDateTime replacedAt; // UTC
    int rows = 0;
    std::optional<int> restoredFrom; // replaced by restoring that version, not by an import
    bool pruned = false; // its rows were dropped; its line of the list stays
};

// The kept versions of the ledger sets' mappings. On PostgreSQL a role reads the versions of
// the ledger sets whose mapping it may replace, under the same row policy as the mapping.
class KXBACKOFFICEENGINE_EXPORT MappingHistory {
public:
    explicit MappingHistory(Database& db);

    std::vector<MappingVersion> versions(int ledgerSetId) const; // oldest first
    // The rows of a kept version, ordered by kx_code; a version that is not there, or was
    // pruned, is refused with a text naming it.
    std::vector<MappingEntry> entries(int ledgerSetId, int version) const;
    // The administrator's: drops the rows of the versions replaced before `before` (of one
    // ledger set, or of all), keeping their lines of the list. The number of versions pruned.
    // On PostgreSQL the server refuses it to every other role (sql::NoRight).
    int prune(const QDateTime& before, std::optional<int> ledgerSetId = std::nullopt);

private:
    Database& db_;
};

} // namespace kx::backoffice
