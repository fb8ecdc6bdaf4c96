#pragma once

#include <QStringView>
#include <string>
#include <string_view>

namespace kx::spreadsheet {

// Appends one code point (not a surrogate) as UTF-8.
inline void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        const char b[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        out.append(b, 2);
    } else if (c < 0x10000) {
        const char b[3] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (c & 0x3F))};
        out.append(b, 3);
    } else {
        const char b[4] = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                           static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        out.append(b, 4);
    }
}

// Appends a text as UTF-8; a lone surrogate, which no UTF-8 can carry, becomes U+FFFD.
void appendUtf8(std::string& out, QStringView text);
// A text's length in UTF-16 units from its well-formed UTF-8.
qsizetype utf16Length(std::string_view utf8);

} // namespace kx::spreadsheet
