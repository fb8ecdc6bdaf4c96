#pragma once

#include <QByteArray>
#include <optional>
#include <string_view>

#include "kxcore_export.h"

namespace kx {

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates).
KXCORE_EXPORT bool isValidUtf8(std::string_view bytes);

// Bytes of a legacy code page ("GB18030", "CP1252", ... as iconv names them) as UTF-8; a
// byte sequence the code page does not define becomes U+FFFD, so nothing else is lost.
// Raises kx::Exception when the code page is unknown.
KXCORE_EXPORT QByteArray toUtf8(std::string_view bytes, const char* codePage);
// The same for text that must decode whole: nothing when a byte sequence is not defined in the
// code page (or is cut off at the end).
KXCORE_EXPORT std::optional<QByteArray> toUtf8Exactly(std::string_view bytes, const char* codePage);

// Text files from outside as UTF-8, one rule for every reader: UTF-8 when all of it is
// well-formed UTF-8 (a byte order mark is dropped), otherwise GB18030 (which contains GBK and
// GB2312), the code page of Chinese desktop programs, when it decodes cleanly as that. Raises
// kx::Exception "第N行：..." naming the line of the first bad byte for UTF-8 text with a few bad
// bytes (or a byte order mark), which GB18030 would turn into other characters, and for text
// that is neither.
KXCORE_EXPORT QByteArray utf8OrGb18030(const QByteArray& bytes);

} // namespace kx
