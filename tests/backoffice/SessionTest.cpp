// Login, rights, business methods and dictionaries of a session, on both engines.
#include "BackOfficeFixture.h"

#include "backoffice/mapping/MappingHistory.h"
#include "backoffice/mapping/MappingStore.h"
#include "backoffice/users/LedgerSetStore.h"
#include "backoffice/users/UserStore.h"
#include "backoffice/vouchers/VoucherWriter.h"
#include "platform/core/base/Exception.h"
#include "platform/core/recordset/Recordset.h"
#include "platform/core/recordset/RecordsetBuilder.h"

#include <QStringList>

namespace kx::backoffice::test {
namespace {

// What one call gave back. A negative status means failure, with the reason in error and rs left
// null, so a test has to check the status before it reads rs.
struct Reply {
    int status = 0;
    QString error;
    RecordsetPtr rs;
};

// The request as text, or as UTF-8 (the road of a worksheet's mapping).
enum class Road { Text,
                  Utf8 };
// Tests that loop over this array send the same request by both entry points of the session and
// expect the same outcome from each.
constexpr Road roads[] = {Road::Text, Road::Utf8};
const char* nameOf(Road road)
{
    return road == Road::Text ? "as text" : "as UTF-8";
}

// Sends the request by the chosen road and parses the answer back into a recordset. On failure
// nothing is parsed: the result bytes must be empty, and a breach of that is reported without
// stopping the test.
Reply call(Session& s, const QString& method, const QString& request, Road road = Road::Text)
{
    Reply r;
    QByteArray xml;
    r.status = road == Road::Text ? s.call(method, request, xml, r.error) : s.callUtf8(method, request.toUtf8(), xml, r.error);
    if (r.status >= 0)
        r.rs = Recordset::fromXml({xml.constData(), static_cast<std::size_t>(xml.size())});
    else
        EXPECT_TRUE(xml.isEmpty()) << "a failure carries no result";
    return r;
}

// The name goes into the attribute as it stands. One with markup characters has to pass through
// xmlEscaped first, or the request is no longer well-formed XML.
QString fundIdRequest(const QString& name)
{
    return QStringLiteral("<Param fundName=\"%1\" />").arg(name);
}

// All three values go in by one arg call, which replaces the markers in a single pass. A percent
// sign with a digit inside ids is therefore not taken for a further marker.
QString voucherRequest(const QString& ids, const QString& begin, const QString& end)
{
    return QStringLiteral("<Param Fundid=\"%1\" BeginDate=\"%2\" endDate=\"%3\"/>").arg(ids, begin, end);
}

// One mapping line. t holds the analysis codes in the order T1 to T6, then T8, so index 6 is T8
// and there is no T7. Codes left out at the end become empty attributes.
QString item(const QString& kx, const QString& sun, const QStringList& t = {})
{
    auto at = [&](int i) { return i < t.size() ? t[i] : QString(); };
    // The nine values are filled in together, so a code that itself contains %1 arrives literally;
    // AwkwardTextsRoundTripLiterally relies on this. The Sun code is the fifth value, between T3
    // and T4.
    return QStringLiteral("<Item kxCode=\"%1\" T1=\"%2\" T2=\"%3\" T3=\"%4\" sunCode=\"%5\" T4=\"%6\" T5=\"%7\" T6=\"%8\" T8=\"%9\"/>")
        .arg(kx, at(0), at(1), at(2), sun, at(3), at(4), at(5), at(6));
}

QString importRequest(int id, const QString& items)
{
    // The items go in with the last arg call. Their own text is not searched for markers
    // afterwards, so a %1 inside an item survives.
    return QStringLiteral("<Param fZtbh = \"%1\" >%2</Param>").arg(id).arg(items);
}

QString xmlEscaped(QString s)
{
    // The ampersand has to be replaced first. Done later, it would also hit the references just
    // written: < would become &lt; and then &amp;lt;.
    return s.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;")).replace(u'"', QStringLiteral("&quot;")).replace(u'\'', QStringLiteral("&apos;"));
}

// Builds a voucher line from whole numbers: amounts in hundredths, the rate in millionths. 12345
// reads back as 123.45 and a rate of 7123457 as 7.123457.
VoucherLine line(int no, const char* account, char dc, std::int64_t cents, const char* currency = "CNY",
                 std::int64_t foreign = -1, std::int64_t rate = 1000000)
{
    VoucherLine l;
    l.lineNo = no;
    l.accountCode = QString::fromUtf8(account);
    l.description = QStringLiteral("摘要%1").arg(no);
    l.dc = dc;
    l.amount = cents;
    l.currency = QString::fromUtf8(currency);
    // A negative foreign amount stands for "same as the amount". A line of -100 with the default
    // thus gets -100 in both, but a negative foreign amount that differs from the amount cannot be
    // given here.
    l.foreignAmount = foreign < 0 ? cents : foreign;
    l.rate = rate;
    return l;
}

// Holds two sessions opened before each test. Alice may work on both seeded ledger sets, bob on
// the first alone, so the pair covers the granted and the refused case of the same request.
class SessionTest : public SeededBackOfficeTest {
protected:
    void SetUp() override
    {
        SeededBackOfficeTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone. Without this
        // check the logins below would run against a back office that was not set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        alice = Session::login(db(), QStringLiteral("alice"), QStringLiteral("secret-1"));
        bob = Session::login(db(), QStringLiteral("bob"), QStringLiteral("secret-2"));
    }
    // The sessions were opened on db(), so they are given up before the base class takes its turn.
    void TearDown() override
    {
        alice.reset();
        bob.reset();
        BackOfficeTest::TearDown();
    }

