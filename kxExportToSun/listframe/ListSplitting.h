#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include "kxlistframe_export.h"

namespace kx {

// The list frame's way of cutting a delimited text into items:
// - blanks (space and control characters) before an item are skipped;
// - an item starting with a double quote runs to the closing quote, "" inside standing for
//   one quote; the quotes are not part of the item, which may hold blanks and separators;
// - any other item runs up to the next separator or blank;
// - after an item, blanks are skipped, then one separator and the blanks behind it;
// - two separators with only blanks between them give an empty item, and a separator that is
//   the text's last character gives an empty last item.
KXLISTFRAME_EXPORT QStringList splitListItems(const QString& text, QChar separator);

// True for the characters the list rule treats as blanks.
inline bool isListBlank(QChar c) { return c.unicode() <= 0x20; }

// Removes blanks from both ends.
KXLISTFRAME_EXPORT QString trimListBlanks(const QString& text);

// The stored form of a key-field list: blanks around it removed, ";" and "|" read as ",",
// then one leading and one trailing "," dropped.
KXLISTFRAME_EXPORT QString normaliseKeyFieldText(const QString& text);

} // namespace kx
