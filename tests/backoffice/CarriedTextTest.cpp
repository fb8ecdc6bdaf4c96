// Text enters the back office only when the result XML can carry it back out unchanged: the
// voucher loader, the stores behind the admin tool and the mapping import refuse the rest,
// naming where it stood; what they take comes back out of a business method as it went in.
#include "BackOfficeFixture.h"
#include "FailureText.h"

#include "backoffice/mapping/MappingStore.h"
#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/users/LedgerSetStore.h"
#include "backoffice/users/UserStore.h"
#include "backoffice/vouchers/VoucherCsv.h"
#include "platform/core/recordset/Recordset.h"

#include <QFile>
#include <functional>
#include <QSqlQuery>

namespace kx::backoffice::test {
namespace {

class CarriedText : public SeededBackOfficeTest {
protected:
    void SetUp() override
    {
        SeededBackOfficeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        alice = Session::login(db(), QStringLiteral("alice"), QStringLiteral("secret-1"));
    }
    void TearDown() override
    {
        alice.reset();
        BackOfficeTest::TearDown();
    }

    int lines()
    {
        QSqlQuery q(SqlDatabase::of(db()).connection());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM voucher_lines")));
        q.next();
        return q.value(0).toInt();
    }
    // A business method's answer as a recordset; empty on failure, with the error kept.
    RecordsetPtr call(const QString& method, const QString& request)
    {
        QByteArray xml;
        error.clear();
        if (alice->call(method, request, xml, error) < 0)
            return {};
        return Recordset::fromXml(std::string_view(xml.constData(), static_cast<std::size_t>(xml.size())));
    }

    std::unique_ptr<Session> alice;
    QString error;
};

// One balanced voucher whose first line carries `field` in the given column.
QString voucherWith(int column, const QString& field)
{
    QStringList first = {"001", "1", "2024-01-05", "记账凭证", "张三", "", "1", "1002", "摘要", "D", "10", "", "", ""};
    first[column - 1] = field;
    return first.join(u',') + QStringLiteral("\n001,1,2024-01-05,记账凭证,张三,,2,3001,摘要,C,10,,,\n");
}

TEST_P(CarriedText, VoucherFileRefusesWhatXmlCannotCarryNamingLineAndField)
{
    struct Case {
        int column;
        QString field;
        const char* text;
    } cases[] = {
        {9, QStringLiteral("\"收到\u0001股息\""), "第2行：第9列（description）含有不能保存的字符U+0001"},
        {5, QStringLiteral("张\u001F三"), "第2行：第5列（preparer）含有不能保存的字符U+001F"},
        {4, QStringLiteral("记账\uFFFE凭证"), "第2行：第4列（type）含有不能保存的字符U+FFFE"},
        // At the end of a code, where trimming would otherwise have hidden it.
        {8, QStringLiteral("1002\u0007"), "第2行：第8列（account）含有不能保存的字符U+0007"},
    };
    for (const Case& c : cases) {
        const QString message = failure([&] { loadVoucherCsv(db(), writeVoucherCsv(voucherWith(c.column, c.field))); });
        EXPECT_EQ(message, QString::fromUtf8(c.text));
        EXPECT_EQ(lines(), 0) << c.text;
    }
}

TEST_P(CarriedText, WhatTheLoaderTakesComesBackOutUnchanged)
{
    // Tab, line feed and carriage return are XML's own characters; so is a character outside
    // the basic plane.
    const QString description = QStringLiteral("收到\t股息\n第二行\r第三行") + QString::fromUcs4(U"\U00020000");
    loadVoucherCsv(db(), writeVoucherCsv(voucherWith(9, u'"' + description + u'"')));
    const RecordsetPtr rows = call(QStringLiteral("Get_Vouchers"),
                                   QStringLiteral("<Param Fundid=\"001\" BeginDate=\"20240101\" endDate=\"20240131\"/>"));
    ASSERT_TRUE(rows) << error.toStdString();
    ASSERT_EQ(rows->recordCount(), 2);
    EXPECT_EQ(rows->valueAt(0, rows->requireField(u"vc_digest")).toString(), description);
}

TEST_P(CarriedText, StoresRefuseNamesXmlCannotCarry)
{
    LedgerSetStore ledgers(db());
    UserStore users(db());
    struct Case {
        std::function<void()> enter;
        const char* text;
    } cases[] = {
        {[&] { ledgers.add(QStringLiteral("003"), QStringLiteral("丙\u0001基金"), QStringLiteral("CNY"), LedgerKind::Fund); },
         "账套名称含有不能保存的字符U+0001"},
        {[&] { ledgers.addAccount(fund1, QStringLiteral("1003"), QStringLiteral("现金\uFFFF")); },
         "科目名称含有不能保存的字符U+FFFF"},
        {[&] { users.add(QStringLiteral("dave"), QStringLiteral("戴") + QChar(0xDC00), std::nullopt); },
         "用户名称含有不能保存的字符U+DC00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure(c.enter), QString::fromUtf8(c.text));
    EXPECT_FALSE(ledgers.byCode(QStringLiteral("003")));
    EXPECT_FALSE(users.byCode(QStringLiteral("dave")));
}

TEST_P(CarriedText, MappingRequestKeepsACarriageReturnAndRefusesAControl)
{
    // The window writes a carriage return in a cell as a character reference, which attribute
    // normalisation leaves alone; the back office stores the cell's text.
    const QString head = QStringLiteral("<Param fZtbh = \"%1\" >").arg(fund1);
    ASSERT_TRUE(call(QStringLiteral("Sunkmdz_Import"),
                     head + QStringLiteral("<Item kxCode=\"1002\" T1=\"A&#13;B\" T2=\"C&#10;D\" T3=\"E&#9;F\" sunCode=\"S1\" T4=\"\" T5=\"\" T6=\"\" T8=\"\"/></Param>")))
        << error.toStdString();
    const std::vector<MappingEntry> stored = MappingStore(db()).entries(fund1);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].t[0], QStringLiteral("A\rB"));
    EXPECT_EQ(stored[0].t[1], QStringLiteral("C\nD"));
    EXPECT_EQ(stored[0].t[2], QStringLiteral("E\tF"));

    // A reference to a character XML 1.0 cannot carry is refused, not stored.
    EXPECT_FALSE(call(QStringLiteral("Sunkmdz_Import"),
                      head + QStringLiteral("<Item kxCode=\"1002\" T1=\"A&#1;B\" sunCode=\"S2\"/></Param>")));
    EXPECT_TRUE(error.startsWith(QStringLiteral("请求参数不是有效的XML：第1项字符引用（&#…;）指向XML不允许的字符"))) << error.toStdString();
    EXPECT_EQ(MappingStore(db()).entries(fund1).at(0).sunCode, QStringLiteral("S1")) << error.toStdString();
}

KX_BACKOFFICE_ENGINES(CarriedText);

} // namespace
} // namespace kx::backoffice::test
