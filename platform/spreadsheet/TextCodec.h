#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

namespace kx::spreadsheet {

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view bytes);

// Bytes of a legacy code page ("GB18030", "CP1252", ... as iconv names them) as UTF-8; a
// byte sequence the code page does not define becomes U+FFFD, so nothing else is lost.
// Raises kx::Exception when the code page is unknown.
QByteArray toUtf8(std::string_view bytes, const char* codePage);

// Text as it usually arrives from Chinese desktop programs: UTF-8 (with or without a byte
// order mark) when it is well-formed UTF-8, otherwise GB18030 (which contains GBK and GB2312).
QByteArray utf8OrGb18030(const QByteArray& bytes);

} // namespace kx::spreadsheet
