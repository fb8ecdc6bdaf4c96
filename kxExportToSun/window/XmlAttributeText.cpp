/*
 * Escapes a value for use between the quotes of an XML attribute, in one pass over its characters.
 */
#include "kxExportToSun/window/XmlAttributeText.h"

namespace kx {

QString XmlAttributeText(const QString& value)
{
    QString out;
    // A lower bound: each escape makes the text longer.
    out.reserve(value.size());
    // Output is not scanned again, so "&lt;" in the input becomes "&amp;lt;" and reads back as
    // typed.
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        case u'\'': out += QStringLiteral("&apos;"); break;
        // A parser turns these into blanks inside an attribute; references keep them.
        case u'\t': out += QStringLiteral("&#9;"); break;
        case u'\n': out += QStringLiteral("&#10;"); break;
        case u'\r': out += QStringLiteral("&#13;"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace kx
