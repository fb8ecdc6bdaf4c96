// The one CSV tokenizer that the workbook reader and the voucher loader share.
#include "platform/core/CsvTokenizer.h"
#include "platform/core/Exception.h"
#include "platform/core/TextEncoding.h"

#include <gtest/gtest.h>

#include <vector>

namespace kx {
namespace {

struct Record {
    QStringList fields;
    int line;
};

std::vector<Record> records(std::string_view text)
{
    CsvTokenizer tokenizer(text);
    std::vector<Record> out;
    QStringList fields;
    // Far more records than any case holds: a tokenizer that stops moving on fails here.
    while (out.size() < 1000 && tokenizer.next(fields))
        out.push_back({fields, tokenizer.line()});
    return out;
}

QString failure(std::string_view text)
{
    try {
        records(text);
    } catch (const Exception& e) {
        return e.message();
    }
    return QStringLiteral("<no exception>");
}

TEST(CsvTokenizer, FieldsQuotesAndLineNumbersInEveryLineEnding)
{
    struct Case {
        const char* text;
        std::vector<Record> expected;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {{{"a"}, 1}}},
        {"\xEF\xBB\xBF"
         "a,b\n",
         {{{"a", "b"}, 1}}},
        {"a,b\nc,d", {{{"a", "b"}, 1}, {{"c", "d"}, 2}}},
        {"a,b\r\nc,d\r\n", {{{"a", "b"}, 1}, {{"c", "d"}, 2}}},
        {"a,b\rc,d\r", {{{"a", "b"}, 1}, {{"c", "d"}, 2}}},
        // A quoted field at the end of a line, then more lines, in each ending.
        {"1002,\"001\"\n1021,001\n", {{{"1002", "001"}, 1}, {{"1021", "001"}, 2}}},
        {"1002,\"001\"\r\n1021,001\r\n", {{{"1002", "001"}, 1}, {{"1021", "001"}, 2}}},
        {"1002,\"001\"\r1021,001\r", {{{"1002", "001"}, 1}, {{"1021", "001"}, 2}}},
        // Line breaks inside quotes stay in the field, as written, and count as lines.
        {"\"x\r\ny\",1\r\nz", {{{"x\r\ny", "1"}, 1}, {{"z"}, 3}}},
        {"\"x\ry\rz\",1\rw", {{{"x\ry\rz", "1"}, 1}, {{"w"}, 4}}},
        {"\"x\n\ny\"\nw", {{{"x\n\ny"}, 1}, {{"w"}, 4}}},
        // Empty lines are records of one empty field; empty fields are kept.
        {"a\n\n\nb\n", {{{"a"}, 1}, {{""}, 2}, {{""}, 3}, {{"b"}, 4}}},
        {"a\r\n\r\nb", {{{"a"}, 1}, {{""}, 2}, {{"b"}, 3}}},
        {",,\n", {{{"", "", ""}, 1}}},
        {"a,", {{{"a", ""}, 1}}},
        {"\"\",\"\"\"\"", {{{"", "\""}, 1}}},
        {"\"say \"\"hi\"\"\",\"a,b\"", {{{"say \"hi\"", "a,b"}, 1}}},
        // A quote inside an unquoted field is an ordinary character; blanks are kept.
        {"ab\"c, d ", {{{"ab\"c", " d "}, 1}}},
        {"代码,名称\r\n1001,现金", {{{"代码", "名称"}, 1}, {{"1001", "现金"}, 2}}},
        // Only the file's first byte order mark is skipped; one at a field's start is data.
        {"\xEF\xBB\xBF\xEF\xBB\xBF"
         "a,\xEF\xBB\xBF",
         {{{QString(QChar(0xFEFF)) + u'a', QString(QChar(0xFEFF))}, 1}}},
    };
    for (const Case& c : cases) {
        const std::vector<Record> got = records(c.text);
        ASSERT_EQ(got.size(), c.expected.size()) << QByteArray(c.text).toPercentEncoding().constData();
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].fields, c.expected[i].fields) << QByteArray(c.text).toPercentEncoding().constData() << " record " << i;
            EXPECT_EQ(got[i].line, c.expected[i].line) << QByteArray(c.text).toPercentEncoding().constData() << " record " << i;
        }
    }
}

TEST(CsvTokenizer, MalformedQuotingNamesTheLine)
{
    EXPECT_EQ(failure("a\n\"never closed,b\n"), QStringLiteral("第2行：引号没有结束"));
    EXPECT_EQ(failure("a\r\n\"x\r\ny\r\n"), QStringLiteral("第2行：引号没有结束"));
    EXPECT_EQ(failure("\"a\"b,c"), QStringLiteral("第1行：引号后面不能再有字符"));
    EXPECT_EQ(failure("x\r\"a\rb\" c"), QStringLiteral("第3行：引号后面不能再有字符"));
}

TEST(TextEncoding, Utf8WhenWellFormedElseGb18030)
{
    struct Case {
        QByteArray bytes;
        const char* utf8;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\xEF\xBB\xBF"
         "代码",
         "代码"},
        {"代码", "代码"},
        {QByteArray("\xB4\xFA\xC2\xEB"), "代码"}, // GBK, as a Chinese desktop program saves it
        {QByteArray("\x95\x32\x82\x36"), "𠀀"}, // GB18030 four-byte form beyond the BMP
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8OrGb18030(c.bytes), QByteArray(c.utf8)) << c.bytes.toHex().constData();
}

} // namespace
} // namespace kx
