#pragma once

#include "backoffice/contract/Model.h"

#include <QHash>
#include <QSet>
#include <vector>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// Finds the mapping that applies to an account of one ledger set: its own, else that of its
// nearest mapped parent (the longest prefix of its code that is itself an account code of the
// ledger set and is mapped), else none. Results are remembered per account code, so a large
// query resolves each account once.
class KXBACKOFFICEENGINE_EXPORT MappingResolver {
public:
    MappingResolver(std::vector<MappingEntry> mapping, QSet<QString> accountCodes);

    // Null when neither the account nor any parent is mapped. Valid while the resolver lives.
    const MappingEntry* resolve(const QString& accountCode);

private:
    const MappingEntry* walk(const QString& accountCode) const;

    std::vector<MappingEntry> mapping_;
    QHash<QString, const MappingEntry*> byCode_;
    QSet<QString> accounts_;
    QHash<QString, const MappingEntry*> resolved_;
};

} // namespace kx::backoffice
