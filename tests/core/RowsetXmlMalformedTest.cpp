/*
 * Feeds broken, oversized and hostile rowset texts to Recordset::fromXml and checks that they are
 * refused with a readable error, or at least read without a crash. Small bad texts sit in a table,
 * many of them built on one shared head and schema, and each is matched against a part of the
 * message it must raise. Separate tests cover a value over the size limit, two encodings and a
 * folder of input files whose path comes from a macro. Errors must arrive as Exception, since
 * another type would pass the catch blocks by and fail the test.
 */
#include "platform/core/base/Exception.h"
#include "platform/core/recordset/Recordset.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace kx;

namespace {

const std::string kHead =
    "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'"
    " xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>";
// One field for each kind of value the bad rows try to break: text, scaled decimal, 16-bit
// integer, date, Boolean and float. The error texts in the table quote these names, so renaming a
// field means changing the expected messages too.
const std::string kSchema =
    "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>"
    "<s:AttributeType name='code'><s:datatype dt:type='string'/></s:AttributeType>"
    "<s:AttributeType name='amount'><s:datatype dt:type='number' rs:dbtype='numeric' rs:scale='2'/></s:AttributeType>"
    "<s:AttributeType name='n'><s:datatype dt:type='i2'/></s:AttributeType>"
    "<s:AttributeType name='d'><s:datatype dt:type='date'/></s:AttributeType>"
    "<s:AttributeType name='b'><s:datatype dt:type='boolean'/></s:AttributeType>"
    "<s:AttributeType name='f'><s:datatype dt:type='float'/></s:AttributeType>"
    "</s:ElementType></s:Schema>";

// The rows go in as raw markup without escaping, which lets a case pass broken tags, stray text or
// foreign elements.
std::string withRows(const std::string& rows)
{
    return kHead + kSchema + "<rs:data>" + rows + "</rs:data></xml>";
}

// The data element is empty, so an error from this text can only come from the field declaration
// or the schema around it.
std::string withField(const std::string& attributeType)
{
    return kHead + "<s:Schema id='RowsetSchema'><s:ElementType name='row'>" + attributeType
           + "</s:ElementType></s:Schema><rs:data/></xml>";
}

struct BadCase {
    const char* label;
    // Held as std::string because many cases are joined at run time; the other two members point
    // to literals.
    std::string xml;
    const char* expected; // part of the error text
};

std::vector<BadCase> badCases()
{
    // The values lie just past a rule where they can: 40000 is above 32767, the largest 16-bit
    // integer, and 2023-02-29 names a day that a common year lacks. Cases with a good first row
    // expect "Row 2", which pins down that rows are counted from 1. The entity cases expect the
    // refusal of the document type itself, so the error has to come before an entity is expanded
    // or an outside file is opened.
    return {
        {"empty input", "", "no element found"},
        {"not XML", "hello", "syntax error"},
        {"unclosed root", kHead + kSchema, "line 1"},
        {"mismatched tag", kHead + kSchema + "<rs:data></xml>", "mismatched tag"},
        {"bad syntax reports line and column", kHead + "\n\n<s:Schema id='x'><<", "line 3, column"},
        {"undeclared prefix", "<xml><s:Schema/></xml>", "unbound prefix"},
        {"doctype", "<!DOCTYPE xml [<!ENTITY a 'b'>]><xml/>", "Document type declarations are not accepted"},
        {"billion laughs", "<?xml version='1.0'?><!DOCTYPE lolz [<!ENTITY lol 'lol'><!ENTITY lol2 '&lol;&lol;&lol;'>]>"
                           "<lolz>&lol2;</lolz>",
         "Document type declarations are not accepted"},
        {"external entity", "<!DOCTYPE x SYSTEM 'file:///etc/passwd'><x/>", "Document type declarations are not accepted"},
        {"undefined entity", kHead + kSchema + "<rs:data><z:row code='&xxe;'/></rs:data></xml>", "undefined entity"},
        {"no schema", kHead + "</xml>", "has no schema"},
        {"rows before the schema", kHead + "<rs:data><z:row code='1'/></rs:data>" + kSchema + "</xml>", "rows come before the schema"},
        {"a row before the schema", kHead + "<z:row code='1'/>" + kSchema + "</xml>", "rows come before the schema"},
        {"two schemas", kHead + kSchema + kSchema + "</xml>", "second schema"},
        {"unknown dt:type", withField("<s:AttributeType name='x'><s:datatype dt:type='bin.hex'/></s:AttributeType>"),
         "Unknown data type 'bin.hex' of field 'x'"},
        {"field without name", withField("<s:AttributeType><s:datatype dt:type='int'/></s:AttributeType>"), "has no name"},
        {"field declared twice", withField("<s:AttributeType name='x'/><s:AttributeType name='x'/>"), "declared twice"},
        {"fields equal but for case", withField("<s:AttributeType name='x'/><s:AttributeType name='X'/>"), "occurs twice"},
        {"bad scale", withField("<s:AttributeType name='x'><s:datatype dt:type='number' rs:scale='two'/></s:AttributeType>"),
         "bad value 'two'"},
        {"scale out of range", withField("<s:AttributeType name='x'><s:datatype dt:type='number' rs:scale='99'/></s:AttributeType>"),
         "bad value '99'"},
        {"bad hidden flag", withField("<s:AttributeType name='x' rs:hidden='maybe'/>"), "bad value 'maybe'"},
        {"attribute not in the schema", withRows("<z:row code='1'/><z:row code='2' extra='3'/>"),
         "Row 2: the attribute 'extra' is not a field of the schema"},
        {"duplicate attribute", withRows("<z:row code='1' code='2'/>"), "duplicate attribute"},
        {"decimal not a number", withRows("<z:row amount='1x'/>"), "Row 1, field 'amount': the value '1x' is not a decimal"},
        {"decimal in exponent form", withRows("<z:row/><z:row amount='1e3'/>"), "Row 2, field 'amount': the value '1e3'"},
        {"decimal too long", withRows("<z:row amount='12345678901234567890'/>"), "field 'amount'"},
        {"small int out of range", withRows("<z:row n='40000'/>"), "Row 1, field 'n': the value '40000' is not an integer"},
        {"int not a number", withRows("<z:row n='seven'/>"), "the value 'seven'"},
        {"int with decimals", withRows("<z:row n='1.5'/>"), "the value '1.5'"},
        {"bad date", withRows("<z:row d='2023-02-29'/>"), "field 'd': the value '2023-02-29' is not a date"},
        {"bad boolean", withRows("<z:row b='yes'/>"), "field 'b': the value 'yes' is not a Boolean"},
        {"bad float", withRows("<z:row f='1,5'/>"), "field 'f': the value '1,5' is not a number"},
        {"element inside a row", withRows("<z:row code='1'><z:row/></z:row>"), "holds an element"},
        {"foreign element among rows", withRows("<z:item/>"), "Unexpected element <item>"},
        {"text among rows", withRows("<z:row/>stray"), "Unexpected text"},
        {"row outside the data", kHead + kSchema + "<z:row code='1'/></xml>", "outside rs:data"},
        {"long bad value is cut in the message", withRows("<z:row n='" + std::string(1000, '9') + "'/>"), "..."},
    };
}

TEST(RowsetXmlMalformed, EveryBadInputRaisesAClearError)
{
    for (const BadCase& c : badCases()) {
        try {
            Recordset::fromXml(c.xml);
            // Reached only if the read succeeded. ADD_FAILURE does not end the test, so the
            // remaining cases still run and one run lists every failing label.
            ADD_FAILURE() << c.label << ": no error";
        } catch (const Exception& e) {
            // Letter case is ignored and only a part has to match, so wording around the expected
            // words may change freely.
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expected), Qt::CaseInsensitive))
                << c.label << ": got '" << e.message().toStdString() << "'";
            // Bounds the message even when the input is long: the last case holds 1000 nines, and
            // quoting them whole would break this limit.
            EXPECT_LT(e.message().size(), 400) << c.label;
        }
    }
}

