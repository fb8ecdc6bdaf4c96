// Opening, schema, stores and loaders of the back office, on both engines where it matters.
#include "BackOfficeFixture.h"
#include "FailureText.h"

#include "backoffice/demo/DemoData.h"
#include "backoffice/mapping/MappingStore.h"
#include "backoffice/sql/Schema.h"
#include "backoffice/sql/Sql.h"
#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/users/LedgerSetStore.h"
#include "backoffice/users/UserStore.h"
#include "backoffice/vouchers/VoucherCsv.h"
#include "backoffice/vouchers/VoucherWriter.h"
#include "platform/core/base/Exception.h"
#include "tests/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QVariant>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace kx::backoffice::test {
namespace {

// Returns the first column of the first row, or an invalid QVariant when the statement gives no
// row. A statement that fails is recorded as a test failure but does not stop the test; the caller
// then gets the invalid value, whose toInt() is 0. It also serves to run a plain INSERT, whose
// result is ignored.
QVariant scalar(Database& db, const QString& sql)
{
    QSqlQuery q(SqlDatabase::of(db).connection());
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    return q.next() ? q.value(0) : QVariant();
}

// Adds nothing to the fixture, so the tests create the ledger sets, accounts and users they need.
// The name is needed as a suite of its own that can be instantiated for the engines below.
class EngineTest : public BackOfficeTest {};

TEST_P(EngineTest, FreshBackOfficeHasTheLatestSchemaAndReopens)
{
    EXPECT_EQ(schemaVersion(SqlDatabase::of(db()).connection()), latestSchemaVersion());
    LedgerSetStore(db()).add(QStringLiteral("001"), QStringLiteral("甲"), QStringLiteral("CNY"), LedgerKind::Fund);
    // The first connection is dropped before the second is opened, so what is read afterwards
    // comes from the stored database and not from anything the old object held.
    db_.reset();
    db_ = reopen();
    EXPECT_EQ(LedgerSetStore(db()).all().size(), 1u) << "reopening keeps the data";
    // The table holds one row per schema version applied. A count equal to the latest version
    // shows that reopening did not apply and record the steps again.
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM schema_version")).toInt(), latestSchemaVersion());
    EXPECT_EQ(db().isEmbedded(), GetParam() == Engine::SQLite);
}

TEST_P(EngineTest, DatabaseOfANewerProgramIsRefused)
{
    // 99 must stay above latestSchemaVersion() for this test to mean anything. The row stands for
    // a schema step this program does not know.
    scalar(db(), QStringLiteral("INSERT INTO schema_version (version, applied_at) VALUES (99, 'later')"));
    db_.reset();
    // The refusal has to come from opening itself, before a store could work on tables whose shape
    // it does not know.
    EXPECT_TRUE(failure([&] { reopen(); }).contains(QStringLiteral("(99)"))) << "names the version";
}

TEST_P(EngineTest, TwoDatabasesOnOneBackOfficeHaveTheirOwnConnections)
{
    std::unique_ptr<Database> second = reopen();
    LedgerSetStore(db()).add(QStringLiteral("001"), QStringLiteral("甲"), QStringLiteral("CNY"), LedgerKind::Fund);
    // The second connection was opened before the ledger set was added, so it sees the row only if
    // add() has committed by the time it returns.
    EXPECT_EQ(LedgerSetStore(*second).all().size(), 1u);
    // Qt keeps its connections in a registry under their names, and adding one under a name in use
    // replaces the older one. Two Database objects must therefore never share a name.
    EXPECT_NE(SqlDatabase::of(db()).connection().connectionName(), SqlDatabase::of(*second).connection().connectionName());
}

// Every connection waits for another's lock at most the lock timeout of its settings, and on
// PostgreSQL no statement runs longer than the statement timeout; both are told in words.
TEST_P(EngineTest, ConnectionsWaitAndRunNoLongerThanTheSettingsSay)
{
    ConnectionSettings s = settings();
    // The two limits differ on purpose, 7 s and 1 s, so that a mix-up of the two settings would
    // show.
    s.lockTimeoutSeconds = 7;
    s.statementTimeoutSeconds = 1;
    std::unique_ptr<Database> limited = Database::open(s);
    if (GetParam() == Engine::SQLite) {
        // SQLite takes the limit in milliseconds, so 7 s must arrive as 7000. The test ends here
        // for this engine, as the statement timeout is checked on PostgreSQL alone.
        EXPECT_EQ(scalar(*limited, QStringLiteral("PRAGMA busy_timeout")).toInt(), 7000);
        return;
    }
    EXPECT_EQ(scalar(*limited, QStringLiteral("SHOW lock_timeout")).toString(), QStringLiteral("7s"));
    // The statement would sleep for 5 s but may run for 1 s, so the server cancels it. The text
    // must name the time limit and not fall back to the general message for a failed statement.
    const QString message = failure([&] { sql::execDirect(SqlDatabase::of(*limited).connection(), QStringLiteral("SELECT pg_sleep(5)")); });
    EXPECT_EQ(message, QStringLiteral("后台数据库处理时间超过了设置的上限，已停止：请缩短期间后再试，或请管理员调整设置"));
    // The administrator's schema changes are not cut short.
    std::unique_ptr<Database> administering = Database::initialize(s);
    // Initialized from the same settings with their 1 s limit, yet the session shows 0, which is
    // PostgreSQL's way of saying no limit. A long schema change would otherwise be cancelled
    // halfway.
    EXPECT_EQ(scalar(*administering, QStringLiteral("SHOW statement_timeout")).toString(), QStringLiteral("0"));
}

TEST_P(EngineTest, AmountsAreStoredAsIntegerUnits)
{
    const int id = LedgerSetStore(db()).add(QStringLiteral("001"), QStringLiteral("甲"), QStringLiteral("CNY"), LedgerKind::Fund);
    LedgerSetStore(db()).addAccount(id, QStringLiteral("1002"), QStringLiteral("银行"));
    VoucherWriter w(db());
    Voucher v;
    v.ledgerSetId = id;
    v.number = 1;
    v.date = QDate(2024, 3, 1);
    VoucherLine l;
    l.lineNo = 1;
    l.accountCode = QStringLiteral("1002");
    l.currency = QStringLiteral("USD");
    // The number is 2^53 + 1. Passing through a double anywhere between the voucher and the column
    // would turn it into 9007199254740992, and the comparison below would fail.
    l.amount = 9007199254740993; // beyond what a double holds exactly
    l.foreignAmount = 1;
    // Rates are held in millionths, so this is 7.123456.
    l.rate = 7123456;
    // The credit line copies the debit's amounts so that the voucher balances; otherwise add()
    // would refuse it. The debit line leaves dc at its default.
    VoucherLine c = l;
    c.lineNo = 2;
    c.dc = 'C';
    v.lines = {l, c};
    w.add(v);
    w.commit();
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT amount FROM voucher_lines WHERE line_no = 1")).toLongLong(), 9007199254740993);
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT rate FROM voucher_lines WHERE line_no = 1")).toLongLong(), 7123456);
    // Dates are stored as the integer year * 10000 + month * 100 + day: 2024 * 10000 + 3 * 100 + 1
    // = 20240301. They sort and compare as numbers in date order.
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT v_date FROM vouchers")).toInt(), 20240301);
}

TEST_P(EngineTest, VoucherWriterRefusesBadVouchersAndKeepsNothingUncommitted)
{
    const int id = LedgerSetStore(db()).add(QStringLiteral("001"), QStringLiteral("甲"), QStringLiteral("CNY"), LedgerKind::Fund);
    LedgerSetStore(db()).addAccount(id, QStringLiteral("1002"), QStringLiteral("银行"));
    LedgerSetStore(db()).addAccount(id, QStringLiteral("3001"), QStringLiteral("实收"));
    // Builds a voucher of two lines, a debit on 1002 and a credit on the given account. Unequal
    // amounts give an unbalanced voucher, and an account that was not added above gives an unknown
    // one, so a caller can break one rule at a time.
    auto voucher = [&](int number, std::int64_t debit, std::int64_t credit, const char* account = "3001") {
        Voucher v;
        v.ledgerSetId = id;
        v.number = number;
        v.date = QDate(2024, 1, 2);
        VoucherLine d;
        d.lineNo = 1;
        d.accountCode = QStringLiteral("1002");
        d.currency = QStringLiteral("CNY");
        d.amount = d.foreignAmount = debit;
        VoucherLine c = d;
        c.lineNo = 2;
        c.dc = 'C';
        c.accountCode = QString::fromUtf8(account);
        c.amount = c.foreignAmount = credit;
        v.lines = {d, c};
        return v;
    };
    {
        // The writer lives in a block of its own because its destruction without commit() is part
        // of the test: voucher 1, accepted below, must vanish with it.
        VoucherWriter w(db());
        EXPECT_TRUE(failure([&] { w.add(voucher(1, 100, 99)); }).contains(QStringLiteral("借贷不平衡")));
        // Both sides are 100, so the balance holds and the account is the one thing left to
        // refuse.
        EXPECT_TRUE(failure([&] { w.add(voucher(1, 100, 100, "9999")); }).contains(QStringLiteral("科目[9999]不存在")));
        Voucher noLines = voucher(1, 1, 1);
        // With no lines both sides sum to zero and would count as balanced, so the empty voucher
        // needs a check of its own.
        noLines.lines.clear();
        EXPECT_TRUE(failure([&] { w.add(noLines); }).contains(QStringLiteral("没有分录")));
        Voucher unknown = voucher(1, 1, 1);
        unknown.ledgerSetId = 42;
        EXPECT_EQ(failure([&] { w.add(unknown); }), QStringLiteral("账套[42]不存在"));
        // Number 1 was used in the refused vouchers above and is still free: a refusal must
        // neither reserve the number nor make the writer unusable.
        w.add(voucher(1, 100, 100));
        // The first voucher 1 is not committed yet, so the writer must also compare with what it
        // has itself added, not just with what was stored before it began.
        EXPECT_EQ(failure([&] { w.add(voucher(1, 5, 5)); }), QStringLiteral("凭证[1]已存在"));
        // Leaves without commit.
    }
    // Read on the same connection the writer used, so this also shows that its transaction has
    // ended and not merely that others cannot see the rows.
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM vouchers")).toInt(), 0);
    {
        VoucherWriter w(db());
        w.add(voucher(1, 100, 100));
        w.commit();
    }
    VoucherWriter again(db());
    EXPECT_EQ(failure([&] { again.add(voucher(1, 5, 5)); }), QStringLiteral("凭证[1]已存在")) << "numbers stored earlier count";
    // The highest stored number is 1, so the next is 2. The voucher refused just above does not
    // move it.
    EXPECT_EQ(again.nextNumber(id), 2);
}

TEST_P(EngineTest, StoresRefuseDuplicatesAndTooLongTexts)
{
    LedgerSetStore ledgers(db());
    ledgers.add(QStringLiteral("001"), QStringLiteral("甲"), QStringLiteral("CNY"), LedgerKind::Fund);
    // Code and name must each be unique on their own: this call repeats the code under a new name,
    // and the next repeats the name under a new code.
    EXPECT_THROW(ledgers.add(QStringLiteral("001"), QStringLiteral("乙"), QStringLiteral("CNY"), LedgerKind::Fund), Exception);
    EXPECT_THROW(ledgers.add(QStringLiteral("002"), QStringLiteral("甲"), QStringLiteral("CNY"), LedgerKind::Fund), Exception);
    // Code and name are both new here, so the 21 characters of the code are what is refused. In
    // the call after it the four characters of the currency are.
    EXPECT_THROW(ledgers.add(QString(21, u'1'), QStringLiteral("丙"), QStringLiteral("CNY"), LedgerKind::Fund), Exception);
    EXPECT_THROW(ledgers.add(QStringLiteral("003"), QStringLiteral("丙"), QStringLiteral("RMB1"), LedgerKind::Fund), Exception);
    UserStore users(db());
    // std::nullopt means a user without a password and is accepted. An empty QString, tried below,
    // means a password was given and is empty, which is refused. Callers must keep the two apart.
    users.add(QStringLiteral("u"), QStringLiteral("用户"), std::nullopt);
    EXPECT_THROW(users.add(QStringLiteral("u"), QStringLiteral("again"), std::nullopt), Exception);
    EXPECT_THROW(users.add(QStringLiteral("v"), QStringLiteral("v"), QString()), Exception) << "an empty password";
    EXPECT_THROW(users.grant(QStringLiteral("nobody"), 1), Exception);
    // One ledger set remains after four refused calls, so none of them left a row behind.
    EXPECT_EQ(ledgers.all().size(), 1u);
}

TEST_P(EngineTest, DuplicatesAreNamedInTheBackOfficesWords)
{
    LedgerSetStore ledgers(db());
    const int id = ledgers.add(QStringLiteral("001"), QStringLiteral("甲"), QStringLiteral("CNY"), LedgerKind::Fund);
    EXPECT_EQ(failure([&] { ledgers.add(QStringLiteral("001"), QStringLiteral("乙"), QStringLiteral("CNY"), LedgerKind::Fund); }),
              QStringLiteral("账套[001]已存在"));
    EXPECT_EQ(failure([&] { ledgers.add(QStringLiteral("002"), QStringLiteral("甲"), QStringLiteral("CNY"), LedgerKind::Fund); }),
              QStringLiteral("账套名称[甲]已被使用"));
    ledgers.addAccount(id, QStringLiteral("1002"), QStringLiteral("银行存款"));
    // Refused by the database itself: the store names what was there.
    EXPECT_EQ(failure([&] { ledgers.addAccount(id, QStringLiteral("1002"), QStringLiteral("又一个")); }),
              QStringLiteral("账套[001]已有科目[1002]"));
    // Any statement the database refuses for a key in use: no driver text.
    QSqlQuery raw = sql::prepare(SqlDatabase::of(db()).connection(),
                                 QStringLiteral("INSERT INTO accounts (l_id, code, name) VALUES (?, '1002', 'x')"));
    raw.addBindValue(id);
    // The refusal has an exception type of its own, which lets calling code tell a key in use from
    // other database errors without reading a message.
    EXPECT_THROW(sql::exec(raw), sql::DuplicateKey);
    // A second query repeats the insert because EXPECT_THROW checks the type but does not hand
    // over the message.
    QSqlQuery again = sql::prepare(SqlDatabase::of(db()).connection(),
                                   QStringLiteral("INSERT INTO accounts (l_id, code, name) VALUES (?, '1002', 'x')"));
    again.addBindValue(id);
    const QString text = failure([&] { sql::exec(again); });
    EXPECT_EQ(text, QStringLiteral("后台数据库拒绝了重复的数据"));
    // Other refusals say what failed, without the driver's words.
    const QString other = failure([&] { sql::execDirect(SqlDatabase::of(db()).connection(), QStringLiteral("SELECT * FROM no_such_table")); });
    EXPECT_EQ(other, QStringLiteral("后台数据库错误：语句执行失败"));
}

TEST_P(EngineTest, PasswordsAreStoredAsHashesOnly)
{
    UserStore(db()).add(QStringLiteral("u"), QStringLiteral("用户"), QStringLiteral("correct horse"));
    // The engines keep passwords in different places, so the checks part here: on PostgreSQL the
    // user is a database role, on SQLite a row in users with a hash.
    if (GetParam() == Engine::PostgreSQL) {
        // The server keeps the password, as the SCRAM verifier computed by the tool; the back
        // office's tables hold none.
        EXPECT_EQ(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM information_schema.columns"
                                              " WHERE table_schema = current_schema() AND column_name LIKE '%password%'"))
                      .toInt(),
                  0);
        // pg_authid can be read by superusers only, so the connection this test runs on needs that
        // right.
        const QString verifier = scalar(db(), QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = 'u'")).toString();
        EXPECT_TRUE(verifier.startsWith(QStringLiteral("SCRAM-SHA-256$"))) << verifier.toStdString();
        EXPECT_FALSE(verifier.contains(QStringLiteral("correct horse")));
        return;
    }
    const QString stored = scalar(db(), QStringLiteral("SELECT password_hash FROM users")).toString();
    // The encoded Argon2 form begins with its algorithm name and carries its parameters and salt,
    // so the prefix is enough to tell a hash from plain text.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("correct horse")));
}

