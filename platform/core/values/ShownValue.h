#pragma once

#include <QString>
#include <QStringView>
#include <algorithm>
#include <string_view>

namespace kx {

// An offending value as a message quotes it: at most 80 characters, "…" after a longer one,
// so that a huge cell or field never makes a huge message.
inline QString shownValue(QStringView value, qsizetype maxChars = 80)
{
    if (value.size() <= maxChars)
        return value.toString();
    qsizetype cut = maxChars;
    if (value[cut - 1].isHighSurrogate())
        --cut; // never split a character in two
    return value.left(cut).toString() + QChar(0x2026);
}

// The same for UTF-8 bytes; only what can be shown is decoded.
inline QString shownValue(std::string_view utf8, qsizetype maxChars = 80)
{
    const std::size_t keep = std::min(utf8.size(), static_cast<std::size_t>(maxChars) * 4);
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(keep));
    if (keep < utf8.size() && text.size() <= maxChars)
        return text + QChar(0x2026);
    return shownValue(QStringView(text), maxChars);
}

} // namespace kx
