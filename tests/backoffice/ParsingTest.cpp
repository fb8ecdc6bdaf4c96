// The back office's parsers and small pieces that need no database.
#include "FailureText.h"

#include "backoffice/contract/TextRules.h"
#include "backoffice/mapping/MappingDiff.h"
#include "backoffice/mapping/MappingResolver.h"
#include "backoffice/mapping/MappingRowCheck.h"
#include "backoffice/session/Requests.h"
#include "backoffice/sql/PgConnectionString.h"
#include "backoffice/tool/TextTable.h"
#include "backoffice/vouchers/CsvReader.h"
#include "platform/core/base/Exception.h"

#include <QRegularExpression>
#include <optional>
#include <gtest/gtest.h>

namespace kx::backoffice {
namespace {

// The length comes from the terminating NUL, so text with a NUL inside would end there. The view
// points into the caller's characters and copies nothing, which suits the literals and case tables
// it is used on here.
std::string_view view(const char* s)
{
    return s;
}

using test::failure;

TEST(TextRules, TrimsBlanksAndControlCharactersOfCodes)
{
    // Only the two ends are trimmed: a blank inside a code belongs to it, so "10 02" comes back
    // unchanged below.
    EXPECT_EQ(trimCode(QStringLiteral(" \t1002\r\n")), QStringLiteral("1002"));
    EXPECT_EQ(trimCode(QStringLiteral("\u30001002\u0001")), QStringLiteral("1002"));
    EXPECT_EQ(trimCode(QStringLiteral("10 02")), QStringLiteral("10 02"));
    // With nothing but blanks and a control character the whole text is trimmed away, and the
    // result is an empty code, not an exception.
    EXPECT_TRUE(trimCode(QStringLiteral(" \u0007 ")).isEmpty());
    // A currency is trimmed and put in capitals before it is judged. "US" then fails for having
    // two letters, and "人民币" fails although it has three characters, since they are not Latin
    // letters.
    EXPECT_EQ(requireCurrency(QStringLiteral(" usd ")), QStringLiteral("USD"));
    EXPECT_THROW(requireCurrency(QStringLiteral("US")), Exception);
    EXPECT_THROW(requireCurrency(QStringLiteral("人民币")), Exception);
    // Lengths count characters, as the databases do.
    EXPECT_NO_THROW(checkLength(QString(3, QChar(0x4E2D)), 3, QStringLiteral("x")));
    // Two characters outside the basic plane are four UTF-16 units, so a limit of 2 holds here
    // only if the check does not use QString::size().
    EXPECT_NO_THROW(checkLength(QString::fromUcs4(U"\U00020000\U00020001"), 2, QStringLiteral("x")));
    EXPECT_THROW(checkLength(QStringLiteral("abcd"), 3, QStringLiteral("x")), Exception);
}

// The request's UTF-8 road trims its texts where they stand: the same part as the text's.
TEST(TextRules, TrimsUtf8TextAsItsUtf16Form)
{
    // Besides ASCII blanks the list holds characters whose UTF-8 form takes two or three bytes,
    // where trimming byte by byte could cut a character in half. The last two entries leave
    // nothing: one is blanks alone, the other a null string.
    const QString cases[] = {
        QStringLiteral(" \t1002\r\n"),
        QStringLiteral("\u30001002\u0001"), // full-width space, a control character
        QStringLiteral("\u00a0\u0085\ufeff科目\u2028"), // no-break space, next line, BOM, line separator
        QStringLiteral("\u200b1002\u200b"), // a zero-width space is no blank
        QStringLiteral("\u007f\u009f10 02\u0080"),
        QString::fromUcs4(U" \U00020000 "),
        QStringLiteral("分析"),
        QStringLiteral(" \u3000 "),
        QString(),
    };
    for (const QString& text : cases) {
        // The trimmed view points into these bytes, so they need a name that lives to the end of
        // the loop body; a temporary would be gone before the comparison.
        const QByteArray utf8 = text.toUtf8();
        const std::string_view trimmed = trimCode(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
        EXPECT_EQ(QString::fromUtf8(trimmed.data(), static_cast<qsizetype>(trimmed.size())), trimCode(text)) << utf8.toHex().toStdString();
        // toUcs4 gives one element for each code point, which is the count the byte version must
        // reach. For the text of U+20000 between two blanks that is 3, against 4 UTF-16 units and
        // 6 bytes.
        EXPECT_EQ(characterCount(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))),
                  static_cast<std::size_t>(text.toUcs4().size()));
    }
}

// The rules of a replacement on the entries and on UTF-8 rows: the same trimmed texts or the
// same refusal.
TEST(MappingRowCheck, EntriesAndUtf8RowsAreCheckedAlike)
{
    // Fills the first analysis slot at most; the other six stay empty, so a refusal over an
    // analysis text can come from t[0] alone.
    auto entry = [](const QString& kx, const QString& sun, const QString& t1 = QString()) {
        MappingEntry e;
        e.kxCode = kx;
        e.sunCode = sun;
        e.t[0] = t1;
        return e;
    };
    // One character more than the 40 of the wide text below, so that the two lie on either side of
    // a length of 40.
    const QString tooLong = QString(41, u'9');
    const QString wide = QString::fromUcs4(U"\U00020000").repeated(40); // 40 characters, 80 UTF-16 units
    // Each inner list is one whole replacement. No expected result is written beside it: the list
    // goes down both roads, and what is compared is whether they accept it, with which texts or
    // with which message.
    const std::vector<std::vector<MappingEntry>> cases = {
        {entry(QStringLiteral(" 1002 "), QStringLiteral("\u3000S1"), QStringLiteral("a\tb ")), entry(QStringLiteral("1003"), QString())},
        {entry(QStringLiteral("1002"), QString()), entry(QStringLiteral("\u00a0"), QString())},
        {entry(QStringLiteral("1002"), QString()), entry(QStringLiteral("2002"), QString()), entry(QStringLiteral(" 1002"), QString())},
        // a code given twice is told before a Sun code too long
        {entry(QStringLiteral("1002"), QString()), entry(QStringLiteral("1002"), tooLong)},
        {entry(tooLong, QString())},
        {entry(QStringLiteral("1"), tooLong)},
        {entry(QStringLiteral("1"), QString(), tooLong)},
        {entry(wide, wide, wide)},
        {entry(wide + QStringLiteral("x"), QString())},
        {entry(QString(2'000, u'7'), QString())},
    };
    for (const std::vector<MappingEntry>& entries : cases) {
        // The last row's code labels the case in a failure report, cut to 40 characters because
        // one case has a code of 2000 digits.
        SCOPED_TRACE(entries.back().kxCode.left(40).toStdString());
        // The check trims an entry in place, so it works on a copy. The second road below must
        // start from the same untrimmed texts.
        std::vector<MappingEntry> asEntries = entries;
        QString entriesFailure, rowsFailure;
        try {
            // The checker remembers the codes it has seen, so each road needs a new one for each
            // list; a shared one would report the second road's rows as repeats of the first's.
            MappingRowCheck check;
            for (MappingEntry& e : asEntries)
                check.check(e);
        } catch (const Exception& e) {
            entriesFailure = e.message();
        }
        std::vector<MappingRowTexts> rows;
        // Owns the bytes that the views in rows point to, and so must live as long as rows is
        // read. One element is added for each entry at most, so with the reserve below the vector
        // does not reallocate while views are held.
        std::vector<std::array<QByteArray, 9>> texts;
        texts.reserve(entries.size());
        try {
            MappingRowCheck check;
            for (const MappingEntry& e : entries) {
                // Index 0 is the account code, 1 the Sun code, and 2 to 8 are t[0] to t[6]. The
                // row built from v(0) to v(8) below relies on this order.
                texts.push_back({e.kxCode.toUtf8(), e.sunCode.toUtf8(), e.t[0].toUtf8(), e.t[1].toUtf8(), e.t[2].toUtf8(),
                                 e.t[3].toUtf8(), e.t[4].toUtf8(), e.t[5].toUtf8(), e.t[6].toUtf8()});
                auto v = [&](int i) { return std::string_view(texts.back()[i].constData(), static_cast<std::size_t>(texts.back()[i].size())); };
                MappingRowTexts row {v(0), v(1), {v(2), v(3), v(4), v(5), v(6), v(7), v(8)}};
                check.check(row);
                // The row is kept after the check, not before: the check narrows its views to the
                // trimmed parts, and an earlier copy would still hold the blanks.
                rows.push_back(row);
            }
        } catch (const Exception& e) {
            rowsFailure = e.message();
        }
        // An empty text stands for "accepted", so this one comparison covers both outcomes: both
        // roads accept, or both refuse with the same words.
        EXPECT_EQ(rowsFailure, entriesFailure);
        // After a refusal the two roads stop partway through the list, so there are no complete
        // results to compare.
        if (!entriesFailure.isEmpty())
            continue;
        ASSERT_EQ(rows.size(), asEntries.size());
        auto q = [](std::string_view v) { return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())); };
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(q(rows[i].kxCode), asEntries[i].kxCode);
            EXPECT_EQ(q(rows[i].sunCode), asEntries[i].sunCode);
            for (int k = 0; k < 7; ++k)
                EXPECT_EQ(q(rows[i].t[k]), asEntries[i].t[k]);
        }
    }
}

// A worksheet's codes, thousands of them, are told apart whatever the table's size.
TEST(MappingRowCheck, FindsTheFirstItemOfACodeGivenTwiceAmongMany)
{
    MappingRowCheck check(4); // room for far fewer: the table grows
    // The codes run from 100001 to 105000, so item i has the code 100000 + i and the expected
    // position of a repeat can be read from the code itself.
    for (int i = 1; i <= 5000; ++i) {
        MappingEntry e;
        e.kxCode = QString::number(100000 + i);
        check.check(e);
    }
    EXPECT_EQ(check.rows(), 5000u);
    MappingEntry again;
    // The blanks show that repeats are looked for after trimming. 103217 was given by i = 3217,
    // and with 5000 rows accepted before it this is item 5001; the message counts both positions
    // from 1.
    again.kxCode = QStringLiteral(" 103217 ");
    EXPECT_EQ(failure([&] { check.check(again); }), QStringLiteral("第5001项的科目代码[103217]与第3217项重复"));
}

TEST(PgConnectionString, SplitsKeywordsForQt)
{
    // Host, port, database and user have fields of their own, and the remaining settings are
    // gathered in connectOptions. Quotes around a value are taken off for the fields, as in 'my
    // db', while values in connectOptions are quoted again, with the apostrophe in a'b escaped.
    const PgConnectionParams p = parsePgConnectionString(
        QStringLiteral("host=/tmp/sock port=5433 dbname='my db' user=kx sslmode=require application_name='a\\'b'"));
    EXPECT_EQ(p.host, QStringLiteral("/tmp/sock"));
    EXPECT_EQ(p.port, 5433);
    EXPECT_EQ(p.dbname, QStringLiteral("my db"));
    EXPECT_EQ(p.user, QStringLiteral("kx"));
    // In libpq's order of its keywords, which means the same.
    EXPECT_EQ(p.connectOptions, QStringLiteral("application_name='a\\'b';sslmode='require'"));

    // Blanks around the equals sign and at both ends mean nothing. With no port in the text the
    // field is -1, the value by which QSqlDatabase means the driver's default.
    const PgConnectionParams spaced = parsePgConnectionString(QStringLiteral("  host = db.example  dbname = kx "));
    EXPECT_EQ(spaced.host, QStringLiteral("db.example"));
    EXPECT_EQ(spaced.dbname, QStringLiteral("kx"));
    EXPECT_EQ(spaced.port, -1);

    // The URI form ends in the same fields as the keyword form; its query parameter sslmode lands
    // in connectOptions, quoted like any other setting.
    const PgConnectionParams uri = parsePgConnectionString(
        QStringLiteral("postgresql://kx@db.example:6543/books?sslmode=verify-full"));
    EXPECT_EQ(uri.host, QStringLiteral("db.example"));
    EXPECT_EQ(uri.port, 6543);
    EXPECT_EQ(uri.user, QStringLiteral("kx"));
    EXPECT_EQ(uri.dbname, QStringLiteral("books"));
    EXPECT_EQ(uri.connectOptions, QStringLiteral("sslmode='verify-full'"));
}

// What libpq takes, read by libpq: percent-encoded socket folders, lists of hosts and ports,
// IPv6 addresses, parameters in the URI's query, services.
TEST(PgConnectionString, TakesEveryFormLibpqTakes)
{
    // A piece that the text does not give is expected as an empty string, or as -1 for the port.
    // The port field holds a single number, so a list cannot go there: h1:5432,h2:5433 gives the
    // host "h1,h2", the port -1 and the option port='5432,5433'.
    struct Case {
        const char* text;
        const char* host;
        int port;
        const char* dbname;
        const char* user;
        const char* options;
    } cases[] = {
        {"postgresql://clerk@%2Frun%2Fpostgresql/kx", "/run/postgresql", -1, "kx", "clerk", ""},
        {"postgresql:///kx?host=/run/postgresql&port=5433", "/run/postgresql", 5433, "kx", "", ""},
        {"postgresql://h1:5432,h2:5433/kx", "h1,h2", -1, "kx", "", "port='5432,5433'"},
        {"postgresql://[::1]:6543/kx", "::1", 6543, "kx", "", ""},
        {"postgres://kx@db/%E8%B4%A6%E5%A5%97", "db", -1, "账套", "kx", ""},
        {"host=h1,h2 port=5432,5433 dbname=kx", "h1,h2", -1, "kx", "", "port='5432,5433'"},
        {"service=kx", "", -1, "", "", "service='kx'"},
        {"host='/var/run/my sockets' dbname=kx", "/var/run/my sockets", -1, "kx", "", ""},
    };
    for (const Case& c : cases) {
        // Percent-encoded bytes are read as UTF-8, so %E8%B4%A6%E5%A5%97 becomes the two
        // characters of 账套, and %2F in the host becomes a slash.
        const PgConnectionParams p = parsePgConnectionString(QString::fromUtf8(c.text));
        EXPECT_EQ(p.host, QString::fromUtf8(c.host)) << c.text;
        EXPECT_EQ(p.port, c.port) << c.text;
        EXPECT_EQ(p.dbname, QString::fromUtf8(c.dbname)) << c.text;
        EXPECT_EQ(p.user, QString::fromUtf8(c.user)) << c.text;
        EXPECT_EQ(p.connectOptions, QString::fromUtf8(c.options)) << c.text;
    }
}

TEST(PgConnectionString, RefusesPasswordsAndMalformedText)
{
    // The keyword itself is refused, with blanks around its equals sign and with an empty value
    // too, and so is a password in a URI's user part. The message must point to .pgpass, where
    // libpq looks for passwords.
    for (const char* text : {"host=x password=secret", "host=x password = ''", "postgresql://kx:secret@db/x"})
        EXPECT_TRUE(failure([&] { parsePgConnectionString(QString::fromUtf8(text)); }).contains(QStringLiteral(".pgpass")))
            << text;
    // Among these are a keyword without a value, an open quote, a port above 65535, an unknown
    // parameter, a percent sign without hex digits and a list with a bad port. 'a;b' is refused
    // because a semicolon separates the settings in connectOptions.
    for (const char* text : {"", "host", "host=x dbname='open", "port=abc", "port=70000", "options='a;b'", "a-b=1",
                             "postgresql://db/kx?nosuch=1", "postgresql://db/%zz", "port=5432,x"}) {
        // The pattern used on this message looks for two neighbouring lower-case words, of at
        // least four and three letters. A keyword quoted by itself, such as "port", therefore
        // passes, while an English sentence would be found.
        const QString message = failure([&] { parsePgConnectionString(QString::fromUtf8(text)); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("PostgreSQL连接串格式错误"))) << text;
        // In the user's words: libpq's English stays out.
        EXPECT_FALSE(message.contains(QRegularExpression(QStringLiteral("[a-z]{4,} [a-z]{3,}")))) << text << ": " << message.toStdString();
    }
    EXPECT_EQ(failure([&] { parsePgConnectionString(QStringLiteral("host=x a-b=1")); }), QStringLiteral("PostgreSQL连接串格式错误：关键字[a-b]无效"));
    // A huge setting is quoted cut, whichever part of it is wrong.
    const QString huge(5 * 1024 * 1024, u'h');
    // The 5 MiB run of letters stands in turn as a lone keyword, as a port, as the keyword of a
    // value with a semicolon and as the keyword of an open quote, so that each of these refusals
    // has to shorten what it quotes.
    for (const QString& text : {huge, QStringLiteral("port=") + huge, huge + QStringLiteral("='a;b'"), huge + QStringLiteral("='open")}) {
        const QString message = failure([&] { parsePgConnectionString(text); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("PostgreSQL连接串格式错误"))) << message.left(200).toStdString();
        EXPECT_LT(message.size(), 200) << message.left(200).toStdString();
    }
}

TEST(Requests, ReadTheWindowsTextsExactly)
{
    // Entities are decoded inside the attribute: &amp; becomes an ampersand and &quot; a quotation
    // mark.
    EXPECT_EQ(parseFundIdRequest(view("<Param fundName=\"稳健 &amp; &quot;成长&quot;\" />")).fundName,
              QStringLiteral("稳健 & \"成长\""));

    // sunCode stands between T3 and T4 and takes no slot in t, and no T7 is sent, so T8 fills the
    // seventh slot, t[6]. Mixing up the order here would shift analysis texts into the wrong
    // columns.
    const MappingImportRequest m = parseMappingImportRequest(view(
        "<Param fZtbh = \" 12 \" >"
        "<Item kxCode=\"1002\" T1=\"a\" T2=\"b\" T3=\"c\" sunCode=\"S&lt;1\" T4=\"d\" T5=\"e\" T6=\"f\" T8=\"h\"/>"
        "<Item kxCode=\" 3001 \" T1=\"\" T2=\"\" T3=\"\" sunCode=\"\" T4=\"\" T5=\"\" T6=\"\" T8=\"\"/>"
        "</Param>"));
    // The blanks around the number are ignored, unlike those around an item's account code, which
    // are handed on as they came.
    EXPECT_EQ(m.ledgerSetId, 12);
    ASSERT_EQ(m.items.size(), 2u);
    EXPECT_EQ(m.items[0].kxCode, QStringLiteral("1002"));
    EXPECT_EQ(m.items[0].sunCode, QStringLiteral("S<1"));
    const std::array<QString, 7> t = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                                      QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("h")};
    EXPECT_EQ(m.items[0].t, t);
    EXPECT_EQ(m.items[1].kxCode, QStringLiteral(" 3001 ")) << "trimming is the store's business";

