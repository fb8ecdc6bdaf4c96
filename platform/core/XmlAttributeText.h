#pragma once

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

#include "kxcore_export.h"

namespace kx {

// Text for a quoted XML attribute value, one rule for every writer: & < > " and ' as the
// standard's entity references; tab, line feed and carriage return as character references,
// so that attribute normalisation does not turn them into blanks; and every character that
// XML 1.0 cannot carry at all, not even as a reference (the other C0 controls, unpaired
// surrogates, U+FFFE and U+FFFF), as U+FFFD, so that the document stays well-formed and the
// reader sees that something stood there. Everything else passes unchanged.
KXCORE_EXPORT QString XmlAttributeText(QStringView value);

// Whether every character of value can stand in an XML 1.0 document (as itself or as a
// reference): false where XmlAttributeText would have to write U+FFFD.
KXCORE_EXPORT bool xmlCanCarry(QStringView value);

// The same text appended as UTF-8, from UTF-16 or from UTF-8 text (whose other bytes are
// copied as they are).
KXCORE_EXPORT void appendXmlAttributeText(std::string& out, QStringView value);
KXCORE_EXPORT void appendXmlAttributeText(std::string& out, std::string_view utf8);

// The text a reader gets back from an attribute written by appendXmlAttributeText, appended as
// UTF-8 without the escapes: for a road that skips the XML but must give the same values.
KXCORE_EXPORT void appendXmlCarriedText(std::string& out, QStringView value);
// The same from UTF-8 text, with the same result as for that text decoded (utf8Text): text that
// is well-formed and carried as it is is copied at once.
KXCORE_EXPORT void appendXmlCarriedText(std::string& out, std::string_view utf8);
// Whether UTF-8 text is well-formed and made of characters an attribute carries as they are
// (tab, LF and CR too): appendXmlCarriedText would copy it unchanged.
KXCORE_EXPORT bool xmlCarriesAsItIs(std::string_view utf8);

// The text of UTF-8 bytes: a leading byte-order mark kept as U+FEFF (it is a character of the
// text), a byte that starts no well-formed character as U+FFFD.
KXCORE_EXPORT QString utf8Text(std::string_view utf8);

} // namespace kx