TEST(RowsetXmlMalformed, RefusesAHundredMegabyteValue)
{
    std::string rows = "<z:row code='1'/><z:row code='";
    // Makes 104857600 characters, well over the 64 MB (67108864) that the message names as the
    // most a value may hold. The short first row is there so that the error has to name row 2.
    rows.append(std::size_t(100) << 20, 'x');
    rows += "'/>";
    try {
        Recordset::fromXml(withRows(rows));
        ADD_FAILURE() << "a 100 MB value was accepted";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Row 2, field 'code'"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("at most 64 MB"))) << e.message().toStdString();
        // The refused value must not be copied into the message.
        EXPECT_LT(e.message().size(), 400);
    }
}

TEST(RowsetXmlMalformed, RefusesAnUnknownEncoding)
{
    // An XML declaration is only allowed at the very start of a text, so it goes before the root
    // element. The rest is a readable, empty rowset, which leaves the encoding name as the only
    // cause of an error.
    const std::string xml = "<?xml version='1.0' encoding='x-nonesuch'?>" + withRows("");
    EXPECT_THROW(Recordset::fromXml(xml), Exception);
}

TEST(RowsetXmlMalformed, AcceptsUtf16WithItsByteOrderMark)
{
    const QString text = QString::fromStdString(withRows("<z:row code='凭证'/>"));
    // The length is given because these two bytes are data, not a C string. FF FE marks
    // little-endian UTF-16, and utf16() yields units in the byte order of the host, so the mark
    // and the text agree on a little-endian machine.
    QByteArray utf16("\xFF\xFE", 2);
    // size() counts 16-bit units and append wants bytes, hence the factor of two.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // The view needs its explicit size: in UTF-16 each ASCII letter carries a zero byte, and a
    // length taken up to the first zero would end inside the first tag.
    auto rs = Recordset::fromXml(std::string_view(utf16.constData(), std::size_t(utf16.size())));
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->valueAt(0, 0).toString(), QStringLiteral("凭证"));
}

// Hostile inputs and those the fuzzer found: each gives an error or a recordset, never a crash.
TEST(RowsetXmlMalformed, HostileInputsStaySafe)
{
    // The macro must expand to a string literal, as QStringLiteral accepts nothing else.
    const QDir dir(QStringLiteral(KX_CORE_REGRESSIONS));
    const QStringList files = dir.entryList(QDir::Files);
    // Without this check a wrong or empty folder would let the loop run zero times and the test
    // pass without reading anything.
    ASSERT_FALSE(files.isEmpty()) << "no regression inputs in " << dir.path().toStdString();
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = f.readAll();
        try {
            auto rs = Recordset::fromXml(std::string_view(bytes.constData(), std::size_t(bytes.size())));
            // Turning each cell into text exercises the values as well as the parser, and writing
            // the recordset out afterwards covers the way back for whatever odd content was
            // accepted.
            for (int p = 0; p < rs->recordCount(); ++p)
                for (int c = 0; c < rs->fieldCount(); ++c)
                    rs->valueAt(p, c).toString();
            rs->toXml();
        } catch (const Exception& e) {
            // An error is a fine outcome for these files, but it has to say something.
            EXPECT_FALSE(e.message().isEmpty()) << name.toStdString();
        }
    }
}

} // namespace
