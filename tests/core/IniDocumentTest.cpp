#include "platform/core/IniDocument.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

// Parsing and writing back without an edit gives the same bytes, whatever the input.
TEST(IniDocumentTest, UneditedDocumentWritesBackTheSameBytes)
{
    const QByteArray inputs[] = {
        "",
        "\n",
        "\r\n\r\n",
        "no newline at end",
        "\xEF\xBB\xBF",
        "[a]\r\nk=v\nmixed=endings\r\n",
        "\r",
        "[unclosed\nk=\xFF\xFE invalid utf-8\n",
        QByteArray("nul\0inside\n", 11),
    };
    for (const QByteArray& in : inputs)
        EXPECT_EQ(IniDocument::parse(in).toBytes(), in) << in.toStdString();
}

TEST(IniDocumentTest, UnclosedSectionHeaderStillNamesTheSection)
{
    const IniDocument doc = IniDocument::parse("[Open\nk=v\n");
    EXPECT_EQ(doc.value("Open", "k"), std::optional<QString>(QStringLiteral("v")));
}

} // namespace
