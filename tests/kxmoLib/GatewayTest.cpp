/*
 * Checks the gateway functions that pass a method name and an XML request to the installed session
 * and hand back a status, a result and an error text. The result can be a Variant, UTF-8 bytes or
 * a recordset, and the tests pin down what each form holds after success, failure, an exception or
 * a missing session. The installed session is state shared between tests, so the fixture clears it
 * after each one. Output arguments are often filled with stale values first, so that a check
 * proves they were overwritten. Turning XML into a recordset is also tested by itself, without a
 * session.
 */
#include "packages/kxmoLib/BackOfficeConnection.h"
#include "packages/kxmoLib/BussinessMethod.h"
#include "platform/core/base/Exception.h"
#include "tests/kxmoLib/FakeSession.h"

#include <gtest/gtest.h>
#include <new>
#include <stdexcept>

using namespace kx;

namespace {

class GatewayTest : public ::testing::Test {
protected:
    // Runs after the test body's locals are gone, so a session still installed here must not have
    // its destroyed flag pointing at one of them.
    void TearDown() override { ClearBackOfficeSession(); }
    FakeSession* install(FakeSession::CallFn fn)
    {
        auto session = std::make_unique<FakeSession>(std::move(fn));
        // The pointer is taken before the move, which leaves the unique_ptr empty. It does not own
        // the session and dangles once another session is set or the current one is cleared.
        FakeSession* raw = session.get();
        SetBackOfficeSession(std::move(session));
        return raw;
    }
};

TEST_F(GatewayTest, WithoutSessionFailsWithChineseText)
{
    ClearBackOfficeSession();
    Variant result("stale");
    QString error;
    EXPECT_EQ(BussinessMethod("Get_fundid", "<Param/>", result, error), -1);
    EXPECT_TRUE(result.isNull());
    EXPECT_EQ(error, QStringLiteral("未连接后台，请先登录"));
    EXPECT_FALSE(HasBackOfficeSession());
}

TEST_F(GatewayTest, SuccessHandsBackTheResultXmlAsText)
{
    FakeSession* s = install([](const QString&, const QString&, QByteArray& xml, QString& error) {
        xml = QStringLiteral("<xml>账套</xml>").toUtf8();
        // A callback may write an error text and still succeed. The gateway goes by the status, so
        // 3 comes back unchanged while both this text and the caller's stale one are dropped.
        error = QStringLiteral("ignored on success");
        return 3;
    });
    Variant result;
    QString error = QStringLiteral("stale");
    EXPECT_EQ(BussinessMethod("Get_fundid", QStringLiteral("<Param fundName=\"甲\"/>"), result, error), 3);
    ASSERT_TRUE(result.isString());
    EXPECT_EQ(result.toString(), QStringLiteral("<xml>账套</xml>"));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(s->lastMethod, QStringLiteral("Get_fundid"));
    EXPECT_EQ(s->lastRequest, QStringLiteral("<Param fundName=\"甲\"/>"));
    EXPECT_EQ(BackOfficeSession(), s);
}

TEST_F(GatewayTest, FailureKeepsStatusAndTextOfTheBackOffice)
{
    // The status must come through as -7, not folded into the -1 used when no session exists, and
    // the partial XML must not reach the caller.
    install([](const QString&, const QString&, QByteArray& xml, QString& error) {
        xml = "<partial/>";
        error = QStringLiteral("日期格式错误");
        return -7;
    });
    Variant result("stale");
    QString error;
    EXPECT_EQ(BussinessMethod("Get_Vouchers", "<Param/>", result, error), -7);
    EXPECT_TRUE(result.isNull());
    EXPECT_EQ(error, QStringLiteral("日期格式错误"));
}

TEST_F(GatewayTest, FailureWithEmptyTextStaysEmpty)
{
    install([](const QString&, const QString&, QByteArray&, QString&) { return -1; });
    Variant result;
    // A failure reported without text gets no substitute message, unlike an exception with an
    // empty message, which gets the general one. The stale text must still go.
    QString error = QStringLiteral("stale");
    EXPECT_EQ(BussinessMethod("m", "", result, error), -1);
    EXPECT_TRUE(error.isEmpty());
}

// A worksheet's request goes as UTF-8, to the session's UTF-8 road; status, result and error
// come back as on the text road.
TEST_F(GatewayTest, Utf8ParameterReachesTheSessionsUtf8Road)
{
    FakeSession* s = install([](const QString& method, const QString&, QByteArray& xml, QString& error) {
        // Written before the branch, so the failing call also leaves bytes behind that the gateway
        // has to discard.
        xml = "<partial/>";
        if (method == QLatin1String("fails")) {
            error = QStringLiteral("第2项的科目代码为空");
            return -1;
        }
        return 2;
    });
    const QByteArray request = QStringLiteral("<Param fZtbh = \"1\" ><Item kxCode=\"科目\"/></Param>").toUtf8();
    QByteArray result = "stale";
    QString error = QStringLiteral("stale");
    EXPECT_EQ(BussinessMethodUtf8(QStringLiteral("Sunkmdz_Import"), request, result, error), 2);
    EXPECT_EQ(result, QByteArray("<partial/>"));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(s->utf8Calls, 1);
    // The fake sees the request as a QString, so equality here shows that the Chinese text
    // survived the decoding from UTF-8.
    EXPECT_EQ(s->lastRequest, QString::fromUtf8(request));

    EXPECT_EQ(BussinessMethodUtf8(QStringLiteral("fails"), request, result, error), -1);
    // isNull is stricter than isEmpty: a QByteArray holding zero bytes can be empty without being
    // null.
    EXPECT_TRUE(result.isNull()) << "a failure carries no result";
    EXPECT_EQ(error, QStringLiteral("第2项的科目代码为空"));

    ClearBackOfficeSession();
    EXPECT_EQ(BussinessMethodUtf8(QStringLiteral("Sunkmdz_Import"), request, result, error), -1);
    EXPECT_EQ(error, QStringLiteral("未连接后台，请先登录"));
}

struct ThrowCase {
    const char* name;
    std::function<void()> raise;
    QString expected;
};

TEST_F(GatewayTest, ExceptionsBelowBecomeStatusMinusOneWithTheirMessage)
{
    // Each case needs its own treatment: bad_alloc is itself a std::exception, so it must be told
    // apart before the general handling, and the thrown int derives from nothing, so only a
    // catch-all stops it.
    const ThrowCase cases[] = {
        {"platform", [] { throw Exception(QStringLiteral("数据库连接中断")); }, QStringLiteral("数据库连接中断")},
        // A library's own English is no message for the user.
        {"standard", [] { throw std::runtime_error("disk I/O error"); }, QStringLiteral("后台调用失败")},
        {"out_of_memory", [] { throw std::bad_alloc(); }, QStringLiteral("后台调用失败：内存不足")},
        {"empty_message", [] { throw Exception(QString()); }, QStringLiteral("后台调用失败")},
        {"foreign", [] { throw 42; }, QStringLiteral("后台调用失败")},
    };
    for (const ThrowCase& c : cases) {
        // The lambda refers to the current case and is called only within this iteration; the next
        // install replaces it. It writes half a result before throwing, to show that none of it
        // survives.
        install([&c](const QString&, const QString&, QByteArray& xml, QString&) {
            xml = "<half/>";
            c.raise();
            return 0;
        });
        Variant result("stale");
        QString error;
        EXPECT_EQ(BussinessMethod("m", "", result, error), -1) << c.name;
        EXPECT_TRUE(result.isNull()) << c.name;
        EXPECT_EQ(error, c.expected) << c.name;
        QByteArray text = "stale";
        EXPECT_EQ(BussinessMethodUtf8(QStringLiteral("m"), "<Param/>", text, error), -1) << c.name;
        EXPECT_TRUE(text.isNull()) << c.name;
        EXPECT_EQ(error, c.expected) << c.name;
    }
}

TEST_F(GatewayTest, ReplacingOrClearingTheSessionEndsTheOldOne)
{
    // Declared ahead of the sessions because their destructors write to these flags.
    bool firstGone = false, secondGone = false;
    auto first = std::make_unique<FakeSession>();
    first->destroyed = &firstGone;
    SetBackOfficeSession(std::move(first));
    auto second = std::make_unique<FakeSession>();
    second->destroyed = &secondGone;
    SetBackOfficeSession(std::move(second));
    // The first session is destroyed during the replacement itself, so any pointer to it is dead
    // as soon as SetBackOfficeSession returns.
    EXPECT_TRUE(firstGone);
    EXPECT_FALSE(secondGone);
    ClearBackOfficeSession();
    EXPECT_TRUE(secondGone);
    EXPECT_EQ(BackOfficeSession(), nullptr);
}

QByteArray sampleXml()
{
    Recordset rs({{QStringLiteral("l_id"), FieldType::Int32},
                  {QStringLiteral("name"), FieldType::String, 40}});
    rs.addRow({Variant(std::int32_t(7)), Variant(QStringLiteral("成长基金"))});
    rs.addRow({Variant(std::int32_t(9)), Variant(QStringLiteral("稳健"))});
    return rs.toXml();
}

TEST(XmlToRecordSetTest, BuildsTheRecordsetOfAValidResult)
{
    const QByteArray xml = sampleXml();
    RecordsetPtr rs = XmlToRecordSet(xml.constData());
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->recordCount(), 2);
    // Reading by field name uses the current record, which is the first after loading: 7 and not
    // 9.
    EXPECT_EQ(rs->value(QStringLiteral("l_id")), Variant(std::int32_t(7)));
    EXPECT_EQ(rs->value(QStringLiteral("name")), Variant(QStringLiteral("成长基金")));