// ---- CSV loading ----

class CsvTest : public SeededBackOfficeTest {
protected:
    // Counts the lines of all vouchers, so 0 after a refused load means that no voucher of the
    // file was kept.
    int lines() { return scalar(db(), QStringLiteral("SELECT COUNT(*) FROM voucher_lines")).toInt(); }
};

TEST_P(CsvTest, LoadsVouchersWithForeignCurrencyAndQuotedTexts)
{
    // The body leaves out the header line. The rows mix what the loader must accept: dates with
    // and without dashes, quoted fields holding a comma or doubled quotes, and negative amounts.
    const QString path = writeVoucherCsv(QStringLiteral(
        "001,1,2024-01-05,记账凭证,张三,李四,1,100202,\"收到美元, 股息\",D,712.35,USD,100.00,7.1234\n"
        "001,1,2024-01-05,记账凭证,张三,李四,2,3001,\"他说\"\"好\"\"\",C,712.35,,,\n"
        "乙公司,7,20240106,记账凭证,王五,,1,1002, 两端去空格 ,D,-1.5,CNY,,\n"
        "乙公司,7,20240106,记账凭证,王五,,2,6605,\" 两端空格 \",C,-1.50,,,\n"));
    const CsvLoadSummary s = loadVoucherCsv(db(), path);
    // Four rows make two vouchers, as rows that agree in ledger set and voucher number belong
    // together.
    EXPECT_EQ(s.vouchers, 2);
    EXPECT_EQ(s.lines, 4);
    // Amounts are stored in hundredths, 100.00 as 10000, and rates in millionths, 7.1234 as
    // 7123400.
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT foreign_amount FROM voucher_lines WHERE account_code = '100202'")).toLongLong(), 10000);
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT rate FROM voucher_lines WHERE account_code = '100202'")).toLongLong(), 7123400);
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT description FROM voucher_lines WHERE account_code = '3001'")).toString(),
              QStringLiteral("他说\"好\""));
    // This row gives neither currency nor rate, and the rate becomes 1, stored as 1000000.
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT rate FROM voucher_lines WHERE account_code = '6605'")).toLongLong(), 1000000);
    // Written as -1.50 here and as -1.5 on the debit side. Both must become -150, or the voucher
    // would not balance.
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT amount FROM voucher_lines WHERE account_code = '6605'")).toLongLong(), -150);
    // A description keeps its blanks, quoted or not.
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT description FROM voucher_lines WHERE account_code = '6605'")).toString(),
              QStringLiteral(" 两端空格 "));
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT description FROM voucher_lines WHERE account_code = '1002'")).toString(),
              QStringLiteral(" 两端去空格 "));
}

