#pragma once

#include <QString>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kx::ascii {

// Byte-wise order and equality of UTF-8 texts that ignores the case of ASCII letters only:
// the order users expect of codes and names, and cheap enough for sorting millions of rows.
inline unsigned char lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

inline int compareNoCase(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = lower(static_cast<unsigned char>(a[i]));
        const unsigned char y = lower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

inline bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && compareNoCase(a, b) == 0;
}

// Eight bytes from `offset` on, ASCII letters lowered, packed big-endian (zeros past the
// end) so that comparing two such keys as integers orders them as compareNoCase does.
inline std::uint64_t prefixKey(std::string_view s, std::size_t offset = 0)
{
    std::uint64_t k = 0;
    if (offset >= s.size()) return 0;
    const std::size_t n = s.size() - offset < 8 ? s.size() - offset : 8;
    for (std::size_t i = 0; i < n; ++i)
        k |= std::uint64_t(lower(static_cast<unsigned char>(s[offset + i]))) << (56 - 8 * i);
    return k;
}

// Upper case for the ASCII letters only; every other character, Chinese included, stays.
inline QString upper(QStringView text)
{
    QString out = text.toString();
    for (QChar& c : out) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return out;
}

// Equal when they differ only in the case of ASCII letters.
inline bool equalsNoCase(QStringView a, QStringView b)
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

} // namespace kx::ascii
