/*
 * Turns texts, numbers and cell positions into text for Office Open XML parts, each function
 * appending to the caller's string and keeping no state. The two appendOoxmlText() overloads
 * follow the same escape rules for UTF-16 and UTF-8, so a change to one belongs in the other too.
 * The UTF-16 one encodes character by character, while the UTF-8 one copies untouched stretches
 * whole and interrupts them only for an escape.
 */
#include "platform/spreadsheet/writers/OoxmlText.h"

#include "platform/spreadsheet/writers/Utf8Text.h"

#include <charconv>

namespace kx::spreadsheet {

namespace {

bool isHex(char16_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// "_xHHHH" starting at i: read as an escape when an underscore follows, which may be the start
// of the next character's own escape, so the underscore is escaped whatever follows.
bool startsEscape(QStringView text, qsizetype i)
{
    // The fourth digit sits at i + 5, so that index must exist: "_x000D" at the very end of a text
    // still counts, "_x000" does not.
    if (i + 5 >= text.size() || text[i + 1] != u'x')
        return false;
    for (qsizetype k = 2; k < 6; ++k)
        if (!isHex(text[i + k].unicode()))
            return false;
    return true;
}

void appendEscape(std::string& out, unsigned code)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    // Takes four hex digits from the top down, so code must fit in 16 bits: 0x000D gives _x000D_.
    // The array has no terminating zero, hence the explicit length in append().
    const char buffer[7] = {'_', 'x', digits[(code >> 12) & 15], digits[(code >> 8) & 15], digits[(code >> 4) & 15],
                            digits[code & 15], '_'};
    out.append(buffer, 7);
}

} // namespace

void appendOoxmlText(std::string& out, QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            switch (c) {
            case '&':
                out.append("&amp;", 5);
                continue;
            case '<':
                out.append("&lt;", 4);
                continue;
            case '>':
                out.append("&gt;", 4);
                continue;
            case '_':
                if (startsEscape(text, i))
                    out.append("_x005F_", 7);
                else
                    out.push_back('_');
                continue;
            case '\t':
            case '\n':
                out.push_back(static_cast<char>(c));
                continue;
            default:
                if (c < 0x20) {
                    appendEscape(out, c);
                    continue;
                }
                out.push_back(static_cast<char>(c));
                continue;
            }
        }
        // A valid pair makes one code point, and the extra step of i passes its low half, which
        // would otherwise come round again as a lone surrogate: D83D DE00 becomes the single
        // U+1F600.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            appendUtf8(out, QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            appendUtf8(out, 0xFFFD);
        } else if (c == 0xFFFE || c == 0xFFFF) {
            appendEscape(out, c);
        } else {
            appendUtf8(out, c);
        }
    }
}

void appendOoxmlText(std::string& out, std::string_view text)
{
    const std::size_t n = text.size();
    std::size_t plain = 0; // start of the bytes copied as they are
    const auto flush = [&](std::size_t to) {
        out.append(text.data() + plain, to - plain);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are no XML characters.
            if (c == 0xEF && i + 2 < n && static_cast<unsigned char>(text[i + 1]) == 0xBF
                && (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
                flush(i);
                appendEscape(out, static_cast<unsigned char>(text[i + 2]) == 0xBE ? 0xFFFE : 0xFFFF);
                // Steps to the third byte, so that the next run begins after the whole sequence
                // and none of its bytes is copied as well.
                i += 2;
                plain = i + 1;
            }
            continue;
        }
        switch (c) {
        case '&':
            flush(i);
            out.append("&amp;", 5);
            break;
        case '<':
            flush(i);
            out.append("&lt;", 4);
            break;
        case '>':
            flush(i);
            out.append("&gt;", 4);
            break;
        case '_': {
            bool escape = i + 5 < n && text[i + 1] == 'x';
            for (std::size_t k = 2; escape && k < 6; ++k)
                escape = isHex(static_cast<unsigned char>(text[i + k]));
            // continue leaves the underscore in the pending run; only the cases that break have
            // written something instead and move plain past the character.
            if (!escape)
                continue;
            flush(i);
            out.append("_x005F_", 7);
            break;
        }
        case '\t':
        case '\n':
            continue;
        default:
            if (c >= 0x20)
                continue;
            flush(i);
            appendEscape(out, c);
            break;
        }
        plain = i + 1;
    }
    flush(n);
}

bool needsSpacePreserved(std::string_view text)
{
    if (text.empty())
        return false;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    return blank(text.front()) || blank(text.back());
}

bool needsSpacePreserved(QStringView text)
{
    if (text.isEmpty())
        return false;
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    return blank(text.front()) || blank(text.back());
}

void appendShortestNumber(std::string& out, double value)
{
    // The longest shortest-form double, such as -2.2250738585072014e-308, takes 24 characters, so
    // the buffer suffices. to_chars ignores the locale, so the decimal point stays a point.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

void appendCellReference(std::string& out, int column, long long row1)
{
    char letters[4];
    int count = 0;
    // Letters count in base 26 without a zero, hence the c - 1, and come out last first. Column 27
    // starts with c = 28: 27 % 26 gives B, then c = 1 gives A, and the next loop turns them round
    // to AB. Four letters reach as far as column 475253.
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters[count++] = static_cast<char>('A' + (c - 1) % 26);
    while (count > 0)
        out.push_back(letters[--count]);
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, row1);
    out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

} // namespace kx::spreadsheet