    // The list is split at commas, each part is trimmed, empty parts are dropped and a repeated
    // code counts once, at its first place: "003, 001,,003" gives 003 and 001, in that order and
    // not sorted. The end date exists because 2024 is a leap year.
    const VoucherRequest v = parseVoucherRequest(view("<Param Fundid=\"003, 001,,003\" BeginDate=\"20240101\" endDate=\"20240229\"/>"));
    EXPECT_EQ(v.ledgerSetCodes, (QStringList {QStringLiteral("003"), QStringLiteral("001")}));
    EXPECT_EQ(v.begin, QDate(2024, 1, 1));
    EXPECT_EQ(v.end, QDate(2024, 2, 29));
}

// The window's text is read where it stands when it has the window's form; any other form goes
// through the XML parser. Both roads give the same request, or the same refusal.
TEST(Requests, TheWindowsFormAndTheXmlParserReadAlike)
{
    // A bare > and apostrophes are allowed in a value between double quotes, so this item needs no
    // decoding and still has the window's form.
    const QString item = QStringLiteral("<Item kxCode=\" 1001 \" T1=\"a>b\" T2=\"'q'\" T3=\"\" sunCode=\"S1\" T4=\"科目\" T5=\"\" T6=\"x\" T8=\"8\"/>");
    // The blanks around the equals sign and before the bracket belong to the window's form; a case
    // below without them takes the other road.
    const QString head = QStringLiteral("<Param fZtbh = \"7\" >");
    const QString cases[] = {
        head + item + item + QStringLiteral("</Param>"), // the window's form
        head + QStringLiteral("</Param>"), // no items
        head + QStringLiteral("<Item kxCode=\"A&amp;B\" T1=\"\" T2=\"\" T3=\"\" sunCode=\"\" T4=\"\" T5=\"\" T6=\"\" T8=\"\"/></Param>"),
        head + QStringLiteral("<Item kxCode=\"A\tB\" T1=\"\" T2=\"\" T3=\"\" sunCode=\"\" T4=\"\" T5=\"\" T6=\"\" T8=\"\"/></Param>"),
        head + QStringLiteral("<Item kxCode=\"1\" sunCode=\"2\"/></Param>"), // another order, attributes left out
        QStringLiteral("<Param fZtbh=\"7\">") + item + QStringLiteral("</Param>\n"),
        head + item + QStringLiteral("<Other/></Param>"),
        head + item, // not closed
        // A name character that Expat tells apart otherwise in UTF-16 than in UTF-8.
        head + QStringLiteral("<Item kxCode=\"1\" su.\u00b5de=\"\"/></Param>"),
        head + QStringLiteral("<Item kxCode=\"\u00b5\" T1=\"") + QString::fromUcs4(U"\U00020000") + QStringLiteral("\"/></Param>"),
        QStringLiteral("<Param fZtbh = \"x\" ></Param>"),
        QString(), // nothing at all
    };
    for (const QString& xml : cases) {
        SCOPED_TRACE(xml.toStdString());
        // Both calls get the same text, first as UTF-16 and then as these bytes. The argument type
        // alone picks the overload.
        const QByteArray utf8 = xml.toUtf8();
        // An optional left empty means that its road refused the text, and the message beside it
        // then tells why.
        std::optional<MappingImportRequest> fromText, fromXml;
        QString textFailure, xmlFailure;
        try {
            fromText = parseMappingImportRequest(QStringView(xml));
        } catch (const kx::Exception& e) {
            textFailure = e.message();
        }
        try {
            fromXml = parseMappingImportRequest(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
        } catch (const kx::Exception& e) {
            xmlFailure = e.message();
        }
        // This must stop the test when the roads disagree: the code below looks at fromText alone
        // and then reads both.
        ASSERT_EQ(fromText.has_value(), fromXml.has_value()) << textFailure.toStdString() << " / " << xmlFailure.toStdString();
        if (!fromText) {
            EXPECT_EQ(textFailure.toStdString(), xmlFailure.toStdString()) << "the same text, the same position in characters";
            continue;
        }
        EXPECT_EQ(fromText->ledgerSetId, fromXml->ledgerSetId);
        ASSERT_EQ(fromText->items.size(), fromXml->items.size());
        for (std::size_t i = 0; i < fromText->items.size(); ++i) {
            EXPECT_EQ(fromText->items[i].kxCode, fromXml->items[i].kxCode);
            EXPECT_EQ(fromText->items[i].sunCode, fromXml->items[i].sunCode);
            EXPECT_EQ(fromText->items[i].t, fromXml->items[i].t);
        }
    }
    // A null view is treated as empty text and refused as invalid XML; it does not count as a
    // request without items.
    EXPECT_TRUE(failure([] { parseMappingImportRequest(QStringView()); }).startsWith(QStringLiteral("请求参数不是有效的XML：")));
    // A lone surrogate has no UTF-8 form: the text is refused where it stands.
    const QString lone = head + QStringLiteral("<Item kxCode=\"A") + QChar(0xD800) + QStringLiteral("\" sunCode=\"\"/></Param>");
    // The position is the number of characters before the bad one: the head has 20, and the item
    // up to and including the A has 15, which makes 35.
    EXPECT_EQ(failure([&] { parseMappingImportRequest(QStringView(lone)); }),
              QStringLiteral("请求参数不是有效的XML：第1项格式不正确（含有无效的字符或标记）（位置35）"));
    // The first case holds the same item twice. t[3] comes from T4, as the Sun code takes no slot,
    // and t[6] from T8.
    const MappingImportRequest window = parseMappingImportRequest(QStringView(cases[0]));
    ASSERT_EQ(window.items.size(), 2u);
    EXPECT_EQ(window.items[1].kxCode, QStringLiteral(" 1001 "));
    EXPECT_EQ(window.items[1].t[0], QStringLiteral("a>b"));
    EXPECT_EQ(window.items[1].t[3], QStringLiteral("科目"));
    EXPECT_EQ(window.items[1].t[6], QStringLiteral("8"));
}

// The window's UTF-8 text is read where it stands when it has the window's form and is UTF-8
// that XML carries; the XML parser reads every such text alike and every other text.
TEST(Requests, TheWindowsUtf8FormAndTheXmlParserReadAlike)
{
    const std::string head = "<Param fZtbh = \"7\" >";
    // Takes std::string so that a case can put raw bytes into the code or the last attribute,
    // including sequences that are not valid UTF-8.
    auto item = [](const std::string& kx, const std::string& t8 = "8") {
        return "<Item kxCode=\"" + kx + "\" T1=\"a>b\" T2=\"'q'\" T3=\"\" sunCode=\"S1\" T4=\"科目\" T5=\"\" T6=\"x\" T8=\"" + t8 + "\"/>";
    };
    struct Case {
        std::string xml;
        // Whether the layout and the bytes suit the direct reader, not whether the request is
        // accepted: the ledger set "x" has the right form and is refused all the same.
        bool windowsForm;
    } cases[] = {
        {head + item(" 1001 ") + item("1002", "\xF0\xA0\x80\x80") + "</Param>", true}, // four bytes: U+20000
        {head + "</Param>", true},
        {head + item("\xEF\xBF\xBD") + "</Param>", true}, // U+FFFD is a character
        {head + item("A&amp;B") + "</Param>", false},
        {head + item("A\tB") + "</Param>", false},
        {head + item("\xEF\xBF\xBE") + "</Param>", false}, // U+FFFE
        {head + item("\xED\xA0\x80") + "</Param>", false}, // a surrogate
        {head + item("\xC0\xAF") + "</Param>", false}, // overlong
        {head + item("\xE4\xB8") + "</Param>", false}, // cut short
        {head + item("\xF4\x90\x80\x80") + "</Param>", false}, // past U+10FFFF
        {head + item("\x80") + "</Param>", false},
        {head + item("1") + "</Param>\n", false},
        {"<Param fZtbh=\"7\">" + item("1") + "</Param>", false},
        {head + item("1"), false}, // not closed
        {head + item("1") + "<Other/></Param>", false},
        {"<Param fZtbh = \"x\" ></Param>", true},
        {"", false},
    };
    for (const Case& c : cases) {
        // Shown in hex because some cases are not valid UTF-8 and would be unreadable in the
        // report.
        SCOPED_TRACE(QByteArray::fromStdString(c.xml).toHex(' ').left(300).toStdString());
        std::optional<MappingRequestRows> rows;
        std::optional<MappingImportRequest> fromXml;
        QString rowsFailure, xmlFailure;
        try {
            // There are three outcomes: rows, an empty optional when the text is not in the
            // window's form, and an exception when the form is right but the content is refused.
            rows = MappingRequestRows::read(c.xml);
            // Marks the empty optional with a text of its own, so that it can be told from a
            // refusal by an exception. The form check below depends on this text beginning with
            // "not", which the program's Chinese messages do not.
            if (!rows)
                rowsFailure = QStringLiteral("not the window's form");
        } catch (const kx::Exception& e) {
            rowsFailure = e.message();
        }
        try {
            fromXml = parseMappingImportRequest(std::string_view(c.xml));
        } catch (const kx::Exception& e) {
            xmlFailure = e.message();
        }
        // The form counts as recognised when there are rows or when the failure came from an
        // exception. For "x" there are no rows, but the message is a real refusal, so the result
        // is true as the table says.
        EXPECT_EQ(rows.has_value() || !rowsFailure.startsWith(QStringLiteral("not")), c.windowsForm) << rowsFailure.toStdString();
        if (!rows) {
            // Where the form was recognised but the content refused, both readers must use the
            // same words. For other forms there is nothing to compare, as such a text is left to
            // the XML parser.
            if (c.windowsForm) {
                EXPECT_EQ(rowsFailure, xmlFailure);
            }
            continue;
        }
        ASSERT_TRUE(fromXml.has_value()) << xmlFailure.toStdString();
        EXPECT_EQ(rows->ledgerSetId(), fromXml->ledgerSetId);
        ASSERT_EQ(rows->items(), fromXml->items.size());
        auto q = [](std::string_view v) { return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())); };
        for (int pass = 0; pass < 2; ++pass) { // read again after a restart: the same rows
            // Called before the first pass as well, where nothing has been read yet, so a restart
            // at the beginning must be harmless too.
            rows->restart();
            MappingRowTexts row;
            for (const MappingEntry& e : fromXml->items) {
                ASSERT_TRUE(rows->next(row));
                EXPECT_EQ(q(row.kxCode), e.kxCode);
                EXPECT_EQ(q(row.sunCode), e.sunCode);
                for (int k = 0; k < 7; ++k)
                    EXPECT_EQ(q(row.t[k]), e.t[k]);
            }
            // After the last row next must return false and not start over. For the request
            // without items this is the first call of each pass.
            EXPECT_FALSE(rows->next(row));
        }
    }
}

