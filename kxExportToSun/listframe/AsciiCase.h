#pragma once

#include <QString>
#include <QStringView>

namespace kx {

// Upper case for the ASCII letters only; every other character, Chinese included, stays.
inline QString asciiUpper(QStringView text)
{
    QString out = text.toString();
    for (QChar& c : out) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return out;
}

// Equal when they differ only in the case of ASCII letters.
inline bool asciiEqualsIgnoreCase(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'a' && x <= u'z')
            x -= u'a' - u'A';
        if (y >= u'a' && y <= u'z')
            y -= u'a' - u'A';
        if (x != y)
            return false;
    }
    return true;
}

} // namespace kx