    RecordsetPtr out;
    EXPECT_TRUE(XmlToRecordSet(xml.constData(), out));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->recordCount(), 2);
}

TEST(XmlToRecordSetTest, NoneForTextThatIsNoResult)
{
    const QByteArray whole = sampleXml();
    const QByteArray truncated = whole.left(whole.size() / 2);
    // The pointers borrow their text, so truncated must stay alive through the loop. The byte
    // string ends at its \x00 when read as a C string, leaving FF FE, which is not valid UTF-8.
    const char* bad[] = {nullptr, "", "not xml at all", "<unclosed", "\xFF\xFE\x00", truncated.constData()};
    for (const char* text : bad) {
        EXPECT_EQ(XmlToRecordSet(text), nullptr) << (text ? text : "(null)");
        // Starts out non-null, so the check below proves that a failed parse resets the pointer.
        RecordsetPtr out = std::make_shared<Recordset>(std::vector<FieldInfo> {});
        EXPECT_FALSE(XmlToRecordSet(text, out));
        EXPECT_EQ(out, nullptr);
    }
}

} // namespace

TEST_F(GatewayTest, TheUtf8ResultIsTheBackOfficesTextAndEmptyOnFailure)
{
    const QByteArray text = QStringLiteral("<xml>账套 &amp; 凭证</xml>").toUtf8();
    // Captured by reference, so setting it to -7 later turns the same installed session from
    // success to failure without another install.
    int status = 2;
    install([&](const QString&, const QString&, QByteArray& xml, QString& error) {
        xml = status < 0 ? QByteArray("<partial/>") : text;
        error = status < 0 ? QStringLiteral("日期格式错误") : QString();
        return status;
    });
    QByteArray result("stale");
    QString error = QStringLiteral("stale");
    EXPECT_EQ(BussinessMethod("Get_Vouchers", "<Param/>", result, error), 2);
    // The bytes are passed on untouched: the &amp; entity stays escaped.
    EXPECT_EQ(result, text);
    EXPECT_TRUE(error.isEmpty());
    status = -7;
    EXPECT_EQ(BussinessMethod("Get_Vouchers", "<Param/>", result, error), -7);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(error, QStringLiteral("日期格式错误"));
}