TEST(Requests, RefuseWrongForms)
{
    // Each of the first three requests has one wrong date beside a correct one, so the message
    // shows which was refused: a 29 February in 2023, a date of seven digits, and one whose first
    // digit is full-width. The text is compared by its beginning, so the third entry can name the
    // field alone.
    struct Case {
        const char* xml;
        const char* text;
    } cases[] = {
        {"<Param Fundid=\"1\" BeginDate=\"20230229\" endDate=\"20240101\"/>", "开始日期[20230229]格式错误"},
        {"<Param Fundid=\"1\" BeginDate=\"2024011\" endDate=\"20240101\"/>", "开始日期[2024011]格式错误"},
        {"<Param Fundid=\"1\" BeginDate=\"20240101\" endDate=\"２0240101\"/>", "结束日期"},
        {"<Param Fundid=\"1\" fundid=\"2\"", "请求参数不是有效的XML"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(failure([&] { parseVoucherRequest(view(c.xml)); }).startsWith(QString::fromUtf8(c.text))) << c.xml;
}

TEST(Requests, MalformedXmlIsToldWithoutTheParsersEnglish)
{
    // In order: a tag never closed, a value without quotes, an end tag of another name, no text at
    // all, and an end tag cut short.
    for (const char* xml : {"<Param Fundid=\"1\"", "<Param Fundid=1/>", "<Param></Other>", "", "<Param a=\"x\"></Param"}) {
        QString text = failure([&] { parseVoucherRequest(view(xml)); });
        EXPECT_TRUE(text.startsWith(QStringLiteral("请求参数不是有效的XML："))) << xml;
        // "XML" is the one Latin word the message may hold. It is taken out after the prefix has
        // been checked, so that any letter still found must come from the parser's own wording.
        text.remove(QStringLiteral("XML"));
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << xml << " -> " << text.toStdString();
    }
}

TEST(MappingResolver, UsesTheNearestMappedParentAccount)
{
    auto entry = [](const char* kx, const char* sun) {
        MappingEntry e;
        e.kxCode = QString::fromUtf8(kx);
        e.sunCode = QString::fromUtf8(sun);
        return e;
    };
    // "10" is mapped but is no account, so it is no parent; "1002" is both.
    const QSet<QString> accounts = {"1002", "100201", "10020101", "1002010101", "2202", "220201", "1101"};
    // Rows and accounts are separate inputs: an account need not have a row, and a row's code need
    // not be an account. The resolver needs both to decide what counts as a mapped parent.
    MappingResolver r({entry("1002", "A"), entry("10020101", "B"), entry("10", "X"), entry("22", "Y")}, accounts);
    // An account's own row comes first, then the longest shorter code that is both an account and
    // mapped. 1002010101 takes B from 10020101, not A from 1002. 220201 gets nothing: 2202 has no
    // row, and 22 has one but is no account. 100299 is no account itself and still takes A from
    // 1002, and 10 finds its own row.
    struct Case {
        const char* account;
        const char* sun;
    } cases[] = {
        {"1002", "A"},
        {"100201", "A"},
        {"10020101", "B"},
        {"1002010101", "B"},
        {"220201", nullptr},
        {"1101", nullptr},
        {"100299", "A"},
        {"10", "X"},
        {"9", nullptr},
    };
    for (int round = 0; round < 2; ++round) // the second round is answered from the cache
        for (const Case& c : cases) {
            // A null pointer means that neither the account nor a parent is mapped; callers must
            // test for it before reading the row.
            const MappingEntry* m = r.resolve(QString::fromUtf8(c.account));
            if (!c.sun) {
                EXPECT_EQ(m, nullptr) << c.account;
            } else {
                ASSERT_NE(m, nullptr) << c.account;
                EXPECT_EQ(m->sunCode, QString::fromUtf8(c.sun)) << c.account;
            }
        }
}

// Rows are matched by account code; any other field that differs makes a change.
TEST(MappingDiff, FindsRowsAddedRemovedAndChangedInAnyField)
{
    // A negative index leaves all the analysis slots empty; 0 to 6 puts the value into that slot.
    auto entry = [](const char* kx, const char* sun, int analysis = -1, const char* value = "") {
        MappingEntry e;
        e.kxCode = QString::fromUtf8(kx);
        e.sunCode = QString::fromUtf8(sun);
        if (analysis >= 0)
            e.t[static_cast<std::size_t>(analysis)] = QString::fromUtf8(value);
        return e;
    };
    // The rows are in no order and the two lists differ in theirs, so a comparison by position
    // would report 1002 as changed although its row is the same in both.
    const std::vector<MappingEntry> from = {entry("3001", "S"), entry("1002", "S"), entry("1101", "S", 0, "a"),
                                            entry("2202", "S", 6, "KX"), entry("6605", "S")};
    const std::vector<MappingEntry> to = {entry("1002", "S"), entry("9001", "N"), entry("1101", "S", 0, "b"),
                                          entry("2202", "S"), entry("6605", "T"), entry("0001", "N")};
    const MappingDiff d = compareMappings(from, to);
    auto codes = [](const std::vector<MappingEntry>& entries) {
        QStringList out;
        for (const MappingEntry& e : entries)
            out << e.kxCode;
        return out.join(u',');
    };
    // The new rows come out by account code: 9001 stands before 0001 in the second list, and after
    // it here.
    EXPECT_EQ(codes(d.added), QStringLiteral("0001,9001"));
    EXPECT_EQ(codes(d.removed), QStringLiteral("3001"));
    QStringList changed;
    // Writes each change as code, old texts and new texts, with empty fields leaving no trace. For
    // 2202 the old row gives S and KX and the new one S alone, hence "2202:SKX>S".
    for (const MappingChange& c : d.changed)
        changed << c.before.kxCode + u':' + c.before.sunCode + c.before.t[0] + c.before.t[6] + u'>' + c.after.sunCode + c.after.t[0] + c.after.t[6];
    EXPECT_EQ(changed.join(u','), QStringLiteral("1101:Sa>Sb,2202:SKX>S,6605:S>T")) << "T1, T8 and the target code";
    EXPECT_TRUE(compareMappings(to, to).empty());
    // With no earlier rows the comparison is not empty, since each row of the new list counts as
    // added.
    EXPECT_FALSE(compareMappings({}, to).empty());
}

TEST(CsvReader, ReadsQuotedFieldsAndNumbersRecordsByFirstLine)
{
    // The byte order mark is a literal of its own because a hex escape takes in all hex digits
    // that follow, and the a of the first field is one. The reader must skip the mark, or it would
    // become part of that field.
    CsvReader reader(view("\xEF\xBB\xBF"
                          "a,b,c\r\n\"x,1\",\"say \"\"hi\"\"\",\"two\nlines\"\n,,\nlast"));
    QStringList f;
    ASSERT_TRUE(reader.next(f));
    EXPECT_EQ(f, QStringList({"a", "b", "c"}));
    EXPECT_EQ(reader.line(), 1);
    ASSERT_TRUE(reader.next(f));
    EXPECT_EQ(f, QStringList({"x,1", "say \"hi\"", "two\nlines"}));
    EXPECT_EQ(reader.line(), 2);
    ASSERT_TRUE(reader.next(f));
    // Two commas alone make three empty fields; such a line is a record and is not skipped as
    // blank.
    EXPECT_EQ(f, QStringList({"", "", ""}));
    EXPECT_EQ(reader.line(), 4);
    // The last record has no line break after it and is still returned; the call after it reports
    // the end.
    ASSERT_TRUE(reader.next(f));
    EXPECT_EQ(f, QStringList({"last"}));
    EXPECT_FALSE(reader.next(f));

    CsvReader open(view("a\n\"never closed,b\n"));
    ASSERT_TRUE(open.next(f));
    EXPECT_EQ(failure([&] { open.next(f); }), QStringLiteral("第2行：引号没有结束"));
    // After a closing quote only a comma or the end of the record may follow, so the b is refused
    // and not joined to the field.
    CsvReader trailing(view("\"a\"b,c"));
    EXPECT_EQ(failure([&] { trailing.next(f); }), QStringLiteral("第1行：引号后面不能再有字符"));
    // "张三" as a file saved in GBK would hold it: not UTF-8, so read as GB18030.
    CsvReader otherEncoding(view("a,b\r\n1,\"\xD5\xC5\xC8\xFD\"\r\n2,x\r\n"));
    ASSERT_TRUE(otherEncoding.next(f));
    ASSERT_TRUE(otherEncoding.next(f));
    EXPECT_EQ(f, QStringList({"1", QStringLiteral("张三")}));
    ASSERT_TRUE(otherEncoding.next(f));
    EXPECT_EQ(f, QStringList({"2", "x"}));
    // A carriage return with its line feed counts as one line end, and reading the text as GB18030
    // leaves the numbering as it is.
    EXPECT_EQ(otherEncoding.line(), 3);
}

TEST(TextTable, AlignsWideCharactersByDisplayWidth)
{
    // A Chinese character takes two columns on the screen. The first column is 6 wide because of
    // 100201, and 代码 fills 4 of them, so it gets 2 blanks of padding and 2 between the columns.
    // 银行存款 is 4 characters and 8 columns, hence the 8 dashes.
    const QString table = tool::alignedTable({QStringLiteral("代码"), QStringLiteral("名称")},
                                             {{QStringLiteral("1002"), QStringLiteral("银行存款")},
                                              {QStringLiteral("100201"), QStringLiteral("x")}});
    // Empty parts are skipped so that a line break at the end of the table does not count as a
    // line; what remains is the heading, the rule and two rows.
    const QStringList lines = table.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("代码    名称"));
    EXPECT_EQ(lines[1], QStringLiteral("------  --------"));
    EXPECT_EQ(lines[2], QStringLiteral("1002    银行存款"));
    // The last column is not padded: this line ends right after the x, although the column is 8
    // wide.
    EXPECT_EQ(lines[3], QStringLiteral("100201  x"));
}

} // namespace
} // namespace kx::backoffice
