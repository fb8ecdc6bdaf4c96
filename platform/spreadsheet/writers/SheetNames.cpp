/*
 * Turns a requested name into a worksheet name in two steps: cleaned replaces or strips what is
 * not accepted, then shortened cuts to the length left. The cut comes last because a suffix takes
 * part of that length.
 */
#include "platform/spreadsheet/writers/SheetNames.h"

namespace kx::spreadsheet {

namespace {
constexpr int MaxNameLength = 31;
const QString Forbidden = QStringLiteral("[]:*?/\\");

QString cleaned(const QString& requested)
{
    QString name = requested;
    for (QChar& c : name)
        if (Forbidden.contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    // Blanks alone count as an empty name; blanks around other text stay.
    return name.trimmed().isEmpty() ? QStringLiteral("Sheet1") : name;
}

// Cuts to at most length UTF-16 units without splitting a surrogate pair.
QString shortened(QString name, int length)
{
    if (name.size() <= length)
        return name;
    if (length > 0 && name.at(length - 1).isHighSurrogate())
        --length;
    name.truncate(length);
    // The cut may have left an inner apostrophe at the end.
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    return name;
}
} // namespace

QString worksheetName(const QString& requested)
{
    return shortened(cleaned(requested), MaxNameLength);
}

QString continuationSheetName(const QString& requested, int index0)
{
    const QString base = cleaned(requested);
    if (index0 == 0)
        return shortened(base, MaxNameLength);
    // For index0 1 the suffix " (2)" takes 4 units, so the base keeps at most 27.
    const QString suffix = QStringLiteral(" (%1)").arg(index0 + 1);
    return shortened(base, MaxNameLength - static_cast<int>(suffix.size())) + suffix;
}

} // namespace kx::spreadsheet