// Python's csv module, as a spreadsheet program does, quotes only fields with commas, quotes or
// line breaks: the texts keep their blanks however they were written; codes, numbers, dates
// and the D/C mark are read without theirs.
TEST_P(CsvTest, TextsKeepTheirBlanksAsPythonsCsvModuleWritesThem)
{
    const QString path = dir_.filePath(QStringLiteral("from-python.csv"));
    // With -c, Python's argv[0] is "-c", so the path is argv[1] and the header argv[2]. The file
    // is opened with newline='' because the csv writer sets the line ends itself, as CR LF by
    // default. The doubled backslash in the last row reaches Python as \n and puts a real line
    // break inside a field.
    const QString script = QStringLiteral(
        "import csv, sys\n"
        "head = sys.argv[2].split(',')\n"
        "voucher = [' 记账凭证 ', '张三 ', ' 李四']\n"
        "rows = [head,\n"
        "  [' 001 ', ' 3 ', ' 2024-01-05 '] + voucher + [' 1 ', ' 1002 ', ' 前后空格 ', ' d ', ' 10.00 ', ' ', ' ', ' '],\n"
        "  ['001', '3', '20240105'] + voucher + ['2', '3001', '  ', 'C', '10', '', '', ''],\n"
        "  ['甲基金', '3', '2024-01-05'] + voucher + ['3', '100202', '逗号, 和\"引号\" ', 'D', '1.50', ' usd ', ' 0.21 ', ' 7.1234 '],\n"
        "  ['001', '3', '2024-01-05'] + voucher + ['4', '6605', '换行\\n第二行 ', 'C', '1.5', 'CNY', '', '']]\n"
        "with open(sys.argv[1], 'w', newline='', encoding='utf-8') as f:\n"
        "    csv.writer(f).writerows(rows)\n");
    QProcess python;
    // The arguments go to the program as a list, without a shell, so quotes and line breaks in the
    // script need no further escaping.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path, voucherCsvHeader()});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    // Checks the premise of the test. Had Python quoted these fields, the load below would pass
    // without showing how unquoted blanks are treated.
    ASSERT_TRUE(text.contains(QStringLiteral(", 记账凭证 ,张三 , 李四,")) && text.contains(QStringLiteral(", 前后空格 ,")))
        << "the blanks are written without quotes: " << text.toStdString();

    const CsvLoadSummary s = loadVoucherCsv(db(), path);
    // One voucher, although the ledger set is written as " 001 ", "001" and by its name, and the
    // date in two forms: rows are matched by what the values mean, not by their text. It balances
    // too, with 10.00 + 1.50 on the debit side and 10 + 1.5 on the credit side.
    EXPECT_EQ(s.vouchers, 1);
    EXPECT_EQ(s.lines, 4);
    // Each row's values joined by "|", the rows by "/".
    const auto rows = [&](const QString& select, int columns) {
        QSqlQuery q = sql::prepare(SqlDatabase::of(db()).connection(), select);
        sql::exec(q);
        QStringList out;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < columns; ++i)
                row << q.value(i).toString();
            out << row.join(u'|');
        }
        return out.join(u'/').toStdString();
    };
    EXPECT_EQ(rows(QStringLiteral("SELECT v_number, v_date, v_type, preparer, reviewer FROM vouchers"), 5),
              QStringLiteral("3|20240105| 记账凭证 |张三 | 李四").toStdString());
    EXPECT_EQ(rows(QStringLiteral("SELECT line_no, account_code, description, dc, amount, currency, foreign_amount, rate"
                                  " FROM voucher_lines ORDER BY line_no"),
                   8),
              QStringLiteral("1|1002| 前后空格 |D|1000|CNY|1000|1000000/"
                             "2|3001|  |C|1000|CNY|1000|1000000/"
                             "3|100202|逗号, 和\"引号\" |D|150|USD|21|7123400/"
                             "4|6605|换行\n第二行 |C|150|CNY|150|1000000")
                  .toStdString());
}