    // What a session says of a ledger set it may not use: on PostgreSQL the server hides the
    // rows of ledger sets without a right, so such a set is as unknown as a missing one.
    QString unknownSet(const QString& shown) const
    {
        return GetParam() == Engine::PostgreSQL ? QStringLiteral("账套[%1]不存在或无权操作").arg(shown)
                                                : QStringLiteral("账套[%1]不存在").arg(shown);
    }
    // The two engines may name the same set differently. When bob imports into the second set by
    // its id, SQLite refuses with the code 002, while PostgreSQL repeats the id from the request,
    // because there the set counts as unknown.
    QString forbiddenSet(const QString& shown, const QString& shownOnServer) const
    {
        return GetParam() == Engine::PostgreSQL ? unknownSet(shownOnServer) : QStringLiteral("无权操作账套[%1]").arg(shown);
    }

    std::unique_ptr<Session> alice;
    std::unique_ptr<Session> bob;
};

// ---- login ----

TEST_P(SessionTest, LoginChecksThePasswordHash)
{
    EXPECT_EQ(alice->userCode(), QStringLiteral("alice"));
    EXPECT_EQ(alice->userName(), QStringLiteral("爱丽丝"));
    // Covers another user's password, an empty one, wrong case, an unknown user, and carol, who
    // gets in neither with an empty password nor with some other text. The last user name is SQL
    // text and must be looked up as a plain name.
    struct Case {
        const char* user;
        const char* password;
    } refused[] = {
        {"alice", "secret-2"},
        {"alice", ""},
        {"alice", "SECRET-1"},
        {"nobody", "secret-1"},
        {"carol", ""},
        {"carol", "anything"},
        {"alice' OR '1'='1", "x"},
    };
    for (const Case& c : refused) {
        try {
            Session::login(db(), QString::fromUtf8(c.user), QString::fromUtf8(c.password));
            ADD_FAILURE() << "login accepted for " << c.user << "/" << c.password;
        } catch (const Exception& e) {
            // Unknown user and wrong password give the same message, so the answer does not tell
            // whether a user exists.
            EXPECT_EQ(e.message(), QStringLiteral("用户名或密码错误")) << c.user;
        }
    }
}

// The old password has to stop working as well as the new one start. The new one is Chinese text,
// so the hash must treat characters outside ASCII alike when setting and when checking.
TEST_P(SessionTest, PasswordChangeTakesEffect)
{
    UserStore(db()).setPassword(QStringLiteral("bob"), QStringLiteral("新密码"));
    EXPECT_THROW(Session::login(db(), QStringLiteral("bob"), QStringLiteral("secret-2")), Exception);
    EXPECT_EQ(Session::login(db(), QStringLiteral("bob"), QStringLiteral("新密码"))->userCode(), QStringLiteral("bob"));
}

// Goes through the conditions one at a time on the same user: not yet in the back office, added
// without a password, then given one. Each step builds on the state the previous step left.
TEST_P(SessionTest, DesktopUserOnlyOnTheEmbeddedBackOfficeAndWithoutPassword)
{
    const QString me = Session::desktopUserCode();
    ASSERT_FALSE(me.isEmpty());
    // The wording of the refusal is left open, but there must be some text to show.
    auto expectRefused = [&](const char* what) {
        try {
            Session::loginDesktopUser(db());
            ADD_FAILURE() << "desktop login accepted: " << what;
        } catch (const Exception& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    };
    expectRefused("not a back-office user");
    UserStore(db()).add(me, QStringLiteral("本机"), std::nullopt);
    // On the shared engine the user is refused even though it now exists and has no password, so
    // the test ends here for PostgreSQL.
    if (GetParam() == Engine::PostgreSQL) {
        expectRefused("shared back office");
        return;
    }
    EXPECT_EQ(Session::loginDesktopUser(db())->userCode(), me);
    UserStore(db()).setPassword(me, QStringLiteral("pw"));
    expectRefused("user with a password");
}

// ---- Get_fundid ----

TEST_P(SessionTest, GetFundIdFindsTheLedgerSetByName)
{
    const Reply r = call(*alice, QStringLiteral("Get_fundid"), fundIdRequest(QStringLiteral("乙公司")));
    ASSERT_GE(r.status, 0) << r.error.toStdString();
    ASSERT_EQ(r.rs->recordCount(), 1);
    const int f = r.rs->requireField(u"l_id");
    // The type has to survive the trip through XML: the recordset parsed from the text must still
    // declare the id as a 32-bit integer.
    EXPECT_EQ(r.rs->field(f).type, FieldType::Int32);
    // value() reads the current row, so the cursor is put on the first one before the id is read.
    r.rs->moveFirst();
    EXPECT_EQ(r.rs->value(f).toString(), QString::number(fund2));
}

// An unknown name is no error here, unlike an unknown code in Get_Vouchers. The caller gets a
// recordset without rows that still has its l_id field.
TEST_P(SessionTest, GetFundIdWithoutSuchNameGivesNoRows)
{
    const Reply r = call(*alice, QStringLiteral("Get_fundid"), fundIdRequest(QStringLiteral("不存在的账套")));
    ASSERT_GE(r.status, 0) << r.error.toStdString();
    EXPECT_EQ(r.rs->recordCount(), 0);
    EXPECT_GE(r.rs->fieldIndex(u"l_id"), 0);
}

// Refused on SQLite; on PostgreSQL the server shows no such row to the user.
void expectNoFundId(const Reply& r, Engine engine)
{
    // Both callers ask for the second seeded set, whose name is fixed in the message below. A
    // failed ASSERT leaves this helper alone, not the test that called it.
    if (engine == Engine::PostgreSQL) {
        ASSERT_GE(r.status, 0) << r.error.toStdString();
        EXPECT_EQ(r.rs->recordCount(), 0);
        return;
    }
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.error, QStringLiteral("无权操作账套[乙公司]"));
}

TEST_P(SessionTest, GetFundIdRefusesALedgerSetTheUserMayNotWorkOn)
{
    expectNoFundId(call(*bob, QStringLiteral("Get_fundid"), fundIdRequest(QStringLiteral("乙公司"))), GetParam());
}

// Alice's session was opened in SetUp, before the right is taken away. The refusal shows that
// rights are looked up at the call and not kept from the login.
TEST_P(SessionTest, RevokedRightIsRefusedAtOnce)
{
    UserStore(db()).revoke(QStringLiteral("alice"), fund2);
    expectNoFundId(call(*alice, QStringLiteral("Get_fundid"), fundIdRequest(QStringLiteral("乙公司"))), GetParam());
}

// Each row gives a method, a broken request and the beginning of the expected message. The faults
// range from text that is not XML through a wrong root element and missing attributes to values
// that cannot be used, such as 20240230, which has eight digits but is no calendar day.
TEST_P(SessionTest, MalformedOrIncompleteRequestsFailWithAClearText)
{
    struct Case {
        const char* method;
        const char* request;
        const char* expected;
    } cases[] = {
        {"Get_fundid", "<Param fundName=\"x\"", "请求参数不是有效的XML"},
        {"Get_fundid", "", "请求参数不是有效的XML"},
        {"Get_fundid", "<Other fundName=\"x\"/>", "请求参数缺少Param元素"},
        {"Get_fundid", "<Param name=\"x\"/>", "请求参数缺少属性[fundName]"},
        {"Sunkmdz_Import", "<Param><Item kxCode=\"1\"/></Param>", "请求参数缺少属性[fZtbh]"},
        {"Sunkmdz_Import", "<Param fZtbh = \"abc\" ></Param>", "账套编号[abc]无效"},
        {"Sunkmdz_Import", "<Param fZtbh = \"1\" ><Row kxCode=\"1\"/></Param>", "第1项不是Item元素"},
        {"Get_Vouchers", "<Param Fundid=\"1\" BeginDate=\"20240101\"/>", "请求参数缺少属性[endDate]"},
        {"Get_Vouchers", "<Param Fundid=\"1\" BeginDate=\"2024-01-01\" endDate=\"20240131\"/>", "开始日期[2024-01-01]格式错误，应为yyyymmdd"},
        {"Get_Vouchers", "<Param Fundid=\"1\" BeginDate=\"20240101\" endDate=\"20240230\"/>", "结束日期[20240230]格式错误，应为yyyymmdd"},
        {"Get_Vouchers", "<Param Fundid=\"1;x\" BeginDate=\"20240101\" endDate=\"20240131\"/>", "账套[1;x]不存在"},
    };
    for (const Road road : roads)
        for (const Case& c : cases) {
            const Reply r = call(*alice, QString::fromUtf8(c.method), QString::fromUtf8(c.request), road);
            EXPECT_EQ(r.status, -1) << c.request << " " << nameOf(road);
            // Comparing the beginning is enough for two reasons: parser details may follow the
            // text, and for the unknown set 1;x PostgreSQL goes on after 不存在 with 或无权操作.
            EXPECT_TRUE(r.error.startsWith(QString::fromUtf8(c.expected))) << c.request << " " << nameOf(road) << " -> " << r.error.toStdString();
        }
}

TEST_P(SessionTest, UnknownMethodIsNamed)
{
    // The request itself is well formed, so the method name is the one thing that can be refused,
    // and the message must repeat it.
    const Reply r = call(*alice, QStringLiteral("Drop_All"), QStringLiteral("<Param/>"));
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.error, QStringLiteral("未知的业务方法[Drop_All]"));
}

