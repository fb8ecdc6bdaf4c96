#pragma once

#include <QString>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// A code as stored: blanks (including the full-width space) and control characters removed
// at both ends.
KXBACKOFFICEENGINE_EXPORT QString trimCode(const QString& text);
// The text, or a kx::Exception naming what (“科目代码”) when it is longer than maxLength.
KXBACKOFFICEENGINE_EXPORT QString checkLength(const QString& text, int maxLength, const QString& what);
// As checkLength, and refusing empty text.
KXBACKOFFICEENGINE_EXPORT QString requireText(const QString& text, int maxLength, const QString& what);
// Three capital letters (CNY, USD); raises otherwise.
KXBACKOFFICEENGINE_EXPORT QString requireCurrency(const QString& text);

} // namespace kx::backoffice
