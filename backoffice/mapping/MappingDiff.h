#pragma once

#include "backoffice/contract/Model.h"

#include <vector>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

struct KXBACKOFFICEENGINE_EXPORT MappingChange {
    MappingEntry before;
    MappingEntry after;
};

// What turns one mapping into another, row by row (rows are matched by their account code):
// each list ordered by account code.
struct KXBACKOFFICEENGINE_EXPORT MappingDiff {
    std::vector<MappingEntry> added;
    std::vector<MappingEntry> removed;
    std::vector<MappingChange> changed; // the same account with another target or analysis code
    bool empty() const { return added.empty() && removed.empty() && changed.empty(); }
};

KXBACKOFFICEENGINE_EXPORT MappingDiff compareMappings(const std::vector<MappingEntry>& from,
                                                      const std::vector<MappingEntry>& to);

} // namespace kx::backoffice