// ---- Sunkmdz_Import ----

TEST_P(SessionTest, ImportReplacesTheWholeMappingWithTrimmedCodes)
{
    for (const Road road : roads) {
        SCOPED_TRACE(nameOf(road));
        // Puts 1002 and 3001 in place first. The next import brings 1002 and 6605, so finding two
        // entries without 3001 proves that the mapping was replaced and not merged.
        ASSERT_GE(call(*alice, QStringLiteral("Sunkmdz_Import"),
                       importRequest(fund1, item("1002", "S1002") + item("3001", "S3001")), road)
                      .status,
                  0);
        // Blanks of every kind around the codes; tabs and line ends go the XML parser's way.
        for (const QString& items : {item(" 1002\t", " S1\r\n", {" a ", "b"}) + item("6605", "S6605"),
                                     item(" 1002\u3000", "\u00a0S1 ", {" a ", "b"}) + item("6605", "S6605")}) {
            const Reply r = call(*alice, QStringLiteral("Sunkmdz_Import"), importRequest(fund1, items), road);
            ASSERT_GE(r.status, 0) << r.error.toStdString();
            ASSERT_TRUE(r.rs && r.rs->recordCount() == 1);
            r.rs->moveFirst();
            // The import answers with a single row whose count field holds the number of stored
            // items.
            EXPECT_EQ(r.rs->value(u"count").toInt(), 2);
            const std::vector<MappingEntry> stored = MappingStore(db()).entries(fund1);
            ASSERT_EQ(stored.size(), 2u);
            EXPECT_EQ(stored[0].kxCode, QStringLiteral("1002"));
            EXPECT_EQ(stored[0].sunCode, QStringLiteral("S1"));
            EXPECT_EQ(stored[0].t[0], QStringLiteral("a"));
            EXPECT_EQ(stored[0].t[1], QStringLiteral("b"));
            // Index 6 is T8. The item was built with two analysis codes, so its T8 attribute was
            // sent empty.
            EXPECT_EQ(stored[0].t[6], QString()) << "an empty analysis code is stored empty";
            EXPECT_EQ(stored[1].kxCode, QStringLiteral("6605"));
        }
        EXPECT_TRUE(MappingStore(db()).entries(fund2).empty()) << "another ledger set's mapping is not touched";
    }
}

