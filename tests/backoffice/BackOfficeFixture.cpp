/*
 * Creates a back office for each test on SQLite or PostgreSQL, fills it on request and removes it
 * again. SetUp first completes settings_ and then opens db_ from it; the helpers that open further
 * connections start from the same settings, so they reach the same data. Seeding and vouchers are
 * written through db_, and fund1 and fund2 stay 0 until seedSmall has run. TearDown closes db_
 * before it drops the schema.
 */
#include "BackOfficeFixture.h"
#include "tests/backoffice/PgAdminConnection.h"

#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/users/LedgerSetStore.h"
#include "backoffice/users/UserStore.h"
#include "backoffice/vouchers/VoucherCsv.h"
#include "backoffice/vouchers/VoucherWriter.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace kx::backoffice::test {
// GoogleTest puts this into the test's name and accepts only letters, digits and underscores
// there.
std::string engineName(const ::testing::TestParamInfo<Engine>& info)
{
    return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

void BackOfficeTest::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    if (GetParam() == Engine::SQLite) {
        settings_.engine = ConnectionSettings::Engine::SQLite;
        settings_.sqlitePath = dir_.filePath(QStringLiteral("backoffice.db"));
    } else {
        const QString pg = qEnvironmentVariable("KX_TEST_PG");
        if (pg.isEmpty())
            GTEST_SKIP() << "KX_TEST_PG is not set: the PostgreSQL back-office tests are skipped";
        // A random 64-bit number in hexadecimal, for example kxt_ff for 255, keeps runs on one
        // server apart. The name starts with a letter and is all lower case, so it can stand
        // unquoted in the SQL here and in TearDown.
        pgSchema_ = QStringLiteral("kxt_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        withAdminConnection(pg, [&](QSqlDatabase& admin) {
            QSqlQuery q(admin);
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE SCHEMA ") + pgSchema_)) << q.lastError().text().toStdString();
        });
        settings_.engine = ConnectionSettings::Engine::PostgreSQL;
        // Sets the schema for each connection made from these settings, so table names without a
        // schema resolve to this test's own tables.
        settings_.connectionString = pg + QStringLiteral(" options='-c search_path=%1'").arg(pgSchema_);
    }
    // A new back office, as kxbackoffice init makes it.
    db_ = Database::initialize(settings_);
}

void SeededBackOfficeTest::SetUp()
{
    BackOfficeTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns only from that function. Without this
    // check seeding would go on and use a db_ that was never opened.
    if (IsSkipped() || HasFatalFailure())
        return;
    seedSmall();
}

void BackOfficeTest::TearDown()
{
    // An open connection could still hold locks that DROP SCHEMA would wait for.
    db_.reset();
    // Empty on SQLite and after a skip, where there is no schema to drop; the SQLite file goes
    // with dir_.
    if (!pgSchema_.isEmpty())
        withAdminConnection(qEnvironmentVariable("KX_TEST_PG"), [&](QSqlDatabase& admin) {
            QSqlQuery q(admin);
            EXPECT_TRUE(q.exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(pgSchema_)));
        });
}

std::unique_ptr<Database> BackOfficeTest::openAs(const QString& user, const QString& password) const
{
    // Works on a copy, so db_'s own settings keep their login and reopen() is unaffected.
    ConnectionSettings s = settings_;
    if (GetParam() == Engine::PostgreSQL) {
        s.loginRole = user;
        s.loginPassword = password;
    }
    return Database::open(s);
}

void BackOfficeTest::seedSmall()
{
    LedgerSetStore ledgers(db());
    fund1 = ledgers.add(QStringLiteral("001"), QStringLiteral("甲基金"), QStringLiteral("CNY"), LedgerKind::Fund);
    fund2 = ledgers.add(QStringLiteral("002"), QStringLiteral("乙公司"), QStringLiteral("CNY"), LedgerKind::Management);
    // Both ledger sets get the same chart. Codes grow by two digits per level, 1002 to 100201 to
    // 10020101, and parents are added before their children.
    for (int id : {fund1, fund2}) {
        ledgers.addAccount(id, QStringLiteral("1002"), QStringLiteral("银行存款"));
        ledgers.addAccount(id, QStringLiteral("100201"), QStringLiteral("人民币户"));
        ledgers.addAccount(id, QStringLiteral("10020101"), QStringLiteral("工行活期"));
        ledgers.addAccount(id, QStringLiteral("100202"), QStringLiteral("美元户"));
        ledgers.addAccount(id, QStringLiteral("3001"), QStringLiteral("实收基金"));
        ledgers.addAccount(id, QStringLiteral("6605"), QStringLiteral("其他费用"));
    }
    UserStore users(db());
    users.add(QStringLiteral("alice"), QStringLiteral("爱丽丝"), QStringLiteral("secret-1"));
    users.add(QStringLiteral("bob"), QStringLiteral("鲍勃"), QStringLiteral("secret-2"));
    users.add(QStringLiteral("carol"), QStringLiteral("卡罗尔"), std::nullopt);
    users.grant(QStringLiteral("alice"), fund1);
    users.grant(QStringLiteral("alice"), fund2);
    users.grant(QStringLiteral("bob"), fund1);
    if (GetParam() == Engine::PostgreSQL) {
        // The test server asks these roles for their passwords (it trusts all others).
        QSqlQuery q(SqlDatabase::of(db()).connection());
        // Must follow the users.add calls, since a GRANT to a role that does not exist fails.
        ASSERT_TRUE(q.exec(QStringLiteral("GRANT kx_password_login TO alice, bob, carol"))) << q.lastError().text().toStdString();
    }
}

void BackOfficeTest::addVoucher(int ledgerSet, int number, const QDate& date, const std::vector<Line>& lines)
{
    std::vector<VoucherLine> full;
    for (const Line& l : lines) {
        VoucherLine vl;
        // Taken from the lines already added, so the first gets 0 + 1 = 1.
        vl.lineNo = static_cast<int>(full.size()) + 1;
        vl.accountCode = QString::fromUtf8(l.account);
        vl.dc = l.dc;
        // In base currency both amounts are equal: 1000 cents are stored as 1000 in each.
        vl.amount = vl.foreignAmount = l.cents;
        vl.currency = QStringLiteral("CNY");
        full.push_back(vl);
    }
    // The vector of VoucherLine selects the other overload, so this does not call itself.
    addVoucher(ledgerSet, number, date, std::move(full));
}

void BackOfficeTest::addVoucher(int ledgerSet, int number, const QDate& date, std::vector<VoucherLine> lines)
{
    VoucherWriter w(db());
    Voucher v;
    v.ledgerSetId = ledgerSet;
    v.number = number;
    v.date = date;
    v.type = QStringLiteral("记账凭证");
    v.preparer = QStringLiteral("张三");
    v.lines = std::move(lines);
    w.add(v);
    // Committed per voucher, so that connections from reopen() or openAs() can see it.
    w.commit();
}

// The file name is fixed, so a second call in the same test replaces the first file.
QString BackOfficeTest::writeVoucherCsv(const QString& body)
{
    const QString path = dir_.filePath(QStringLiteral("vouchers.csv"));
    QFile f(path);
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write((voucherCsvHeader() + u'\n' + body).toUtf8());
    return path;
}

} // namespace kx::backoffice::test
