// The one CSV tokenizer that the workbook reader and the voucher loader share.
#include "platform/core/files/CsvTokenizer.h"
#include "platform/core/base/Exception.h"
#include "platform/core/files/TextEncoding.h"

#include <gtest/gtest.h>

#include <iconv.h>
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

QByteArray toGb18030(const QByteArray& utf8)
{
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    QByteArray out(utf8.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(utf8.constData());
    char* o = out.data();
    std::size_t inLeft = static_cast<std::size_t>(utf8.size()), outLeft = static_cast<std::size_t>(out.size());
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - static_cast<qsizetype>(outLeft));
    return out;
}

// A whole mapping of Chinese account names as a Chinese desktop program saves it: GB18030,
// although some of its characters are well-formed UTF-8 by chance.
TEST(TextEncoding, ARealGb18030MappingIsReadAsGb18030)
{
    QByteArray utf8;
    const char* names[] = {"库存现金", "银行存款", "人民币活期存款", "港币户", "美元户", "结算备付金",
                           "上交所结算备付金", "存出保证金", "交易性金融资产", "股票投资", "债券投资",
                           "应收股利", "应收利息", "实收基金", "损益平准金", "本期利润", "利息收入",
                           "股票投资收益", "公允价值变动损益", "管理人报酬", "托管费", "其他费用"};
    int code = 1001;
    for (const char* name : names)
        utf8 += QByteArray::number(code++) + "," + name + "," + name + "明细,T1,T2\r\n";
    const QByteArray gb = toGb18030(utf8);
    ASSERT_NE(gb, utf8);
    EXPECT_EQ(utf8OrGb18030(gb), utf8);
}

// UTF-8 with a few bad bytes is refused naming the line, never read as GB18030 mojibake; so
// is text that is neither UTF-8 nor GB18030.
TEST(TextEncoding, RefusesBrokenUtf8AndTextOfNoKnownEncoding)
{
    struct Case {
        QByteArray bytes;
        const char* message;
    };
    const QByteArray utf8Lines = QByteArray("科目代码,名称\n1001,库存现金\r\n1002,银行存款\n");
    const Case cases[] = {
        {utf8Lines + "1003,\xE5\xAD\n", "第4行：文本不是有效的UTF-8编码"}, // a character cut short
        {QByteArray("\xEF\xBB\xBF") + "a\rb\r\xC3(\n", "第3行：文本不是有效的UTF-8编码"}, // says UTF-8
        {QByteArray("\xB4\xFA\xC2\xEB\n\xFF\xFF\n"), "第2行：文本既不是UTF-8也不是GB18030编码"},
    };
    for (const Case& c : cases) {
        try {
            utf8OrGb18030(c.bytes);
            ADD_FAILURE() << "no refusal for " << c.bytes.toHex().constData();
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.bytes.toHex().constData();
        }
    }
}

} // namespace
} // namespace kx
