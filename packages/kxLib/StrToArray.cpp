/*
 * Settles the two empty inputs first, then leaves the cutting to QString::split, matching case
 * exactly.
 */
#include "packages/kxLib/StrToArray.h"

namespace kx {

QStringList StrToArray(const QString& text, const QString& separator)
{
    if (text.isEmpty())
        return {};
    if (separator.isEmpty())
        return {text};
    return text.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
}

} // namespace kx