// Checks that an import is all or nothing. Several cases put valid items before the faulty one,
// and none of these may reach the store.
TEST_P(SessionTest, FailingImportLeavesTheOldMappingIntact)
{
    ASSERT_GE(call(*alice, QStringLiteral("Sunkmdz_Import"), importRequest(fund1, item("1002", "OLD"))).status, 0);
    // Counted after the good import, so whatever version that one left is part of the baseline and
    // a failed import must not add to it.
    const std::size_t versions = MappingHistory(db()).versions(fund1).size();
    // Item numbers in the messages count from 1. Checks run on trimmed codes: two blanks count as
    // empty, and " 3001 " in item 3 is a duplicate of 3001 in item 1. A text of 41 characters is
    // too long for the account code, the Sun code and T8 alike.
    struct Case {
        QString items;
        const char* expected;
    } cases[] = {
        {item("3001", "S") + item("  ", "S"), "第2项的科目代码为空"},
        {item("3001", "S") + item("6605", "S") + item(" 3001 ", "T"), "第3项的科目代码[3001]与第1项重复"},
        {item(QString(41, u'9'), "S"), "第1项的科目代码"},
        {item("3001", QString(41, u'S')), "第1项的Sun科目代码"},
        {item("3001", "S") + item("6605", "S", {"", "", "", "", "", "", QString(41, u'8')}), "第2项的T8"},
        // A huge code: the message quotes 80 characters of it and stays small.
        {item(QString(2'000'000, u'7'), "S"), "第1项的科目代码[77777777777777777777777777777777777777777777777777777777777777777777777777777777…]"},
    };
    for (const Road road : roads)
        for (const Case& c : cases) {
            SCOPED_TRACE(nameOf(road));
            const Reply r = call(*alice, QStringLiteral("Sunkmdz_Import"), importRequest(fund1, c.items), road);
            EXPECT_EQ(r.status, -1);
            EXPECT_TRUE(r.error.startsWith(QString::fromUtf8(c.expected))) << r.error.left(200).toStdString();
            // Keeps the message short whatever was sent: the last case has a code of two million
            // digits, of which the message may quote just the start.
            EXPECT_LT(r.error.size(), 200);
            const std::vector<MappingEntry> stored = MappingStore(db()).entries(fund1);
            ASSERT_EQ(stored.size(), 1u);
            EXPECT_EQ(stored[0].sunCode, QStringLiteral("OLD"));
            EXPECT_EQ(MappingHistory(db()).versions(fund1).size(), versions) << "no version is kept of a replacement that failed";
        }
}

// Tries an id that does not exist, then one that exists but is not bob's. Neither may write
// anything, which the empty mapping of the second set confirms.
TEST_P(SessionTest, ImportRefusesUnknownAndForbiddenLedgerSets)
{
    for (const Road road : roads) {
        SCOPED_TRACE(nameOf(road));
        Reply r = call(*alice, QStringLiteral("Sunkmdz_Import"), importRequest(999, item("1002", "S")), road);
        EXPECT_EQ(r.status, -1);
        EXPECT_EQ(r.error, unknownSet(QStringLiteral("999")));
        r = call(*bob, QStringLiteral("Sunkmdz_Import"), importRequest(fund2, item("1002", "S")), road);
        EXPECT_EQ(r.status, -1);
        // The request names the set by its row id. SQLite answers with its code 002, PostgreSQL
        // with the id it was given.
        EXPECT_EQ(r.error, forbiddenSet(QStringLiteral("002"), QString::number(fund2)));
        EXPECT_TRUE(MappingStore(db()).entries(fund2).empty());
    }
}

// Texts with quotes, markup, SQL and format markers must come back from the store character for
// character, as codes and as analysis codes.
TEST_P(SessionTest, AwkwardTextsRoundTripLiterally)
{
    const QStringList texts = {
        QStringLiteral("a\"b"),
        QStringLiteral("R&D"),
        QStringLiteral("<tag>"),
        QStringLiteral("it's"),
        QStringLiteral("'); DROP TABLE mapping; --"),
        QStringLiteral("银行存款—美元"),
        QStringLiteral("%s %1"),
    };
    // Escaped, as the window writes them, and those that need no reference as they stand (the
    // window's form, read where it stands on the UTF-8 road).
    QStringList plain;
    for (const QString& text : texts)
        if (!text.contains(u'&') && !text.contains(u'<') && !text.contains(u'"'))
            plain << text;
    for (const Road road : roads)
        for (const bool escaped : {true, false}) {
            SCOPED_TRACE(nameOf(road));
            const QStringList& used = escaped ? texts : plain;
            auto form = [&](const QString& text) { return escaped ? xmlEscaped(text) : text; };
            QString items;
            // The prefix with the text appended gives each item its own account code. T1 takes the
            // next text in the list and wraps round at the end, so the last item carries the first
            // text and a mix-up of fields would show.
            for (int i = 0; i < used.size(); ++i)
                items += item(form(QStringLiteral("1002%1").arg(used[i])), form(used[i]), {form(used[(i + 1) % used.size()])});
            const Reply r = call(*alice, QStringLiteral("Sunkmdz_Import"), importRequest(fund1, items), road);
            ASSERT_GE(r.status, 0) << r.error.toStdString();
            std::vector<MappingEntry> stored = MappingStore(db()).entries(fund1);
            ASSERT_EQ(stored.size(), static_cast<std::size_t>(used.size()));
            for (int i = 0; i < used.size(); ++i) {
                // Looks the entry up by its code, so the check does not depend on the order in
                // which the store returns entries.
                auto it = std::find_if(stored.begin(), stored.end(), [&](const MappingEntry& e) {
                    return e.kxCode == QStringLiteral("1002") + used[i];
                });
                ASSERT_NE(it, stored.end()) << used[i].toStdString();
                EXPECT_EQ(it->sunCode, used[i]);
                EXPECT_EQ(it->t[0], used[(i + 1) % used.size()]);
            }
        }

    // A ledger set named with the same characters is found by its name.
    LedgerSetStore ledgers(db());
    const QString odd = QStringLiteral("基金\"A&B<C>'; DELETE FROM users; --");
    // The code of the new set also holds an apostrophe, so the insert itself has to take quotes in
    // both code and name.
    const int id = ledgers.add(QStringLiteral("0'3"), odd, QStringLiteral("CNY"), LedgerKind::Fund);
    UserStore(db()).grant(QStringLiteral("alice"), id);
    const Reply found = call(*alice, QStringLiteral("Get_fundid"), fundIdRequest(xmlEscaped(odd)));
    ASSERT_GE(found.status, 0) << found.error.toStdString();
    ASSERT_EQ(found.rs->recordCount(), 1);
    found.rs->moveFirst();
    EXPECT_EQ(found.rs->value(u"l_id").toInt(), id);
    // The three seeded users must still be there: the DELETE inside the name was treated as text.
    EXPECT_EQ(UserStore(db()).all().size(), 3u);
}

