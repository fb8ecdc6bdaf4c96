/*
 * Prepares text for XML attribute values, from UTF-16 and from UTF-8. One table of forms decides
 * what happens to a character: it stands, becomes an entity or character reference, or gives way
 * to U+FFFD because XML cannot carry it. The attribute functions apply all of this; the
 * carried-text functions apply just the replacement, giving what a reader would get back.
 * Surrogate pairs must be recognised before the table is asked, since it replaces each half on its
 * own. A check on the UTF-8 bytes lets good text skip being decoded and encoded again.
 */
#include "platform/core/XmlAttributeText.h"

#include <QStringDecoder>

namespace kx {

namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD"; // U+FFFD

// What a character becomes inside an attribute value; empty when it stands as it is.
constexpr std::string_view attributeForm(char32_t c)
{
    switch (c) {
    case u'&': return "&amp;";
    case u'<': return "&lt;";
    case u'>': return "&gt;";
    case u'"': return "&quot;";
    case u'\'': return "&apos;";
    // Written as references, because a parser turns a literal tab or line break in an attribute
    // value into a space.
    case u'\t': return "&#9;";
    case u'\n': return "&#10;";
    case u'\r': return "&#13;";
    default: break;
    }
    // Tab, line feed and carriage return have returned above, so this takes the other control
    // characters.
    if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF)
        return kReplacementUtf8;
    return {};
}

// Bytes that do not stand as they are: the ASCII characters with a form of their own, and
// 0xEF, which may start U+FFFE or U+FFFF.
struct SpecialBytes {
    bool is[256] = {};
    constexpr SpecialBytes()
    {
        // Other bytes from 0x80 up stay unmarked, so multi-byte characters are copied without a
        // look at their code point.
        for (char32_t c = 0; c < 0x80; ++c)
            is[c] = !attributeForm(c).empty();
        is[0xEF] = true;
    }
};
constexpr SpecialBytes kSpecial;

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Writes u as UTF-8 at p (at most four bytes); returns the end.
char* putUtf8(char* p, char32_t u)
{
    if (u < 0x80) {
        *p++ = char(u);
    } else if (u < 0x800) {
        *p++ = char(0xC0 | (u >> 6));
        *p++ = char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        *p++ = char(0xE0 | (u >> 12));
        *p++ = char(0x80 | ((u >> 6) & 0x3F));
        *p++ = char(0x80 | (u & 0x3F));
    } else {
        *p++ = char(0xF0 | (u >> 18));
        *p++ = char(0x80 | ((u >> 12) & 0x3F));
        *p++ = char(0x80 | ((u >> 6) & 0x3F));
        *p++ = char(0x80 | (u & 0x3F));
    }
    return p;
}

void appendUtf8(std::string& out, char32_t u)
{
    char bytes[4];
    out.append(bytes, std::size_t(putUtf8(bytes, u) - bytes));
}

} // namespace

QString XmlAttributeText(QStringView value)
{
    QString out;
    out.reserve(value.size());
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = value[i].unicode();
        // A pair is copied whole; a half without its partner falls through to the table and is
        // replaced.
        if (isHighSurrogate(u) && i + 1 < n && isLowSurrogate(value[i + 1].unicode())) {
            out += value.mid(i, 2);
            ++i;
            continue;
        }
        // The replacement needs a branch of its own: its three UTF-8 bytes read as Latin-1 would
        // become three characters, whereas the other forms are plain ASCII.
        const std::string_view form = attributeForm(u);
        if (form.empty())
            out += QChar(u);
        else if (form == kReplacementUtf8)
            out += QChar::ReplacementCharacter;
        else
            out += QLatin1StringView(form.data(), qsizetype(form.size()));
    }
    return out;
}

void appendXmlAttributeText(std::string& out, std::string_view s)
{
    std::size_t run = 0; // start of the bytes not yet copied
    // Plain stretches are copied in one go: for "a<b" the stop at index 1 writes "a" and the
    // entity and sets run to 2, and the append after the loop adds "b".
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (!kSpecial.is[c]) continue;
        if (c == 0xEF) {
            // EF BF BE and EF BF BF are U+FFFE and U+FFFF; any other sequence is copied.
            if (i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF
                && (static_cast<unsigned char>(s[i + 2]) == 0xBE || static_cast<unsigned char>(s[i + 2]) == 0xBF)) {
                out.append(s.data() + run, i - run);
                out += attributeForm(0xFFFE);
                i += 2;
                run = i + 1;
            }
            // run stays put, so these bytes go out with the next stretch.
            continue;
        }
        out.append(s.data() + run, i - run);
        out += attributeForm(c);
        run = i + 1;
    }
    out.append(s.data() + run, s.size() - run);
}

