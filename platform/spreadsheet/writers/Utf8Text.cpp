/*
 * Converts UTF-16 text to UTF-8 and counts UTF-16 units back from UTF-8 bytes without decoding
 * them.
 */
#include "platform/spreadsheet/writers/Utf8Text.h"

#include <QChar>

namespace kx::spreadsheet {

void appendUtf8(std::string& out, QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // A pair becomes one code point and uses up both units: D83D DE00 gives U+1F600. The
        // bounds check comes first, so a high surrogate at the end counts as lone.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), text[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
}

qsizetype utf16Length(std::string_view utf8)
{
    qsizetype units = 0;
    for (const char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        // A lead byte or an ASCII byte starts a character; a four-byte one takes two units.
        units += (b & 0xC0) != 0x80;
        units += b >= 0xF0;
    }
    return units;
}

} // namespace kx::spreadsheet
