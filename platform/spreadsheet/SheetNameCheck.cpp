/*
 * Walks the names once, keyed by their case-folded form, and throws at the first one already met.
 */
#include "platform/spreadsheet/SheetNameCheck.h"

#include "platform/core/base/Exception.h"
#include "platform/core/values/ShownValue.h"

#include <QHash>

namespace kx::spreadsheet {

void requireDistinctSheetNames(const std::vector<QString>& names)
{
    QHash<QString, int> seen;
    seen.reserve(static_cast<qsizetype>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        const QString key = names[i].toCaseFolded();
        if (const auto it = seen.constFind(key); it != seen.cend())
            throw Exception(QStringLiteral("第%1个和第%2个工作表同名（“%3”）")
                                .arg(it.value())
                                .arg(i + 1)
                                .arg(shownValue(names[i])));
        // Positions are kept from 1 to suit the message: for "A", "b", "a" it names sheets 1 and
        // 3.
        seen.insert(key, static_cast<int>(i) + 1);
    }
}

} // namespace kx::spreadsheet