TEST_F(GatewayTest, TheRecordsetRoadGivesWhatXmlToRecordSetMakesOfTheText)
{
    const QByteArray text = sampleXml();
    // rowsFn is not set, so the XML travels through the base class's callRows as one whole text.
    install([&](const QString&, const QString&, QByteArray& xml, QString&) {
        xml = text;
        return 2;
    });
    RecordsetPtr rs = std::make_shared<Recordset>(std::vector<FieldInfo> {});
    QString error = QStringLiteral("stale");
    EXPECT_EQ(BussinessMethod("Get_fundid", "<Param/>", rs, error), 2);
    EXPECT_TRUE(error.isEmpty());
    ASSERT_NE(rs, nullptr);
    const RecordsetPtr expected = XmlToRecordSet(text.constData());
    // These sizes are asserted, not merely expected, because the loops below index both recordsets
    // by the counts of one.
    ASSERT_EQ(rs->recordCount(), expected->recordCount());
    ASSERT_EQ(rs->fieldCount(), expected->fieldCount());
    for (int p = 0; p < rs->recordCount(); ++p)
        for (int c = 0; c < rs->fieldCount(); ++c)
            EXPECT_EQ(rs->valueAt(p, c), expected->valueAt(p, c)) << p << "/" << c;
}

TEST_F(GatewayTest, TheRecordsetRoadHoldsNothingOfAFailureOrOfTextThatIsNoRowset)
{
    const QString one = QStringLiteral("1");
    const std::vector<FieldInfo> fields = {{QStringLiteral("l_id"), FieldType::Int32}};
    struct Case {
        const char* name;
        std::function<int(RowsetSink&, QString&)> answer;
        int status;
        QString error;
    };
    // Status and recordset are independent: without end(), or with unparsable text, the call still
    // returns 0 or 1 and an empty error, yet the recordset is null. Callers must therefore test
    // the pointer as well as the status. Rows already added are dropped on failure, even after
    // end().
    const Case cases[] = {
        {"failure after some rows",
         [&](RowsetSink& rows, QString& error) {
             rows.begin(fields);
             rows.addRowTexts({&one});
             error = QStringLiteral("数据库连接中断");
             return -7;
         },
         -7, QStringLiteral("数据库连接中断")},
        {"failure after the end",
         [&](RowsetSink& rows, QString& error) {
             rows.begin(fields);
             rows.addRowTexts({&one});
             rows.end();
             error = QStringLiteral("提交失败");
             return -2;
         },
         -2, QStringLiteral("提交失败")},
        {"success without an end", [&](RowsetSink& rows, QString&) { rows.begin(fields); rows.addRowTexts({&one}); return 0; }, 0, {}},
        {"text that is no rowset", [](RowsetSink& rows, QString&) { rows.addXml("<unclosed"); return 1; }, 1, {}},
        {"exception after some rows",
         [&](RowsetSink& rows, QString&) -> int {
             rows.begin(fields);
             rows.addRowTexts({&one});
             throw Exception(QStringLiteral("磁盘已满"));
         },
         -1, QStringLiteral("磁盘已满")},
        {"foreign exception", [](RowsetSink&, QString&) -> int { throw 42; }, -1, QStringLiteral("后台调用失败")},
    };
    for (const Case& c : cases) {
        // A fresh session per case, with no text callback; rowsFn is set through the raw pointer
        // after installation and takes over the call.
        FakeSession* s = install({});
        s->rowsFn = c.answer;
        RecordsetPtr rs = std::make_shared<Recordset>(fields);
        QString error = QStringLiteral("stale");
        EXPECT_EQ(BussinessMethod("Get_Vouchers", "<Param/>", rs, error), c.status) << c.name;
        EXPECT_EQ(rs, nullptr) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }

    ClearBackOfficeSession();
    RecordsetPtr rs = std::make_shared<Recordset>(fields);
    QString error;
    EXPECT_EQ(BussinessMethod("Get_Vouchers", "<Param/>", rs, error), -1);
    EXPECT_EQ(rs, nullptr);
    EXPECT_EQ(error, QStringLiteral("未连接后台，请先登录"));
}

TEST_F(GatewayTest, TheRecordsetRoadTakesRowsAsTheBackOfficeProducesThem)
{
    FakeSession* s = install({});
    s->rowsFn = [](RowsetSink& rows, QString&) {
        rows.begin({{QStringLiteral("l_id"), FieldType::Int32}, {QStringLiteral("name"), FieldType::String, 40}});
        const QString id = QStringLiteral("7"), name = QStringLiteral("成长基金");
        // Values arrive as pointers to text and are converted by field type, so "7" becomes the
        // Int32 7. A null pointer, as in the second row, makes that field null.
        rows.addRowTexts({&id, &name});
        rows.addRowTexts({nullptr, &name});
        rows.end();
        return 2;
    };
    RecordsetPtr rs;
    QString error;
    EXPECT_EQ(BussinessMethod("Get_Vouchers", "<Param/>", rs, error), 2);
    ASSERT_NE(rs, nullptr);
    ASSERT_EQ(rs->recordCount(), 2);
    EXPECT_EQ(rs->valueAt(0, 0), Variant(std::int32_t(7)));
    EXPECT_TRUE(rs->isNullAt(1, 0));
    EXPECT_EQ(rs->valueAt(1, 1), Variant(QStringLiteral("成长基金")));
}
