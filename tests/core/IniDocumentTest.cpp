#include "platform/core/files/IniDocument.h"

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

namespace {

// A last line that ends in a lone CR (and bytes that are no UTF-8) must not swallow what is
// written after it: the value written reads back, and the other lines keep their bytes.
TEST(IniDocumentTest, ValueWrittenAfterALastLineEndingInACarriageReturnReadsBack)
{
    const QByteArray inputs[] = {
        "[CwExport\xDD\r",
        "[CwExport]\r",
        "[Other]\rk=v\r",
        "k=v\r",
    };
    for (const QByteArray& in : inputs) {
        IniDocument doc = IniDocument::parse(in);
        doc.setValue(QStringLiteral("CwExport"), QStringLiteral("Path_Sun"), QStringLiteral("x"));
        const IniDocument again = IniDocument::parse(doc.toBytes());
        EXPECT_EQ(again.value(QStringLiteral("CwExport"), QStringLiteral("Path_Sun")), std::optional<QString>(QStringLiteral("x")))
            << in.toHex().constData() << " -> " << doc.toBytes().toHex().constData();
        EXPECT_TRUE(doc.toBytes().startsWith(in.left(in.size() - 1))) << in.toHex().constData();
    }
}

} // namespace