// ---- Get_Vouchers ----

class VoucherTest : public SessionTest {
protected:
    // Adds a mapping and vouchers on top of the sessions. The row counts and column lists in the
    // tests below follow from the figures here, so a changed or added voucher means working them
    // out again.
    void SetUp() override
    {
        SessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // 1002 mapped, 100201 not (its child 10020101 goes to 1002), 100202 mapped itself,
        // 3001 mapped, 6605 unmapped without mapped parent.
        std::vector<MappingEntry> m(3);
        m[0].kxCode = QStringLiteral("1002");
        m[0].sunCode = QStringLiteral("SUN-1002");
        // Seven codes, the last of them for T8. Each is different, so a code that lands in the
        // wrong result column is noticed.
        m[0].t = {QStringLiteral("T1a"), QStringLiteral("T2a"), QStringLiteral("T3a"), QStringLiteral("T4a"),
                  QStringLiteral("T5a"), QStringLiteral("T6a"), QStringLiteral("T8a")};
        m[1].kxCode = QStringLiteral("100202");
        m[1].sunCode = QStringLiteral("SUN-USD");
        m[2].kxCode = QStringLiteral("3001");
        m[2].sunCode = QStringLiteral("SUN-3001");
        MappingStore(db()).replace(fund1, m);
        // The second set gets 3001 alone. Its 1002 line has no mapping and must still appear in
        // the result.
        MappingStore(db()).replace(fund2, {m[2]});

        addVoucher(fund1, 2, QDate(2024, 1, 31), {line(1, "10020101", 'D', 12345), line(2, "3001", 'C', 12345)});
        // The base amount is not the product of the other two: 100000.00 at 7.123457 would give
        // 712345.70, but 712345.67 is stored. A result that recomputes the amount would therefore
        // fail.
        addVoucher(fund1, 1, QDate(2024, 1, 31),
                   {line(2, "3001", 'C', 71234567), line(1, "100202", 'D', 71234567, "USD", 10000000, 7123457)});
        addVoucher(fund1, 3, QDate(2024, 1, 1), {line(1, "6605", 'D', 5), line(2, "100201", 'C', 5)});
        // Lies one day after the default range of vouchers() and carries negative amounts, so it
        // serves both the date limits and the sign.
        addVoucher(fund1, 4, QDate(2024, 2, 1), {line(1, "6605", 'D', -100), line(2, "100201", 'C', -100)});
        addVoucher(fund2, 1, QDate(2024, 1, 15), {line(1, "1002", 'D', 123456789012345), line(2, "3001", 'C', 123456789012345)});
    }

    // The default range is January 2024. For set 001 it takes in vouchers 1 to 3, six lines, and
    // leaves out voucher 4 of 1 February.
    Reply vouchers(Session& s, const QString& ids, const char* begin = "20240101", const char* end = "20240131")
    {
        return call(s, QStringLiteral("Get_Vouchers"), voucherRequest(ids, QString::fromUtf8(begin), QString::fromUtf8(end)));
    }

    // Collects one field over all rows as text, in row order. It reads by row number, so the
    // caller need not place the cursor.
    static QStringList column(Recordset& rs, const char* field)
    {
        QStringList out;
        const int f = rs.requireField(QString::fromUtf8(field));
        for (int i = 0; i < rs.recordCount(); ++i)
            out << rs.valueAt(i, f).toString();
        return out;
    }
};

TEST_P(VoucherTest, FieldsComeInTheirOrderWithTypesAndScales)
{
    const Reply r = vouchers(*alice, QStringLiteral("001"));
    ASSERT_GE(r.status, 0) << r.error.toStdString();
    const char* names[] = {"kjkm", "kmmc", "kjqj", "bwb", "jdfx", "wb", "hddm", "hl", "d_make", "pzlx", "pzbz",
                           "vc_digest", "T0", "t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9"};
    // Fatal, because the loop below asks for fields by index up to 21.
    ASSERT_EQ(r.rs->fieldCount(), 22);
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ(r.rs->field(i).name, QString::fromUtf8(names[i]));
    auto field = [&](const char* n) { return r.rs->field(r.rs->requireField(QString::fromUtf8(n))); };
    EXPECT_TRUE(isExactNumeric(field("bwb").type));
    // The scale belongs to the field and not to single values: two places for amounts, six for the
    // rate.
    EXPECT_EQ(field("bwb").numericScale, 2);
    EXPECT_EQ(field("wb").numericScale, 2);
    EXPECT_TRUE(isExactNumeric(field("hl").type));
    EXPECT_EQ(field("hl").numericScale, 6);
    EXPECT_EQ(field("d_make").type, FieldType::Date);
    for (const char* text : {"kjkm", "kmmc", "kjqj", "jdfx", "hddm", "pzlx", "pzbz", "vc_digest", "T0", "t1", "t7", "t9"}) {
        EXPECT_EQ(field(text).type, FieldType::String) << text;
        EXPECT_GT(field(text).definedSize, 0) << text;
    }
    // Just the length of a period such as 2024001: four digits of year and three of month.
    EXPECT_EQ(field("kjqj").definedSize, 7);
    EXPECT_EQ(field("jdfx").definedSize, 1);
}

