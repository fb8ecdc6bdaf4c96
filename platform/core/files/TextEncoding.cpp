#include "platform/core/files/TextEncoding.h"

#include "platform/core/base/Exception.h"

#include <cerrno>
#include <iconv.h>

namespace kx {

namespace {

// The length of the well-formed UTF-8 sequence at p (1 for ASCII), 0 when none starts there.
int utf8SequenceLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned char c = *p;
    if (c < 0x80)
        return 1;
    int extra = 0;
    unsigned min = 0;
    unsigned cp = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        min = 0x80;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        min = 0x800;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        min = 0x10000;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (end - p <= extra)
        return 0;
    for (int i = 1; i <= extra; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return extra + 1;
}

// The line (1-based; LF, CR LF and a lone CR end a line) on which byte offset stands.
int lineAt(std::string_view s, std::size_t offset)
{
    int line = 1;
    for (std::size_t i = 0; i < offset && i < s.size(); ++i) {
        if (s[i] == '\n' || (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n')))
            ++line;
    }
    return line;
}

} // namespace

bool isValidUtf8(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const int n = utf8SequenceLength(p, end);
        if (n == 0)
            return false;
        p += n;
    }
    return true;
}

namespace {

// Bytes of a code page as UTF-8; a sequence the code page does not define becomes U+FFFD, or
// ends the conversion with nothing when strict.
std::optional<QByteArray> convert(std::string_view bytes, const char* codePage, bool strict)
{
    iconv_t cd = iconv_open("UTF-8", codePage);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw Exception(QStringLiteral("不支持的代码页“%1”").arg(QString::fromLatin1(codePage)));
    struct Closer {
        iconv_t cd;
        ~Closer() { iconv_close(cd); }
    } closer {cd};

    QByteArray out;
    out.reserve(static_cast<qsizetype>(bytes.size() * 3 / 2 + 16));
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* o = buffer;
        std::size_t oLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, static_cast<qsizetype>(o - buffer));
        if (r != static_cast<std::size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        if (strict)
            return std::nullopt;
        // EILSEQ or EINVAL (a sequence cut off at the end): one replacement, one byte on.
        out.append("\xEF\xBF\xBD");
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state.
    char* o = buffer;
    std::size_t oLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buffer, static_cast<qsizetype>(o - buffer));
    return out;
}

} // namespace

QByteArray toUtf8(std::string_view bytes, const char* codePage)
{
    return *convert(bytes, codePage, false);
}

std::optional<QByteArray> toUtf8Exactly(std::string_view bytes, const char* codePage)
{
    return convert(bytes, codePage, true);
}

QByteArray utf8OrGb18030(const QByteArray& bytes)
{
    std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const bool bom = view.size() >= 3 && view.substr(0, 3) == "\xEF\xBB\xBF";
    if (bom)
        view.remove_prefix(3);
    // Well-formed multi-byte sequences against runs of bytes that are none: GB18030 text makes
    // few of the former (a GB character is well-formed UTF-8 by chance about one time in
    // twelve), UTF-8 text with a few bad bytes many.
    std::size_t multibyte = 0, invalidRuns = 0, firstInvalid = 0;
    bool inRun = false;
    const auto* begin = reinterpret_cast<const unsigned char*>(view.data());
    const auto* end = begin + view.size();
    for (const unsigned char* p = begin; p < end;) {
        const int n = utf8SequenceLength(p, end);
        if (n == 0) {
            if (!inRun && invalidRuns++ == 0)
                firstInvalid = static_cast<std::size_t>(p - begin);
            inRun = true;
            ++p;
        } else {
            inRun = false;
            multibyte += n > 1 ? 1 : 0;
            p += n;
        }
    }
    if (invalidRuns == 0)
        return bom ? bytes.mid(3) : bytes;
    // UTF-8 text with a few bad bytes (or one that says it is UTF-8) is refused: read as
    // GB18030 every character of it would turn into others without a word.
    if (bom || multibyte >= 4 * invalidRuns)
        throw Exception(QStringLiteral("第%1行：文本不是有效的UTF-8编码").arg(lineAt(view, firstInvalid)));
    const QByteArray gb = toUtf8(view, "GB18030");
    const qsizetype bad = gb.indexOf("\xEF\xBF\xBD");
    if (bad >= 0)
        throw Exception(QStringLiteral("第%1行：文本既不是UTF-8也不是GB18030编码")
                            .arg(lineAt(std::string_view(gb.constData(), static_cast<std::size_t>(gb.size())), static_cast<std::size_t>(bad))));
    return gb;
}

} // namespace kx