TEST_P(CsvTest, ABadLineIsNamedAndNothingIsLoaded)
{
    const QString good = QStringLiteral("001,1,2024-01-05,记,张三,,1,1002,,D,10,,,\n001,1,2024-01-05,记,张三,,2,3001,,C,10,,,\n");
    struct Case {
        QString body;
        const char* text;
    } cases[] = {
        {good + QStringLiteral("001,2,2024-13-01,记,张三,,1,1002,,D,1,,,\n"), "第4行：日期[2024-13-01]无效"},
        {good + QStringLiteral("001,2,2024-01-01,记,张三,,1,9999,,D,1,,,\n"), "第4行：账套[001]没有科目[9999]"},
        {good + QStringLiteral("003,2,2024-01-01,记,张三,,1,1002,,D,1,,,\n"), "第4行：账套[003]不存在"},
        {good + QStringLiteral("001,2,2024-01-01,记,张三,,1,1002,,X,1,,,\n"), "第4行：借贷方向[X]应为D或C"},
        {good + QStringLiteral("001,2,2024-01-01,记,张三,,1,1002,,D,1.001,,,\n"), "第4行：金额[1.001]无效"},
        {good + QStringLiteral("001,2,2024-01-01,记,张三,,1,1002,,D,1,USD,,\n"), "第4行：外币金额[]无效"},
        {good + QStringLiteral("001,2,2024-01-01,记,张三,,1,1002,,D,99999999999999999.99,,,\n"),
         "第4行：金额[99999999999999999.99]太大"},
        {good + QStringLiteral("001,2,2024-01-01,记,张三,,1,1002,,D,1,USD,-99999999999999999,1\n"),
         "第4行：外币金额[-99999999999999999]太大"},
        {good + QStringLiteral("001,2,2024-01-01,记,张三,,1,1002,,D,1\n"), "第4行：应有14列"},
        {good + QStringLiteral("001,2,2024-01-01,记,张三,,1,1002,,D,1,,,\n001,2,2024-01-01,记,张三,,2,3001,,C,2,,,\n"),
         "第4行：凭证[2]借贷不平衡"},
        {good + QStringLiteral("001,2,2024-01-01,记,张三,,1,1002,,D,1,,,\n001,2,2024-01-02,记,张三,,2,3001,,C,1,,,\n"),
         "第5行：凭证[2]的日期、类型、制单人或审核人与第4行不同"},
        {good + QStringLiteral("001,2,2024-01-01,记,张三,,1,1002,,D,1,,,\n001,2,2024-01-01,记,张三,,1,3001,,C,1,,,\n"),
         "第5行：凭证[2]的行号[1]与第4行重复"},
    };
    for (const Case& c : cases) {
        const QString message = failure([&] { loadVoucherCsv(db(), writeVoucherCsv(c.body)); });
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.text))) << message.toStdString();
        // Checked after each case, since rows left by one would also spoil the next, which loads
        // voucher 1 again.
        EXPECT_EQ(lines(), 0) << c.text;
    }
    EXPECT_TRUE(failure([&] {
                    // Writes the file directly because the header itself is what is wrong here. It
                    // is closed before loading so that the buffered text is on disk when the
                    // loader reads it.
                    QFile f(dir_.filePath(QStringLiteral("bad-header.csv")));
                    f.open(QIODevice::WriteOnly);
                    f.write("ledger,number\n");
                    f.close();
                    loadVoucherCsv(db(), f.fileName());
                }).startsWith(QStringLiteral("第1行：表头应为")));
}