// The six rows are voucher 3 of 1 January, then vouchers 1 and 2 of 31 January, two lines each.
// The lists below give one column at a time in that row order.
TEST_P(VoucherTest, LinesAreOrderedAndTranslated)
{
    const Reply r = vouchers(*alice, QStringLiteral("001"));
    ASSERT_GE(r.status, 0) << r.error.toStdString();
    Recordset& rs = *r.rs;
    ASSERT_EQ(rs.recordCount(), 6);
    // By date, then voucher number, then line number.
    EXPECT_EQ(column(rs, "d_make"), QStringList({"2024-01-01", "2024-01-01", "2024-01-31", "2024-01-31", "2024-01-31", "2024-01-31"}));
    EXPECT_EQ(column(rs, "vc_digest"), QStringList({"摘要1", "摘要2", "摘要1", "摘要2", "摘要1", "摘要2"}));
    EXPECT_EQ(column(rs, "kmmc"), QStringList({"其他费用", "人民币户", "美元户", "实收基金", "工行活期", "实收基金"}));
    // Exact mapping, the nearest mapped parent (10020101 -> 1002, 100201 -> 1002), or empty.
    EXPECT_EQ(column(rs, "kjkm"), QStringList({"", "SUN-1002", "SUN-USD", "SUN-3001", "SUN-1002", "SUN-3001"}));
    // A line that falls back to a parent takes the parent's analysis codes too: 100201 shows T1a
    // from 1002. 100202 has a mapping of its own without analysis codes, and these stay empty
    // instead of being filled from 1002.
    EXPECT_EQ(column(rs, "t1"), QStringList({"", "T1a", "", "", "T1a", ""}));
    EXPECT_EQ(column(rs, "t8"), QStringList({"", "T8a", "", "", "T8a", ""}));
    EXPECT_EQ(column(rs, "t6"), QStringList({"", "T6a", "", "", "T6a", ""}));
    // The mapping has no T7, so this column is empty even for the lines of 1002, whose seventh
    // code belongs in t8.
    EXPECT_EQ(column(rs, "t7"), QStringList({"", "", "", "", "", ""}));
    EXPECT_EQ(column(rs, "t9"), QStringList({"", "", "", "", "", ""}));
    // The period is the year followed by the month in three digits, so January 2024 gives 2024001.
    EXPECT_EQ(column(rs, "kjqj"), QStringList({"2024001", "2024001", "2024001", "2024001", "2024001", "2024001"}));
    EXPECT_EQ(column(rs, "jdfx"), QStringList({"D", "C", "D", "C", "D", "C"}));
    EXPECT_EQ(column(rs, "bwb"), QStringList({"0.05", "0.05", "712345.67", "712345.67", "123.45", "123.45"}));
    // Differs from the base amount in the dollar line alone; the other lines were built with the
    // foreign amount equal to the amount.
    EXPECT_EQ(column(rs, "wb"), QStringList({"0.05", "0.05", "100000.00", "712345.67", "123.45", "123.45"}));
    EXPECT_EQ(column(rs, "hddm"), QStringList({"CNY", "CNY", "USD", "CNY", "CNY", "CNY"}));
    EXPECT_EQ(column(rs, "hl"), QStringList({"1.000000", "1.000000", "7.123457", "1.000000", "1.000000", "1.000000"}));
    EXPECT_EQ(column(rs, "T0"), QStringList({"001", "001", "001", "001", "001", "001"}));
    EXPECT_EQ(column(rs, "pzlx")[0], QStringLiteral("记账凭证"));
    EXPECT_EQ(column(rs, "pzbz")[0], QStringLiteral("张三"));
    // On success the status of this method is the number of rows.
    EXPECT_EQ(r.status, 6);
}

TEST_P(VoucherTest, SeveralLedgerSetsComeInCodeOrderWithBlanksAroundCodes)
{
    // Blanks around the codes are dropped, 001 counts once although it is named twice, and the
    // order in the request has no effect. Over the whole year that makes eight lines of 001 and
    // then two of 002.
    const Reply r = vouchers(*alice, QStringLiteral(" 002 , 001 ,001"), "20240101", "20241231");
    ASSERT_GE(r.status, 0) << r.error.toStdString();
    EXPECT_EQ(column(*r.rs, "T0"), QStringList({"001", "001", "001", "001", "001", "001", "001", "001", "002", "002"}));
    // Large and negative amounts stay exact.
    EXPECT_EQ(column(*r.rs, "bwb")[8], QStringLiteral("1234567890123.45"));
    // Row 6 is the first line of voucher 4, the February one, after the six January lines. Row 8
    // above is the first line of set 002.
    EXPECT_EQ(column(*r.rs, "bwb")[6], QStringLiteral("-1.00"));
    EXPECT_EQ(column(*r.rs, "kjqj")[6], QStringLiteral("2024002"));
}

