/*
 * Checks bytes for well-formed UTF-8 and converts texts of other code pages to it through iconv.
 * The chooser at the end ties the two together: a byte order mark settles the matter, then valid
 * UTF-8 is kept, and what remains is decoded as GB18030. Input that iconv rejects gives
 * replacement characters instead of an error, but an unknown code page raises an exception.
 */
#include "platform/core/TextEncoding.h"

#include "platform/core/Exception.h"

#include <cerrno>
#include <iconv.h>

namespace kx {

bool isValidUtf8(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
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
        } else
            return false;
        // A sequence needs extra + 1 bytes, so one cut off by the end fails before its later bytes
        // are read.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // min catches overlong forms: C0 80 decodes to 0, which is below 0x80.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

QByteArray toUtf8(std::string_view bytes, const char* codePage)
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
        // The buffer is full, but in and inLeft have moved on, so the next round resumes there.
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (a sequence cut off at the end): one replacement, one byte on.
        out.append("\xEF\xBF\xBD");
        ++in;
        --inLeft;
        // Back to the initial shift state before decoding resumes at the next byte.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state.
    char* o = buffer;
    std::size_t oLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buffer, static_cast<qsizetype>(o - buffer));
    return out;
}

QByteArray utf8OrGb18030(const QByteArray& bytes)
{
    std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (view.size() >= 3 && view.substr(0, 3) == "\xEF\xBB\xBF")
        return bytes.mid(3);
    // D6 D0 fails here, as D0 is no continuation byte, and goes on as GB18030.
    if (isValidUtf8(view))
        return bytes;
    return toUtf8(view, "GB18030");
}

} // namespace kx
