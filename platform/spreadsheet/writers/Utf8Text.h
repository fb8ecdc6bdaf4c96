#pragma once

#include <QStringView>
#include <string>
#include <string_view>

namespace kx::spreadsheet {

// Appends a text as UTF-8; a lone surrogate, which no UTF-8 can carry, becomes U+FFFD.
void appendUtf8(std::string& out, QStringView text);
// A text's length in UTF-16 units from its well-formed UTF-8.
qsizetype utf16Length(std::string_view utf8);

} // namespace kx::spreadsheet