// The result text writes each amount with its scale, as Decimal writes it: readers other than
// the recordset take the text as it stands.
TEST_P(VoucherTest, AmountsAreWrittenWithTheirScale)
{
    QByteArray xml;
    QString error;
    ASSERT_GE(alice->call(QStringLiteral("Get_Vouchers"), voucherRequest(QStringLiteral("001,002"), QStringLiteral("20240101"), QStringLiteral("20241231")),
                          xml, error),
              0)
        << error.toStdString();
    // The leading blank makes each pattern start at an attribute name. Without it, wb='0.05' would
    // also be found inside bwb='0.05'.
    for (const char* written : {" bwb='0.05'", " wb='0.05'", " bwb='-1.00'", " bwb='712345.67'",
                                " bwb='1234567890123.45'", " hl='1.000000'", " hl='7.123457'", " wb='100000.00'"})
        EXPECT_TRUE(xml.contains(written)) << written;
}

TEST_P(VoucherTest, DateRangeIsInclusiveAndEmptyCasesGiveNoRows)
{
    // 31 January holds two vouchers of two lines, hence 4 rows, and 1 February holds one, hence 2.
    // A range whose begin and end are the same day therefore includes that day.
    struct Case {
        QString ids;
        const char* begin;
        const char* end;
        int rows;
    } cases[] = {
        {QStringLiteral("001"), "20240131", "20240131", 4},
        {QStringLiteral("001"), "20240201", "20240201", 2},
        {QStringLiteral("001"), "20240301", "20241231", 0},
        {QStringLiteral("001"), "20240201", "20240101", 0}, // begin after end
        {QString(), "20240101", "20241231", 0}, // nothing checked
        {QStringLiteral(" , "), "20240101", "20241231", 0},
    };
    for (const Case& c : cases) {
        const Reply r = vouchers(*alice, c.ids, c.begin, c.end);
        ASSERT_GE(r.status, 0) << r.error.toStdString();
        EXPECT_EQ(r.rs->recordCount(), c.rows) << c.ids.toStdString() << " " << c.begin << "-" << c.end;
        // A result without rows must still describe its 22 fields.
        EXPECT_EQ(r.rs->fieldCount(), 22);
    }
}

TEST_P(VoucherTest, UnknownAndForbiddenCodesAreRefused)
{
    // One code that cannot be used fails the whole call, even next to 001, which alice may read.
    // The message names the code at fault.
    Reply r = vouchers(*alice, QStringLiteral("001,777"));
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.error, unknownSet(QStringLiteral("777")));
    r = vouchers(*bob, QStringLiteral("001,002"));
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.error, forbiddenSet(QStringLiteral("002"), QStringLiteral("002")));
    // The whole text is looked up as a single code, so it comes back unchanged in the message as
    // an unknown set.
    r = vouchers(*alice, QStringLiteral("1 OR 1=1"));
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.error, unknownSet(QStringLiteral("1 OR 1=1")));
}

// The rows road of the window against the text road, on the same lines.
TEST_P(VoucherTest, TheRowsRoadGivesTheRecordsetOfTheText)
{
    const struct {
        QString ids;
        const char* begin;
        const char* end;
    } cases[] = {
        {QStringLiteral("001,002"), "20240101", "20241231"},
        {QStringLiteral("001"), "20240301", "20241231"}, // no lines
        {QStringLiteral("001,777"), "20240101", "20241231"}, // refused
        {QStringLiteral("001"), "2024-01-01", "20241231"}, // bad request
    };
    for (const auto& c : cases) {
        const QString request = voucherRequest(c.ids, QString::fromUtf8(c.begin), QString::fromUtf8(c.end));
        const Reply text = call(*alice, QStringLiteral("Get_Vouchers"), request);
        RecordsetBuilder rows;
        // Starts with leftover text to prove that the call replaces it: after a success the error
        // must match that of the text road, not keep the old content.
        QString error = QStringLiteral("stale");
        const int status = alice->callRows(QStringLiteral("Get_Vouchers"), request, rows, error);
        EXPECT_EQ(status, text.status) << c.ids.toStdString();
        EXPECT_EQ(error, text.error) << c.ids.toStdString();
        const RecordsetPtr rs = rows.take();
        if (text.status < 0) {
            // After a failure the builder has nothing to hand out, so there is no recordset to
            // compare and the loop moves on.
            EXPECT_EQ(rs, nullptr);
            continue;
        }
        ASSERT_NE(rs, nullptr);
        // Both counts are fatal checks, because the loops below use the indexes of one recordset
        // on the other.
        ASSERT_EQ(rs->fieldCount(), text.rs->fieldCount());
        ASSERT_EQ(rs->recordCount(), text.rs->recordCount());
        for (int f = 0; f < rs->fieldCount(); ++f) {
            EXPECT_EQ(rs->field(f).type, text.rs->field(f).type) << f;
            EXPECT_EQ(rs->field(f).numericScale, text.rs->field(f).numericScale) << f;
            EXPECT_EQ(rs->field(f).definedSize, text.rs->field(f).definedSize) << f;
        }
        for (int p = 0; p < rs->recordCount(); ++p)
            for (int f = 0; f < rs->fieldCount(); ++f)
                EXPECT_EQ(rs->valueAt(p, f).toString(), text.rs->valueAt(p, f).toString()) << p << "/" << f;
    }
}

