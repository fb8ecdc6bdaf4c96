#pragma once

#include <QString>
#include <QStringList>

#include "kxLib_export.h"

namespace kx {

// The pieces of text between the separators, in order, without the separators and untrimmed.
// Empty pieces are kept ("a||b" gives "a", "", "b"; "显示|" gives "显示", ""); an empty text
// gives no pieces; an empty separator gives the whole text as one piece.
KXLIB_EXPORT QStringList StrToArray(const QString& text, const QString& separator);

} // namespace kx