// ---- demo data ----

TEST_P(EngineTest, DemoVouchersAreBalancedAndTheMappingLeavesSomeAccountsToParents)
{
    DemoOptions options;
    // An odd number, so the lines cannot all come from vouchers with an even number of lines. The
    // demo must still reach exactly this count with balanced vouchers.
    options.lines = 3001;
    options.desktopUser = QStringLiteral("desk");
    const DemoSummary s = seedDemo(db(), options);
    EXPECT_EQ(s.ledgerSets, 5);
    EXPECT_EQ(s.lines, 3001);
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM voucher_lines")).toInt(), 3001);
    // The inner query sums debits and credits per voucher and keeps the vouchers where they
    // differ; the outer one counts those. It starts from the lines, so a voucher without lines
    // would not appear in it.
    EXPECT_EQ(scalar(db(), QStringLiteral(
                               "SELECT COUNT(*) FROM (SELECT v_id FROM voucher_lines GROUP BY v_id"
                               " HAVING SUM(CASE WHEN dc = 'D' THEN amount ELSE 0 END) <> SUM(CASE WHEN dc = 'C' THEN amount ELSE 0 END)) x"))
                  .toInt(),
              0)
        << "every voucher balances";
    EXPECT_GT(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM voucher_lines WHERE currency = 'USD'")).toInt(), 0);
    EXPECT_GT(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM voucher_lines WHERE currency = 'HKD'")).toInt(), 0);
    // Dates are integers of the form yyyymmdd, so integer division by 10000 leaves the year:
    // 20240301 / 10000 = 2024. Minimum and maximum together hold all vouchers within 2024.
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT MIN(v_date) / 10000 FROM vouchers")).toInt(), 2024);
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT MAX(v_date) / 10000 FROM vouchers")).toInt(), 2024);
    // Division by 100 leaves year and month, 20240301 giving 202403. As the year is fixed by the
    // two checks above, 12 distinct values mean that each month has vouchers.
    EXPECT_GE(scalar(db(), QStringLiteral("SELECT COUNT(DISTINCT v_date / 100) FROM vouchers")).toInt(), 12) << "a whole year";
    // Most accounts mapped, some not.
    const int accounts = scalar(db(), QStringLiteral("SELECT COUNT(*) FROM accounts")).toInt();
    const int mapped = scalar(db(), QStringLiteral("SELECT COUNT(*) FROM mapping")).toInt();
    // More than half but not all accounts have a mapping row: of 100 accounts, 51 to 99 would
    // pass. Some must stay unmapped, or the demo would not show an account that relies on its
    // parent's mapping.
    EXPECT_GT(mapped, accounts / 2);
    EXPECT_LT(mapped, accounts);
    // The desktop user works on every demo ledger set without a password.
    UserStore users(db());
    // As many ledger sets as the summary above reports, so the desktop user is left out of none.
    EXPECT_EQ(users.ledgerSetsOf(QStringLiteral("desk")).size(), 5u);
    EXPECT_FALSE(users.byCode(QStringLiteral("desk"))->hasPassword);
    for (const User& u : users.all())
        EXPECT_FALSE(u.hasPassword) << "no built-in password: " << u.code.toStdString();
    // The same options are used again, and the data of the first run is what makes the second one
    // fail.
    EXPECT_TRUE(failure([&] { seedDemo(db(), options); }).startsWith(QStringLiteral("后台已有账套数据"))) << "only into an empty back office";
}

// TEST_P bodies run only for a suite that is instantiated, so a new parameterised fixture in this
// file needs a line like these. The plain TEST cases below take no engine parameter.
KX_BACKOFFICE_ENGINES(EngineTest);
KX_BACKOFFICE_ENGINES(CsvTest);

// ---- embedded specifics ----

TEST(EmbeddedBackOffice, DefaultFileIsCreatedWithItsFolderInWalModeWithForeignKeys)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The variable belongs to the whole process, so its old value is kept and put back at the end.
    // It must be set before the default path is asked for, as that path is derived from it.
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    const QString expected = dir.path() + QStringLiteral("/kx/backoffice.db");
    EXPECT_EQ(ConnectionSettings::defaultSqlitePath(), expected);
    {
        // Settings with no path lead to the default file. Neither it nor the kx folder exists yet,
        // so opening has to create both. The block closes the database before the temporary folder
        // is removed.
        auto db = Database::open(ConnectionSettings {});
        EXPECT_TRUE(QFile::exists(expected));
        EXPECT_EQ(scalar(*db, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        EXPECT_EQ(scalar(*db, QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
        // SQLite enforces foreign keys per connection and only when told to. The new database has
        // no ledger set, so an account for ledger set 5 must be refused.
        QSqlQuery orphan(SqlDatabase::of(*db).connection());
        EXPECT_FALSE(orphan.exec(QStringLiteral("INSERT INTO accounts (l_id, code, name) VALUES (5, '1', 'x')")))
            << "foreign keys are enforced";
    }
    qputenv("XDG_DATA_HOME", old);
}

// One desktop user's private file, whatever the umask: folder 0700, file, -wal and -shm 0600.
TEST(EmbeddedBackOffice, FileAndFolderArePrivate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Under this mask a plain creation would give 0755 for a folder and 0644 for a file, so the
    // stricter modes below can only come from the program's own doing. The mask holds for the
    // whole process and is restored at the end.
    const mode_t oldMask = ::umask(022);
    const QString folder = dir.filePath(QStringLiteral("kx"));
    const QString path = folder + QStringLiteral("/backoffice.db");
    ConnectionSettings s;
    s.sqlitePath = path;
    {
        // The block keeps the connection open while the modes are read, because SQLite normally
        // deletes the -wal and -shm files when the last connection closes.
        auto db = Database::initialize(s);
        scalar(*db, QStringLiteral("SELECT COUNT(*) FROM ledger_sets")); // the WAL files exist now
        // Gives the permission bits without the file type, or -1 if the path cannot be examined.
        // As -1 equals no mode, a missing file fails the check instead of slipping through.
        const auto mode = [](const QString& p) {
            struct stat st {};
            return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
        };
        EXPECT_EQ(mode(folder), 0700);
        for (const QString& p : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
            EXPECT_EQ(mode(p), 0600) << p.toStdString();
    }
    ::umask(oldMask);
}

TEST(EmbeddedBackOffice, UnopenablePathGivesAClearText)
{
    QTemporaryDir dir;
    // A regular file stands where a folder would be needed. Creating a folder beneath it fails
    // even for root, which a folder without write permission would not guarantee.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ConnectionSettings s;
    s.sqlitePath = dir.filePath(QStringLiteral("file/sub/backoffice.db"));
    EXPECT_TRUE(failure([&] { Database::initialize(s); }).startsWith(QStringLiteral("无法创建后台数据库目录")));
}

// The settings of an INI file host.ini in dir that holds body.
ConnectionSettings settingsOfIni(const QTemporaryDir& dir, const char* body)
{
    const QString path = dir.filePath(QStringLiteral("host.ini"));
    QFile f(path);
    // Truncate lets a test call this repeatedly with the same folder: nothing of a longer earlier
    // body stays behind. The file is closed before it is read so that the buffer is written out.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(body);
    f.close();
    return ConnectionSettings::fromIni(path);
}

TEST(ConnectionSettingsTest, ReadsTheBackofficeSectionOfTheIniFile)
{
    QTemporaryDir dir;
    auto ini = [&](const char* body) { return settingsOfIni(dir, body); };
    // A Connection key selects PostgreSQL. Its value contains further equals signs, so the line
    // must be split at the first one only.
    ConnectionSettings s = ini("[Backoffice]\nConnection=host=db.example port=5432 dbname=kx user=clerk\n");
    EXPECT_EQ(s.engine, ConnectionSettings::Engine::PostgreSQL);
    EXPECT_EQ(s.connectionString, QStringLiteral("host=db.example port=5432 dbname=kx user=clerk"));
    s = ini("[Backoffice]\nConnection=host=a,b dbname=kx\n");
    EXPECT_EQ(s.connectionString, QStringLiteral("host=a,b dbname=kx"));
    s = ini("[Backoffice]\nDatabase=/srv/kx/books.db\n");
    EXPECT_EQ(s.engine, ConnectionSettings::Engine::SQLite);
    EXPECT_EQ(s.sqlitePath, QStringLiteral("/srv/kx/books.db"));
    // Without a Backoffice section the result is SQLite with an empty path, and an empty path
    // later means the default file.
    s = ini("[CwExport]\nPath_Sun=x.xlsx\n");
    EXPECT_EQ(s.engine, ConnectionSettings::Engine::SQLite);
    EXPECT_TRUE(s.sqlitePath.isEmpty());

    // Reading the settings succeeds and the check comes in Database::open, so it also covers
    // settings that were not read from an INI file.
    s = ini("[Backoffice]\nConnection=host=db dbname=kx password=hunter2\n");
    EXPECT_TRUE(failure([&] { Database::open(s); }).contains(QStringLiteral("不允许写密码"))) << "refused before connecting";
}

TEST(ConnectionSettingsTest, TimeoutsComeFromTheBackofficeSection)
{
    QTemporaryDir dir;
    auto ini = [&](const char* body) { return settingsOfIni(dir, body); };
    ConnectionSettings s = ini("[Backoffice]\nConnection=host=db\n");
    // The defaults in seconds, which apply when the section is there but the keys are not.
    EXPECT_EQ(s.lockTimeoutSeconds, 30);
    EXPECT_EQ(s.statementTimeoutSeconds, 600);
    // Covers keys in other letter cases and blanks around the equals sign. The two limits have
    // separate ranges: 3600 is accepted for this one, and values up to 86400 are not what the
    // cases below refuse.
    s = ini("[backoffice]\nlocktimeout = 5\nStatementTimeout=3600\n");
    EXPECT_EQ(s.lockTimeoutSeconds, 5);
    EXPECT_EQ(s.statementTimeoutSeconds, 3600);
    // Zero is refused along with negative, fractional and non-numeric values. That matters because
    // PostgreSQL reads a timeout of 0 as no limit at all. The other cases lie above the range of
    // their key.
    for (const char* body : {"[Backoffice]\nLockTimeout=0\n", "[Backoffice]\nLockTimeout=-3\n", "[Backoffice]\nLockTimeout=2.5\n",
                             "[Backoffice]\nLockTimeout=forever\n", "[Backoffice]\nLockTimeout=3601\n",
                             "[Backoffice]\nStatementTimeout=86401\n"}) {
        const QString message = failure([&] { ini(body); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("设置项[Backoffice]"))) << body << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("整秒数"))) << message.toStdString();
    }
    // A long value is quoted cut short.
    const QByteArray huge = "[Backoffice]\nLockTimeout=" + QByteArray(100000, '9') + "\n";
    // The value has 100000 digits, far beyond any integer type, so it must be refused as a number,
    // and a message under 200 characters cannot be repeating it in full.
    EXPECT_LT(failure([&] { ini(huge.constData()); }).size(), 200);
}

// A settings file that cannot be read is no reason to open another back office (the embedded
// one) instead of the one it names: it is refused, saying why.
TEST(ConnectionSettingsTest, ASettingsPathThatIsNoRegularFileIsRefused)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("kxhost.ini"));
    // Opening a FIFO for reading blocks until somebody opens it for writing, and nobody does here.
    // The kind of file must therefore be checked before an ordinary open.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // In a child that a hang on the pipe cannot outlive.
    const int code = kx::testing::inChild([&] { return failure([&] { ConnectionSettings::fromIni(pipe); }).contains(QStringLiteral("不是普通文件")) ? 0 : 1; }, 10);
    EXPECT_EQ(code, 0) << "1 not refused, 142 hung";
    // A folder can be tried without a child process, since opening one does not block.
    EXPECT_TRUE(failure([&] { ConnectionSettings::fromIni(dir.path()); }).contains(QStringLiteral("不是普通文件")));
    // One that is not there gives the defaults.
    EXPECT_EQ(ConnectionSettings::fromIni(dir.filePath(QStringLiteral("none.ini"))).engine, ConnectionSettings::Engine::SQLite);
}

// The section and its keys are found in any letter case, and a value reaches the connection
// exactly as written: no list splitting at commas, no backslash escapes, no comment at ';'.
TEST(ConnectionSettingsTest, BackofficeSectionInAnyCaseWithValuesAsWritten)
{
    // What a body must yield. The key that a body does not set is expected as an empty text, so a
    // value ending up in the wrong field shows as well.
    struct Case {
        const char* body;
        ConnectionSettings::Engine engine;
        const char* connection;
        const char* database;
    } cases[] = {
        {"[backoffice]\nconnection=host=db dbname=kx\n", ConnectionSettings::Engine::PostgreSQL, "host=db dbname=kx", ""},
        {"[BACKOFFICE]\r\nCONNECTION = host=db dbname=kx \r\n", ConnectionSettings::Engine::PostgreSQL, "host=db dbname=kx", ""},
        {"[bAcKoFfIcE]\ndatabase=/srv/kx/books.db\n", ConnectionSettings::Engine::SQLite, "", "/srv/kx/books.db"},
        {"[Backoffice]\nConnection=host=db options='-c search_path=a, b'\n", ConnectionSettings::Engine::PostgreSQL,
         "host=db options='-c search_path=a, b'", ""},
        {"[Backoffice]\nConnection=host=db application_name='a\\'b;c'\n", ConnectionSettings::Engine::PostgreSQL,
         "host=db application_name='a\\'b;c'", ""},
        {"[other]\nConnection=host=elsewhere\n[backoffice]\nDatabase=books.db\n", ConnectionSettings::Engine::SQLite, "", "books.db"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("host.ini"));
    // A relative file is the INI file's neighbour, wherever the program was started.
    const auto absolute = [&](const char* database) {
        // "books.db" becomes that name inside dir, where host.ini lies. An absolute path is left
        // alone, and so is an empty one, which would otherwise turn into the folder itself.
        return *database && *database != '/' ? dir.filePath(QString::fromUtf8(database)).toStdString() : std::string(database);
    };
    for (const Case& c : cases) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.body);
        f.close();
        const ConnectionSettings s = ConnectionSettings::fromIni(path);
        EXPECT_EQ(s.engine, c.engine) << c.body;
        // Compared as exact text, so a lost backslash, a cut at the semicolon or a trailing blank
        // would each show. In the case with CR LF line ends the blank before the line end must be
        // gone.
        EXPECT_EQ(s.connectionString.toStdString(), c.connection) << c.body;
        EXPECT_EQ(s.sqlitePath.toStdString(), absolute(c.database)) << c.body;
    }
}

} // namespace
} // namespace kx::backoffice::test
