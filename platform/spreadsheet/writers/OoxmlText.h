#pragma once

#include <QStringView>
#include <string>
#include <string_view>

namespace kx::spreadsheet {

// Appends a text as the character data of an Office Open XML element, in UTF-8: & < > as
// entities; characters XML cannot carry (control characters, including CR, which a parser
// would turn into LF, and U+FFFE/U+FFFF) as _xHHHH_; and an underscore that starts "_xHHHH" as
// _x005F_, so that a literal "_x000D_" reads back as those seven characters (also when the
// next character is itself written as an escape). A lone
// surrogate becomes U+FFFD: no UTF-8 can carry it.
void appendOoxmlText(std::string& out, QStringView text);
// The same from UTF-8 text (well-formed, as CellBlock holds it): the same bytes as for the text
// in UTF-16.
void appendOoxmlText(std::string& out, std::string_view utf8);

// Whether the text needs xml:space="preserve" to keep its leading or trailing white space.
bool needsSpacePreserved(QStringView text);
bool needsSpacePreserved(std::string_view utf8);

// Appends the shortest decimal text that reads back as the same double.
void appendShortestNumber(std::string& out, double value);

// Appends a cell reference such as "AB12" (zero-based column, one-based row).
void appendCellReference(std::string& out, int column, long long row1);

} // namespace kx::spreadsheet
