/*
 * Checks that reading a rowset text in several pieces on several threads gives the same recordset,
 * or the same error, as reading it in one pass. A generator builds texts of many rows, read()
 * forces the parallel path on or off through the thread count, and expectSame compares the two
 * results cell by cell. Where it matters, the number of pieces is checked as well, because a
 * silent fall back to one pass would make the comparison prove nothing. The tests differ in what
 * they place near a possible cut: plain rows, comments, local namespaces, wider decimals, errors
 * or another encoding.
 */
#include "RecordsetFixture.h"

#include "platform/core/base/Exception.h"
#include "platform/core/recordset/RowsetXmlReader.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;
using namespace kx::test;

namespace {

const std::string kRoot =
    "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'"
    " xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>\n";
// Tests address these fields by position: id is 0, code 1, amt 2, day 3 and r 4.
const std::string kSchema =
    "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>"
    "<s:AttributeType name='id' rs:nullable='true'><s:datatype dt:type='int'/></s:AttributeType>"
    "<s:AttributeType name='code' rs:nullable='true'><s:datatype dt:type='string'/></s:AttributeType>"
    "<s:AttributeType name='amt' rs:nullable='true'><s:datatype dt:type='number' rs:dbtype='numeric' rs:scale='2'/></s:AttributeType>"
    "<s:AttributeType name='day' rs:nullable='true'><s:datatype dt:type='date'/></s:AttributeType>"
    "<s:AttributeType name='r' rs:nullable='true'><s:datatype dt:type='float'/></s:AttributeType>"
    "</s:ElementType></s:Schema>\n";

// Rows with Nulls at every place, non-ASCII text and escapes; `extra(i)` may add anything
// after row i.
template<typename Extra>
std::string document(int rows, Extra extra, const std::string& dataTag = "<rs:data>", const std::string& prefix = "z")
{
    // The closing tag below is fixed, so dataTag has to open an element named rs:data; it may add
    // attributes such as a namespace declaration for the row prefix.
    std::string x = kRoot + kSchema + dataTag + "\n";
    for (int i = 0; i < rows; ++i) {
        x += "<" + prefix + ":row id='" + std::to_string(i) + "'";
        // Different divisors make the gaps fall in changing combinations. Row 4 gets code
        // 'C4凭证&amp;', no amt, day '2024-05-14' and r '4.5'. Months stay within 1 to 9 and days
        // within 10 to 18, so each date is valid, and amt has exactly the two decimals its scale
        // allows.
        if (i % 3) x += " code='C" + std::to_string(i % 97) + (i % 5 ? "凭证&amp;" : "") + "'";
        if (i % 4) x += " amt='" + std::to_string(i * 7 - 300) + "." + std::to_string(10 + i % 90) + "'";
        if (i % 7 != 3) x += " day='2024-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 9) + "'";
        if (i % 11) x += " r='" + std::to_string(i) + ".5'";
        x += "/>\n";
        x += extra(i);
    }
    return x + "</rs:data>\n</xml>\n";
}

// Serves as the extra argument where nothing is to follow a row.
std::string plain(int) { return std::string(); }

// The ASSERT checks return from this helper only, not from the calling test. Of the schema, names
// and types are compared, but not sizes, scales or flags.
void expectSame(const Recordset& a, const Recordset& b)
{
    ASSERT_EQ(a.fieldCount(), b.fieldCount());
    ASSERT_EQ(a.recordCount(), b.recordCount());
    for (int c = 0; c < a.fieldCount(); ++c) {
        EXPECT_EQ(a.field(c).name, b.field(c).name);
        EXPECT_EQ(a.field(c).type, b.field(c).type);
    }
    for (int p = 0; p < a.recordCount(); ++p)
        for (int c = 0; c < a.fieldCount(); ++c) {
            // Nulls are compared apart from the text, so that a Null that became empty text would
            // show up.
            ASSERT_EQ(a.isNullAt(p, c), b.isNullAt(p, c)) << p << "/" << c;
            ASSERT_EQ(a.valueAt(p, c).toString(), b.valueAt(p, c).toString()) << p << "/" << c;
        }
}

std::shared_ptr<Recordset> read(const std::string& xml, int threads, int* pieces = nullptr)
{
    RowsetXmlReadOptions o;
    // Sets the size from which a text is split to one byte, so the small texts here qualify;
    // whether a split happens is then left to the thread count and the reader.
    o.parallelFromBytes = 1;
    o.threads = threads;
    // Receives the number of pieces the reader used. It may be null when a test does not care.
    o.piecesRead = pieces;
    return readRowsetXml(xml, o);
}

TEST(RowsetXmlParallel, PiecesGiveTheSameRowsAsOnePass)
{
    const std::string xml = document(3000, plain);
    int pieces = 0;
    auto one = read(xml, 1, &pieces);
    EXPECT_EQ(pieces, 1);
    ASSERT_EQ(one->recordCount(), 3000);
    // Several thread counts move the cuts to different places in the same text. The pieces check
    // inside the loop shows that the text really was split.
    for (int threads : {2, 3, 5, 8, 16}) {
        auto many = read(xml, threads, &pieces);
        EXPECT_GT(pieces, 1) << threads;
        expectSame(*one, *many);
    }
    // The default reading of a large text agrees as well.
    expectSame(*one, *Recordset::fromXml(xml));
}

TEST(RowsetXmlParallel, CutsInsideCommentsAndInstructionsFallBackToOnePass)
{
    // Every row is followed by markup whose inside holds '<', where a cut may fall.
    const std::string xml = document(2000, [](int i) -> std::string {
        // The row-like text in the comment and the instruction must not be taken for rows, and the
        // lone '<' looks like the start of a tag to a search that does not know it is inside a
        // comment.
        switch (i % 3) {
        case 0: return "<!-- <z:row id='999'/> < -->\n";
        case 1: return "<?note <z:row id='998'/> ?>\n";
        default: return "";
        }
    });
    auto one = read(xml, 1);
    // Were the quoted rows 999 and 998 counted, the total would exceed 2000. The piece count is
    // not checked, as falling back is allowed here.
    ASSERT_EQ(one->recordCount(), 2000);
    for (int threads : {2, 4, 7, 13})
        expectSame(*one, *read(xml, threads));
}

TEST(RowsetXmlParallel, NamespacesDeclaredOnTheDataElementReachEveryPiece)
{
    // The prefix q is declared on the data element alone. A piece that starts among the rows does
    // not contain that tag, so the declaration has to be carried over to it.
    const std::string xml = document(1500, plain, "<rs:data xmlns:q='#RowsetSchema'>", "q");
    int pieces = 0;
    auto many = read(xml, 6, &pieces);
    EXPECT_GT(pieces, 1);
    expectSame(*read(xml, 1), *many);
}

TEST(RowsetXmlParallel, ScalesWidenedInOnePieceApplyToAll)
{
    std::string rows;
    // Only row 3900 has five decimals, far from row 0, so the wider scale is found late in the
    // text and must still reach values read from its beginning: 2.5 becomes 2.50000.
    for (int i = 0; i < 4000; ++i)
        rows += "<z:row amt='" + std::string(i == 3900 ? "1.23456" : "2.5") + "'/>\n";
    const std::string xml = kRoot + kSchema + "<rs:data>\n" + rows + "</rs:data></xml>";
    int pieces = 0;
    auto many = read(xml, 8, &pieces);
    EXPECT_GT(pieces, 1);
    EXPECT_EQ(many->valueAt(0, 2).toString(), QStringLiteral("2.50000"));
    EXPECT_EQ(many->valueAt(3900, 2).toString(), QStringLiteral("1.23456"));
    expectSame(*read(xml, 1), *many);
}

TEST(RowsetXmlParallel, ErrorsNameTheSameRowAsOnePass)
{
    const std::string good = document(2500, plain);
    // Each pair damages the good text at one spot: a bad value, an unknown attribute, loose text,
    // character data, a nested data element, a second schema, and an element after the root.
    for (const auto& [find, replace] : std::vector<std::pair<std::string, std::string>> {
             {"id='2222'", "id='x2222'"},
             {"<z:row id='1800'", "<z:row bad='1' id='1800'"},
             {"<z:row id='1200'", "text<z:row id='1200'"},
             {"<z:row id='1300'", "<![CDATA[<z:row/>]]><z:row id='1300'"},
             {"<z:row id='2400'", "<rs:data/><z:row id='2400'"},
             {"</rs:data>", "</rs:data><s:Schema/>"},
             {"</xml>", "</xml><after/>"},
         }) {
        std::string bad = good;
        const std::size_t at = bad.find(find);
        // Stops if the generator no longer produces the sought text; otherwise the replacement
        // would have no valid position.
        ASSERT_NE(at, std::string::npos) << find;
        bad.replace(at, find.size(), replace);
        // Both start empty, so a read that wrongly succeeds leaves its string empty and fails a
        // check below.
        QString oneError, manyError;
        try {
            read(bad, 1);
        } catch (const Exception& e) {
            oneError = e.message();
        }
        try {
            read(bad, 8);
        } catch (const Exception& e) {
            manyError = e.message();
        }
        EXPECT_FALSE(oneError.isEmpty()) << replace;
        // Whole messages are compared. A piece that counted rows from its own start would name
        // another row and fail here.
        EXPECT_EQ(manyError, oneError) << replace;
    }
}

TEST(RowsetXmlParallel, OtherEncodingsAreReadInOnePass)
{
    std::string xml = document(1000, plain);
    // Only the label changes; the bytes stay UTF-8, which any Latin-1 reader accepts as single
    // characters. Eight threads are asked for, yet one piece is expected.
    xml = "<?xml version='1.0' encoding='ISO-8859-1'?>\n" + xml;
    int pieces = 0;
    auto rs = read(xml, 8, &pieces);
    EXPECT_EQ(pieces, 1);
    ASSERT_EQ(rs->recordCount(), 1000);
    // The bytes of the Chinese text are read as Latin-1 characters, as the declaration says.
    EXPECT_EQ(rs->valueAt(1, 1).toString().size(), QStringLiteral("C1凭证&").size() + 4);
}

} // namespace
