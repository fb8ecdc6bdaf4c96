/*
 * Compares two mappings by account code. The old rows are indexed, each new row is looked up there
 * as added, changed or equal, and old rows whose code did not come up are the removed ones.
 */
#include "backoffice/mapping/MappingDiff.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace kx::backoffice {
namespace {

// kxCode is left out because compareMappings has already paired the rows by it.
bool sameRow(const MappingEntry& a, const MappingEntry& b)
{
    return a.sunCode == b.sunCode && a.t == b.t;
}

bool byCode(const MappingEntry& a, const MappingEntry& b)
{
    return a.kxCode < b.kxCode;
}

} // namespace

MappingDiff compareMappings(const std::vector<MappingEntry>& from, const std::vector<MappingEntry>& to)
{
    // The pointers lead into from, so it must not change meanwhile. If a code occurs twice in
    // from, the later row is the one compared.
    QHash<QString, const MappingEntry*> before;
    before.reserve(static_cast<qsizetype>(from.size()));
    for (const MappingEntry& e : from)
        before.insert(e.kxCode, &e);
    MappingDiff diff;
    QSet<QString> kept;
    for (const MappingEntry& e : to) {
        const MappingEntry* old = before.value(e.kxCode);
        if (!old)
            diff.added.push_back(e);
        else if (!sameRow(*old, e))
            diff.changed.push_back({*old, e});
        kept.insert(e.kxCode);
    }
    for (const MappingEntry& e : from)
        if (!kept.contains(e.kxCode))
            diff.removed.push_back(e);
    std::sort(diff.added.begin(), diff.added.end(), byCode);
    std::sort(diff.removed.begin(), diff.removed.end(), byCode);
    std::sort(diff.changed.begin(), diff.changed.end(),
              [](const MappingChange& a, const MappingChange& b) { return byCode(a.after, b.after); });
    return diff;
}

} // namespace kx::backoffice