void appendXmlAttributeText(std::string& out, QStringView s)
{
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t u = s[i].unicode();
        if (u < 0x80 && !kSpecial.is[u]) {
            out += char(u);
            continue;
        }
        if (isHighSurrogate(char16_t(u)) && i + 1 < n && isLowSurrogate(s[i + 1].unicode())) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1].unicode() - 0xDC00);
            ++i;
        } else if (const std::string_view form = attributeForm(u); !form.empty()) {
            out += form;
            continue;
        }
        appendUtf8(out, u);
    }
}

void appendXmlCarriedText(std::string& out, QStringView s)
{
    // Room for the longest form (three bytes a UTF-16 unit), cut to what was written.
    const std::size_t start = out.size();
    out.resize(start + std::size_t(s.size()) * 3);
    char* p = out.data() + start;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t u = s[i].unicode();
        // Ampersands, quotes and angle brackets pass unescaped, since this is the text after
        // reading, not the markup.
        if (u >= 0x20 && u < 0x80) {
            *p++ = char(u);
            continue;
        }
        if (isHighSurrogate(char16_t(u)) && i + 1 < n && isLowSurrogate(s[i + 1].unicode())) {
            u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1].unicode() - 0xDC00);
            ++i;
        } else if (attributeForm(u) == kReplacementUtf8) {
            u = 0xFFFD;
        }
        // Tab, line feed and carriage return arrive here unchanged, as their form is a reference
        // and not the replacement.
        p = putUtf8(p, u);
    }
    out.resize(std::size_t(p - out.data()));
}

// Holds for valid UTF-8 without a character that would be replaced; characters that merely need
// escaping do not count against it.
bool xmlCarriesAsItIs(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    const auto continuation = [&](std::size_t at) { return at < n && (p[at] & 0xC0) == 0x80; };
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b >= 0x20 && b < 0x80) {
            ++i;
            continue;
        }
        if (b < 0x20) {
            if (b != '\t' && b != '\n' && b != '\r')
                return false;
            ++i;
            continue;
        }
        // 80 to C1 are stray continuation bytes or starts of overlong two-byte forms, and no code
        // point up to U+10FFFF starts with a byte above F4.
        if (b < 0xC2 || b > 0xF4)
            return false;
        if (b < 0xE0) {
            if (!continuation(i + 1))
                return false;
            i += 2;
            continue;
        }
        if (b < 0xF0) {
            if (!continuation(i + 1) || !continuation(i + 2))
                return false;
            if ((b == 0xE0 && p[i + 1] < 0xA0) || (b == 0xED && p[i + 1] >= 0xA0))
                return false; // overlong, or a surrogate
            if (b == 0xEF && p[i + 1] == 0xBF && p[i + 2] >= 0xBE)
                return false; // U+FFFE, U+FFFF
            i += 3;
            continue;
        }
        if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3))
            return false;
        if ((b == 0xF0 && p[i + 1] < 0x90) || (b == 0xF4 && p[i + 1] >= 0x90))
            return false; // overlong, or beyond U+10FFFF
        i += 4;
    }
    return true;
}

void appendXmlCarriedText(std::string& out, std::string_view utf8)
{
    if (xmlCarriesAsItIs(utf8))
        out.append(utf8);
    else
        appendXmlCarriedText(out, utf8Text(utf8));
}

QString utf8Text(std::string_view utf8)
{
    // The flag keeps a leading byte order mark as U+FEFF, just as the plain byte copy in
    // appendXmlCarriedText keeps it.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

// An unpaired surrogate or another character that would be replaced gives false; an empty value
// gives true.
bool xmlCanCarry(QStringView value)
{
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t u = value[i].unicode();
        if (isHighSurrogate(u) && i + 1 < value.size() && isLowSurrogate(value[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (attributeForm(u) == kReplacementUtf8)
            return false;
    }
    return true;
}

} // namespace kx
