#include "platform/core/xml/XmlAttributeText.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace kx;

namespace {

struct AttributeCase {
    QString value;
    QString written; // inside the quotes
    QString readBack; // what a reader sees
};

std::vector<AttributeCase> attributeCases()
{
    const QString fffd(QChar::ReplacementCharacter);
    const QString pair = QString::fromUcs4(U"\U00020000");
    return {
        {QStringLiteral("1001"), QStringLiteral("1001"), QStringLiteral("1001")},
        {QStringLiteral("A&\"B\"'<>"), QStringLiteral("A&amp;&quot;B&quot;&apos;&lt;&gt;"), QStringLiteral("A&\"B\"'<>")},
        // References keep what attribute normalisation would turn into blanks.
        {QStringLiteral("a\tb\nc\rd"), QStringLiteral("a&#9;b&#10;c&#13;d"), QStringLiteral("a\tb\nc\rd")},
        // XML 1.0 cannot carry these, not even as references.
        {QStringLiteral("x\u0001y\u001Fz") + QChar(0), QStringLiteral("x") + fffd + QStringLiteral("y") + fffd + QStringLiteral("z") + fffd,
         QStringLiteral("x") + fffd + QStringLiteral("y") + fffd + QStringLiteral("z") + fffd},
        {QStringLiteral("a\uFFFEb\uFFFFc"), QStringLiteral("a") + fffd + QStringLiteral("b") + fffd + QStringLiteral("c"),
         QStringLiteral("a") + fffd + QStringLiteral("b") + fffd + QStringLiteral("c")},
        {QStringLiteral("中文 \u00E9 ") + pair + QStringLiteral(" \uFFFD \uFFFC \u007F"), QStringLiteral("中文 \u00E9 ") + pair + QStringLiteral(" \uFFFD \uFFFC \u007F"),
         QStringLiteral("中文 \u00E9 ") + pair + QStringLiteral(" \uFFFD \uFFFC \u007F")},
        {QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDC00), fffd + QStringLiteral("x") + fffd, fffd + QStringLiteral("x") + fffd},
    };
}

// The request text, the writer's UTF-16 path and its UTF-8 path follow one rule, and what
// they write is well-formed XML that reads back as the value (with U+FFFD where XML could
// not carry a character).
TEST(XmlAttributeText, OneRuleForRequestsAndTheRowsetWriter)
{
    for (const AttributeCase& c : attributeCases()) {
        const std::string label = c.value.toUtf8().toStdString();
        EXPECT_EQ(XmlAttributeText(c.value), c.written) << label;

        std::string fromUtf16 = "kept";
        appendXmlAttributeText(fromUtf16, c.value);
        EXPECT_EQ(fromUtf16, "kept" + c.written.toStdString()) << label;

        if (QString::fromUtf8(c.value.toUtf8()) == c.value) { // UTF-8 cannot hold an unpaired surrogate
            std::string fromUtf8;
            appendXmlAttributeText(fromUtf8, std::string_view(c.value.toStdString()));
            EXPECT_EQ(fromUtf8, c.written.toStdString()) << label;
        }

        const std::string document = "<a v=\"" + c.written.toStdString() + "\" w='" + fromUtf16.substr(4) + "'/>";
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(document.c_str())) << document;
        EXPECT_EQ(QString::fromUtf8(doc.child("a").attribute("v").value()), c.readBack) << label;
        EXPECT_EQ(QString::fromUtf8(doc.child("a").attribute("w").value()), c.readBack) << label;
    }
}

// Bytes of other UTF-8 sequences starting like U+FFFE (0xEF) pass as they are.
TEST(XmlAttributeText, Utf8PathCopiesOtherSequences)
{
    std::string out;
    appendXmlAttributeText(out, std::string_view("\xEF\xBC\xA1 \xEF\xBF\xBD \xEF"));
    EXPECT_EQ(out, "\xEF\xBC\xA1 \xEF\xBF\xBD \xEF");
}

} // namespace
