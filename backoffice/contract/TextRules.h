#pragma once

#include <QString>
#include <string_view>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// A code as stored: blanks (including the full-width space) and control characters removed
// at both ends.
KXBACKOFFICEENGINE_EXPORT QString trimCode(const QString& text);
// The same for valid UTF-8 text: the part of it that remains.
KXBACKOFFICEENGINE_EXPORT std::string_view trimCode(std::string_view utf8);
// The number of characters of valid UTF-8 text, as the databases count a text's length.
KXBACKOFFICEENGINE_EXPORT std::size_t characterCount(std::string_view utf8);
// The text, or a kx::Exception naming what ("科目代码") when it holds a character the result
// XML cannot carry (requireCarried) or is longer than maxLength.
KXBACKOFFICEENGINE_EXPORT QString checkLength(const QString& text, int maxLength, const QString& what);
// The text, or a kx::Exception naming what and the first character that XML 1.0 cannot carry
// (the C0 controls but tab, line feed and carriage return; unpaired surrogates; U+FFFE,
// U+FFFF). Such text is refused where it enters the back office: every stored text goes out
// again in result XML, which would have to change it.
KXBACKOFFICEENGINE_EXPORT QString requireCarried(const QString& text, const QString& what);
// As checkLength, and refusing empty text.
KXBACKOFFICEENGINE_EXPORT QString requireText(const QString& text, int maxLength, const QString& what);
// Three capital letters (CNY, USD); raises otherwise.
KXBACKOFFICEENGINE_EXPORT QString requireCurrency(const QString& text);

} // namespace kx::backoffice