// Whatever stops the lines half-way is the call's failure, told in its text.
TEST_P(VoucherTest, AFailureAfterSomeLinesIsTheCallsFailure)
{
    // A sink that gives up at the second row. It counts before it throws, so rows ends at 2 if
    // nothing is delivered after the exception.
    class Breaking : public RowsetSink {
    public:
        void begin(const std::vector<FieldInfo>&) override {}
        void addRowTexts(const std::vector<const QString*>&) override
        {
            if (++rows == 2) throw Exception(QStringLiteral("写入中断"));
        }
        void end() override { ended = true; }
        void addXml(QByteArray) override {}
        int rows = 0;
        bool ended = false;
    } sink;
    QString error;
    // The whole year gives eight lines, so the sink breaks off with six still to come. The
    // exception must not leave callRows but turn into status -1, with its message as the error.
    EXPECT_EQ(alice->callRows(QStringLiteral("Get_Vouchers"), voucherRequest(QStringLiteral("001"), "20240101", "20241231"), sink, error), -1);
    EXPECT_EQ(error, QStringLiteral("写入中断"));
    EXPECT_EQ(sink.rows, 2);
    // A result that broke off must not be closed as if it were complete.
    EXPECT_FALSE(sink.ended);
    // The lines left unread are given up (on PostgreSQL the query cancelled and its rows read
    // away): the connection serves the next call in full.
    const Reply next = vouchers(*alice, QStringLiteral("001"), "20240101", "20241231");
    ASSERT_GE(next.status, 0) << next.error.toStdString();
    EXPECT_EQ(next.rs->recordCount(), 8);
    // A second call shows that the connection did not recover for one query alone.
    EXPECT_GE(vouchers(*alice, QStringLiteral("001")).status, 0);
}

TEST_P(VoucherTest, FundidTakesCodesNotRowIds)
{
    // The row ids of the seeded sets are 1 and 2, their codes 001 and 002: an id is no code.
    ASSERT_EQ(fund1, 1);
    // Codes are compared as text, so 1 does not match 001 although both read as the same number.
    Reply r = vouchers(*alice, QString::number(fund1));
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.error, unknownSet(QStringLiteral("1")));
    // A set whose code looks like another set's id answers for itself.
    const int third = LedgerSetStore(db()).add(QStringLiteral("2"), QStringLiteral("丙基金"), QStringLiteral("CNY"),
                                               LedgerKind::Fund);
    UserStore(db()).grant(QStringLiteral("alice"), third);
    LedgerSetStore(db()).addAccount(third, QStringLiteral("3001"), QStringLiteral("实收基金"));
    addVoucher(third, 1, QDate(2024, 1, 10), {line(1, "3001", 'D', 700), line(2, "3001", 'C', 700)});
    r = vouchers(*alice, QStringLiteral("2"));
    ASSERT_GE(r.status, 0) << r.error.toStdString();
    // Two rows with T0 = 2 are the new set's own voucher, dated 10 January and so within the
    // default range.
    EXPECT_EQ(column(*r.rs, "T0"), QStringList({"2", "2"}));
}

// ---- dictionaries ----

TEST_P(SessionTest, DictionariesListTheUsersLedgerSetsInCodeOrder)
{
    // Joins each entry as code=text, so one list comparison checks codes, texts and order
    // together.
    auto codes = [](const std::vector<DictionaryEntry>& entries) {
        QStringList out;
        for (const DictionaryEntry& e : entries)
            out << e.code + u'=' + e.text;
        return out;
    };
    // Codes, as the admin tool lists them and Get_Vouchers takes them; not row ids.
    const QString f1 = QStringLiteral("001"), f2 = QStringLiteral("002");
    EXPECT_EQ(codes(alice->dictionary(QStringLiteral("用户账套"))), QStringList({f1 + "=甲基金", f2 + "=乙公司"}));
    // The fund and management dictionaries split the user's sets by their kind: alice's two sets
    // fall one into each.
    EXPECT_EQ(codes(alice->dictionary(QStringLiteral("基金账套"))), QStringList({f1 + "=甲基金"}));
    EXPECT_EQ(codes(alice->dictionary(QStringLiteral("管理账套"))), QStringList({f2 + "=乙公司"}));
    EXPECT_EQ(codes(bob->dictionary(QStringLiteral("用户账套"))), QStringList({f1 + "=甲基金"}));
    EXPECT_TRUE(bob->dictionary(QStringLiteral("管理账套")).empty()) << "bob may not work on the management set";
    // The list of users is not narrowed by ledger set rights: bob sees all three users.
    EXPECT_EQ(codes(bob->dictionary(QStringLiteral("用户列表"))),
              QStringList({"alice=爱丽丝", "bob=鲍勃", "carol=卡罗尔"}));
    EXPECT_TRUE(alice->dictionary(QStringLiteral("未知字典")).empty());
    // A dictionary name must match exactly. With a trailing blank it counts as unknown and gives
    // an empty list, whereas codes in requests are trimmed.
    EXPECT_TRUE(alice->dictionary(QStringLiteral("用户账套 ")).empty());
}

TEST_P(SessionTest, LedgerSetDictionaryOrdersByCode)
{
    LedgerSetStore ledgers(db());
    UserStore users(db());
    std::vector<int> ids;
    for (int i = 3; i <= 11; ++i) {
        // The number is padded to two digits behind a fixed 0, giving codes 003 to 011. With equal
        // lengths, the order as text is also the order as numbers.
        const int id = ledgers.add(QStringLiteral("0%1").arg(i, 2, 10, QLatin1Char('0')),
                                   QStringLiteral("基金%1").arg(i), QStringLiteral("CNY"), LedgerKind::Fund);
        users.grant(QStringLiteral("bob"), id);
    }
    const std::vector<DictionaryEntry> entries = bob->dictionary(QStringLiteral("用户账套"));
    // The nine new sets and 001, which bob could already use.
    ASSERT_EQ(entries.size(), 10u);
    for (std::size_t i = 1; i < entries.size(); ++i)
        EXPECT_LT(entries[i - 1].code, entries[i].code);
}

// The TEST_P cases run only for a suite that is instantiated with its engines. VoucherTest is a
// suite of its own and does not get this from its base class, so each fixture needs its line.
KX_BACKOFFICE_ENGINES(SessionTest);
KX_BACKOFFICE_ENGINES(VoucherTest);

} // namespace
} // namespace kx::backoffice::test
