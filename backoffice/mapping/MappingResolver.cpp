/*
 * Resolves an account code to its mapping, first by the code itself and then by ever shorter
 * prefixes.
 */
#include "backoffice/mapping/MappingResolver.h"

namespace kx::backoffice {

MappingResolver::MappingResolver(std::vector<MappingEntry> mapping, QSet<QString> accountCodes)
    : mapping_(std::move(mapping)), accounts_(std::move(accountCodes))
{
    // byCode_ points into mapping_, which must not change from here on.
    for (const MappingEntry& e : mapping_)
        byCode_.insert(e.kxCode, &e);
}

const MappingEntry* MappingResolver::resolve(const QString& accountCode)
{
    auto it = resolved_.constFind(accountCode);
    // A remembered null is a result too: comparing with cend() tells it from a code not yet seen.
    if (it != resolved_.cend())
        return it.value();
    const MappingEntry* found = walk(accountCode);
    resolved_.insert(accountCode, found);
    return found;
}

const MappingEntry* MappingResolver::walk(const QString& accountCode) const
{
    if (const MappingEntry* exact = byCode_.value(accountCode))
        return exact;
    // With 1001 and 100102 in the chart and only 1001 mapped, 10010203 passes over 1001020, 100102
    // and 10010 and ends at 1001.
    for (qsizetype length = accountCode.size() - 1; length > 0; --length) {
        const QString prefix = accountCode.left(length);
        if (!accounts_.contains(prefix))
            continue;
        if (const MappingEntry* parent = byCode_.value(prefix))
            return parent;
    }
    return nullptr;
}

} // namespace kx::backoffice
