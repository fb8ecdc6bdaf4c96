// The rights of the shared back office, enforced by the PostgreSQL server: an ordinary
// administrator role (not a superuser) that ran kxbackoffice init, and two clerk roles with
// one ledger set each. What a clerk may do is checked through psql, not through this
// program's code, then through kxbackoffice and kxhost logged in as that clerk.
#include "FailureText.h"

#include "backoffice/BackOffice.h"
#include "backoffice/LedgerSetStore.h"
#include "backoffice/MappingStore.h"
#include "backoffice/SqlDatabase.h"
#include "backoffice/UserStore.h"
#include "backoffice/VoucherCsv.h"
#include "backoffice/VoucherQuery.h"
#include "platform/core/RowsetSink.h"
#include "backoffice/VoucherWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kx::backoffice::test {
namespace {

struct Outcome {
    int code = -1;
    QString out;
    QString err;
};

Outcome runProgram(const QString& program, const QStringList& args, const QByteArray& input = {},
                   const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return {};
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QString::fromUtf8(p.readAllStandardError()).trimmed()};
}

// Words of the server or its driver that must never reach the user.
bool hasDriverText(const QString& text)
{
    for (const char* word : {"FATAL", "ERROR:", "permission denied", "connection to server", "QPSQL", "libpq", "relation "})
        if (text.contains(QString::fromLatin1(word), Qt::CaseInsensitive))
            return true;
    return false;
}

const QString noRight = QStringLiteral("后台数据库拒绝了此操作：当前用户没有权限（用户、权限、账套、科目和凭证由管理员维护）");

class RightsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = qEnvironmentVariable("KX_TEST_PG");
        if (server_.isEmpty())
            return;
        scratch_ = new QTemporaryDir;
        const QString tag = QString::number(QRandomGenerator::global()->generate64(), 16);
        schema_ = QStringLiteral("kxr_") + tag;
        admin_ = QStringLiteral("kxadmin_") + tag;
        clerkA_ = QStringLiteral("clerka_") + tag;
        clerkB_ = QStringLiteral("clerkb_") + tag;
        // The test server's superuser only makes the administrator and its schema.
        superuser(QStringLiteral("CREATE ROLE %1 LOGIN CREATEROLE; CREATE SCHEMA %2 AUTHORIZATION %1").arg(admin_, schema_));
        const Outcome init = tool(admin_, {QStringLiteral("init")});
        ASSERT_EQ(init.code, 0) << init.err.toStdString();

        auto db = Database::open(settingsOf(admin_));
        LedgerSetStore ledgers(*db);
        setA_ = ledgers.add(QStringLiteral("001"), QStringLiteral("甲基金"), QStringLiteral("CNY"), LedgerKind::Fund);
        setB_ = ledgers.add(QStringLiteral("002"), QStringLiteral("乙基金"), QStringLiteral("CNY"), LedgerKind::Fund);
        UserStore users(*db);
        users.add(clerkA_, QStringLiteral("甲"), std::nullopt);
        users.add(clerkB_, QStringLiteral("乙"), std::nullopt);
        users.grant(clerkA_, setA_);
        users.grant(clerkB_, setB_);
        VoucherWriter writer(*db);
        for (int set : {setA_, setB_}) {
            ledgers.addAccount(set, QStringLiteral("1002"), QStringLiteral("银行存款"));
            ledgers.addAccount(set, QStringLiteral("3001"), QStringLiteral("实收基金"));
            MappingEntry e;
            e.kxCode = QStringLiteral("1002");
            e.sunCode = QStringLiteral("S%1").arg(set);
            MappingStore(*db).replace(set, {e});
            for (int n = 1; n <= 2; ++n) {
                Voucher v;
                v.ledgerSetId = set;
                v.number = n;
                v.date = QDate(2024, 3, n);
                v.type = QStringLiteral("记账凭证");
                v.preparer = QStringLiteral("张三");
                for (int line = 1; line <= 2; ++line) {
                    VoucherLine l;
                    l.lineNo = line;
                    l.accountCode = line == 1 ? QStringLiteral("1002") : QStringLiteral("3001");
                    l.description = QStringLiteral("摘要");
                    l.dc = line == 1 ? 'D' : 'C';
                    l.amount = l.foreignAmount = 100 * set;
                    l.currency = QStringLiteral("CNY");
                    l.rate = 1000000;
                    v.lines.push_back(l);
                }
                writer.add(v);
            }
        }
        writer.commit();
    }

    static void TearDownTestSuite()
    {
        delete scratch_;
        scratch_ = nullptr;
        if (server_.isEmpty() || schema_.isEmpty())
            return;
        superuser(QStringLiteral("DROP SCHEMA %1 CASCADE; DROP ROLE IF EXISTS %2, %3, %4")
                      .arg(schema_, clerkA_, clerkB_, admin_));
    }

    void SetUp() override
    {
        if (server_.isEmpty())
            GTEST_SKIP() << "KX_TEST_PG is not set: the PostgreSQL rights tests are skipped";
        ASSERT_FALSE(HasFatalFailure());
    }

    // The test server's connection string as that role, on the test's schema.
    static QString connectionOf(const QString& role)
    {
        return server_ + QStringLiteral(" user=%1 options='-c search_path=%2'").arg(role, schema_);
    }
    static ConnectionSettings settingsOf(const QString& role)
    {
        ConnectionSettings s;
        s.engine = ConnectionSettings::Engine::PostgreSQL;
        s.connectionString = connectionOf(role);
        return s;
    }

    // One statement through psql as that role: its rows, or the failure.
    static Outcome psql(const QString& role, const QString& statement)
    {
        return runProgram(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-At"),
                                                   QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                                   QStringLiteral("-d"), connectionOf(role), QStringLiteral("-c"), statement});
    }
    static void superuser(const QString& statements)
    {
        const Outcome r = runProgram(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                                                              QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), server_,
                                                              QStringLiteral("-c"), statements});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }
    static Outcome tool(const QString& role, const QStringList& args, const QByteArray& input = {})
    {
        return runProgram(qEnvironmentVariable("KX_BIN_DIR") + QStringLiteral("/kxbackoffice"),
                          QStringList {QStringLiteral("--connection"), connectionOf(role)} + args, input);
    }

    // kxhost's batch export of March 2024, logged in by the INI's connection string as that
    // role, into a file of the scratch folder.
    static Outcome hostExport(const QString& role, const QString& funds, const QString& file)
    {
        const QString ini = scratch_->filePath(role + QStringLiteral(".ini"));
        QFile f(ini);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write(QStringLiteral("[Backoffice]\nConnection=%1\n").arg(connectionOf(role)).toUtf8());
        f.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch_->filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), scratch_->filePath(QStringLiteral("data")));
        return runProgram(qEnvironmentVariable("KX_BIN_DIR") + QStringLiteral("/kxhost"),
                          {QStringLiteral("--ini"), ini, QStringLiteral("export"), QStringLiteral("--funds"), funds,
                           QStringLiteral("--from"), QStringLiteral("2024-03-01"), QStringLiteral("--to"),
                           QStringLiteral("2024-03-31"), QStringLiteral("--out"), scratch_->filePath(file)},
                          {}, env);
    }

    static inline QString server_, schema_, admin_, clerkA_, clerkB_;
    static inline QTemporaryDir* scratch_ = nullptr;
    static inline int setA_ = 0, setB_ = 0;
};

TEST_F(RightsTest, AClerkSeesOnlyTheRowsOfItsOwnLedgerSets)
{
    struct Case {
        const char* query;
        QString forA, forB;
    } cases[] = {
        {"SELECT string_agg(code, ',' ORDER BY code) FROM ledger_sets", QStringLiteral("001"), QStringLiteral("002")},
        {"SELECT string_agg(DISTINCT l_id::text, ',') FROM accounts", QString::number(setA_), QString::number(setB_)},
        {"SELECT string_agg(DISTINCT l_id::text, ',') FROM vouchers", QString::number(setA_), QString::number(setB_)},
        {"SELECT COUNT(*) FROM voucher_lines", QStringLiteral("4"), QStringLiteral("4")},
        {"SELECT string_agg(DISTINCT amount::text, ',') FROM voucher_lines", QString::number(100 * setA_), QString::number(100 * setB_)},
        {"SELECT string_agg(sun_code, ',') FROM mapping", QStringLiteral("S%1").arg(setA_), QStringLiteral("S%1").arg(setB_)},
        {"SELECT string_agg(user_code || ':' || l_id, ',') FROM user_ledger_sets", clerkA_ + u':' + QString::number(setA_),
         clerkB_ + u':' + QString::number(setB_)},
    };
    for (const Case& c : cases) {
        const QString query = QString::fromLatin1(c.query);
        for (const auto& [role, expected] : {std::pair(clerkA_, c.forA), std::pair(clerkB_, c.forB)}) {
            const Outcome r = psql(role, query);
            EXPECT_EQ(r.code, 0) << c.query << ": " << r.err.toStdString();
            EXPECT_EQ(r.out, expected) << c.query << " as " << role.toStdString();
        }
    }
    // Both clerks work on a ledger set, so each sees the users' codes and names.
    EXPECT_EQ(psql(clerkA_, QStringLiteral("SELECT COUNT(*) FROM users")).out, QStringLiteral("2"));
}

TEST_F(RightsTest, AClerkReadsNoPasswordData)
{
    for (const char* query : {"SELECT rolpassword FROM pg_authid", "SELECT passwd FROM pg_shadow",
                              "SELECT password_hash FROM users"}) {
        const Outcome r = psql(clerkA_, QString::fromLatin1(query));
        EXPECT_NE(r.code, 0) << query << " gave: " << r.out.toStdString();
    }
    EXPECT_EQ(psql(clerkA_, QStringLiteral("SELECT COUNT(*) FROM information_schema.columns"
                                           " WHERE table_schema = current_schema() AND column_name LIKE '%pass%'"))
                  .out,
              QStringLiteral("0"))
        << "the back office keeps no password data on PostgreSQL";
}

TEST_F(RightsTest, AClerkCannotChangeUsersRightsOrOtherLedgerSets)
{
    const QString b = QString::number(setB_), a = QString::number(setA_);
    const QString refused[] = {
        QStringLiteral("INSERT INTO user_ledger_sets (user_code, l_id) VALUES ('%1', %2)").arg(clerkA_, b),
        QStringLiteral("DELETE FROM user_ledger_sets"),
        QStringLiteral("INSERT INTO users (code, name) VALUES ('mallory', 'M')"),
        QStringLiteral("UPDATE users SET name = 'X'"),
        QStringLiteral("CREATE ROLE mallory LOGIN"),
        QStringLiteral("ALTER ROLE %1 PASSWORD 'taken-over'").arg(clerkB_),
        QStringLiteral("GRANT %1 TO %2").arg(clerkB_, clerkA_),
        QStringLiteral("INSERT INTO ledger_sets (l_id, code, name, base_currency, kind) VALUES (9, '009', 'X', 'CNY', 'fund')"),
        QStringLiteral("UPDATE ledger_sets SET name = 'X'"),
        QStringLiteral("INSERT INTO accounts (l_id, code, name) VALUES (%1, '9', 'X')").arg(a),
        QStringLiteral("DELETE FROM vouchers"),
        QStringLiteral("UPDATE voucher_lines SET amount = 0"),
        QStringLiteral("INSERT INTO mapping (l_id, kx_code, sun_code, t1, t2, t3, t4, t5, t6, t8)"
                       " VALUES (%1, '3001', 'X', '', '', '', '', '', '', '')")
            .arg(b),
        QStringLiteral("UPDATE mapping SET l_id = %1").arg(b),
        QStringLiteral("DELETE FROM schema_version"),
        QStringLiteral("ALTER TABLE mapping DISABLE ROW LEVEL SECURITY"),
    };
    for (const QString& statement : refused) {
        const Outcome r = psql(clerkA_, statement);
        EXPECT_NE(r.code, 0) << "accepted: " << statement.toStdString();
    }
    // Statements on rows it cannot see change nothing.
    EXPECT_EQ(psql(clerkA_, QStringLiteral("UPDATE mapping SET sun_code = 'X' WHERE l_id = %1 RETURNING 1").arg(b)).out, QString());
    EXPECT_EQ(psql(clerkA_, QStringLiteral("DELETE FROM mapping WHERE l_id = %1 RETURNING 1").arg(b)).out, QString());
    EXPECT_EQ(psql(clerkB_, QStringLiteral("SELECT string_agg(sun_code, ',') FROM mapping")).out, QStringLiteral("S%1").arg(setB_));
    // Its own ledger set's mapping is the clerk's to replace (the import).
    const Outcome own = psql(clerkA_, QStringLiteral("UPDATE mapping SET t1 = 'own' WHERE l_id = %1 RETURNING kx_code").arg(a));
    EXPECT_EQ(own.out, QStringLiteral("1002")) << own.err.toStdString();
}

TEST_F(RightsTest, AdminToolCommandsOfAClerkAreRefusedByTheServer)
{
    struct Case {
        QStringList args;
        QByteArray input;
    } cases[] = {
        {{QStringLiteral("user"), QStringLiteral("grant"), clerkB_, QStringLiteral("001")}, {}},
        {{QStringLiteral("user"), QStringLiteral("revoke"), clerkA_, QStringLiteral("001")}, {}},
        {{QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("mallory_") + schema_, QStringLiteral("--name"), QStringLiteral("M")}, {}},
        {{QStringLiteral("user"), QStringLiteral("passwd"), clerkB_}, "taken-over\n"},
        {{QStringLiteral("ledger"), QStringLiteral("add"), QStringLiteral("009"), QStringLiteral("丙")}, {}},
        {{QStringLiteral("ledger"), QStringLiteral("account"), QStringLiteral("001"), QStringLiteral("9"), QStringLiteral("X")}, {}},
        {{QStringLiteral("migrate")}, {}},
    };
    for (const Case& c : cases) {
        const Outcome r = tool(clerkA_, c.args, c.input);
        EXPECT_EQ(r.code, 1) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err == noRight || r.err == QStringLiteral("当前用户无权创建或升级后台数据库的结构：请以管理员角色运行"))
            << c.args.join(u' ').toStdString() << ": " << r.err.toStdString();
    }
    // Loading vouchers into its own ledger set is the administrator's as well.
    const QString csv = scratch_->filePath(QStringLiteral("vouchers.csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write((voucherCsvHeader() + QStringLiteral("\n001,9,2024-03-09,记,张三,,1,1002,摘要,D,1.00,,,\n"
                                                 "001,9,2024-03-09,记,张三,,2,3001,摘要,C,1.00,,,\n"))
                .toUtf8());
    f.close();
    const Outcome load = tool(clerkA_, {QStringLiteral("vouchers"), QStringLiteral("load"), csv});
    EXPECT_EQ(load.code, 1);
    EXPECT_EQ(load.err, noRight);

    // Another's ledger set is not even there for the clerk.
    const Outcome other = tool(clerkA_, {QStringLiteral("user"), QStringLiteral("grant"), clerkA_, QStringLiteral("002")});
    EXPECT_EQ(other.code, 1);
    EXPECT_EQ(other.err, QStringLiteral("账套[002]不存在"));
    EXPECT_EQ(psql(clerkA_, QStringLiteral("SELECT COUNT(*) FROM vouchers")).out, QStringLiteral("2")) << "nothing was granted";

    // The administrator's grant takes effect for the clerk at once, and so does the revoke.
    Outcome r = tool(admin_, {QStringLiteral("user"), QStringLiteral("grant"), clerkA_, QStringLiteral("002")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(psql(clerkA_, QStringLiteral("SELECT COUNT(*) FROM vouchers")).out, QStringLiteral("4"));
    r = tool(admin_, {QStringLiteral("user"), QStringLiteral("revoke"), clerkA_, QStringLiteral("002")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(psql(clerkA_, QStringLiteral("SELECT COUNT(*) FROM vouchers")).out, QStringLiteral("2"));
}

// Reading commands work for a clerk with what its policies show; the passwords are the server's.
TEST_F(RightsTest, ReadingCommandsOfAClerkShowItsOwnLedgerSets)
{
    const Outcome users = tool(clerkA_, {QStringLiteral("user"), QStringLiteral("list")});
    ASSERT_EQ(users.code, 0) << users.err.toStdString();
    const QStringList lines = users.out.split(u'\n');
    ASSERT_EQ(lines.size(), 4) << users.out.toStdString(); // header, rule, two users
    EXPECT_TRUE(lines[2].startsWith(clerkA_) && lines[2].contains(QStringLiteral("服务器管理")) && lines[2].endsWith(QStringLiteral("001")))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(clerkB_) && !lines[3].contains(QStringLiteral("002"))) << "B's rights are B's: " << lines[3].toStdString();
    const Outcome ledgers = tool(clerkA_, {QStringLiteral("ledger"), QStringLiteral("list")});
    EXPECT_EQ(ledgers.code, 0);
    EXPECT_TRUE(ledgers.out.contains(QStringLiteral("甲基金")) && !ledgers.out.contains(QStringLiteral("乙基金"))) << ledgers.out.toStdString();
    const Outcome own = tool(clerkA_, {QStringLiteral("mapping"), QStringLiteral("show"), QStringLiteral("001")});
    EXPECT_EQ(own.code, 0);
    EXPECT_TRUE(own.out.contains(QStringLiteral("S%1").arg(setA_))) << own.out.toStdString();
    const Outcome other = tool(clerkA_, {QStringLiteral("mapping"), QStringLiteral("show"), QStringLiteral("002")});
    EXPECT_EQ(other.code, 1);
    EXPECT_EQ(other.err, QStringLiteral("账套[002]不存在"));
}

TEST_F(RightsTest, TheHostRunsAsAClerkWithItsOwnLedgerSetsOnly)
{
    const QString own = scratch_->filePath(QStringLiteral("own.xlsx"));
    const Outcome ok = hostExport(clerkA_, QStringLiteral("001"), QStringLiteral("own.xlsx"));
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    ASSERT_TRUE(QFile::exists(own));
    // The file the lines were streamed into holds the clerk's four lines, of its ledger set.
    const Outcome read = runProgram(QStringLiteral("/usr/bin/python3"),
                                    {QStringLiteral("-c"),
                                     QStringLiteral("import openpyxl, sys\n"
                                                    "rows = list(openpyxl.load_workbook(sys.argv[1]).active.iter_rows(min_row=3, values_only=True))\n"
                                                    "print(len(rows), ','.join(sorted(set(str(r[12]) for r in rows))))"),
                                     own});
    EXPECT_EQ(read.code, 0) << read.err.toStdString();
    EXPECT_EQ(read.out, QStringLiteral("4 001"));
    const QString other = scratch_->filePath(QStringLiteral("other.xlsx"));
    const Outcome refused = hostExport(clerkA_, QStringLiteral("002"), QStringLiteral("other.xlsx"));
    EXPECT_EQ(refused.code, 4) << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(other));
    EXPECT_FALSE(hasDriverText(refused.err)) << refused.err.toStdString();
}

// The lines are streamed by a statement of their own through libpq on the clerk's connection:
// the server's row policies bind it as any other. Asked past the program's own check for both
// ledger sets, or for the other's alone, the server hands over the clerk's lines only.
TEST_F(RightsTest, TheStreamedLinesAreOnlyTheClerksOwn)
{
    if (server_.isEmpty())
        GTEST_SKIP() << "KX_TEST_PG is not set";
    auto db = Database::open(settingsOf(clerkA_));
    class Collect : public RowsetSink {
    public:
        void begin(const std::vector<FieldInfo>& f) override { fields = f; }
        void addRowTexts(const std::vector<const QString*>& values) override
        {
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (fields[i].name == QLatin1String("T0"))
                    ledgerSets << (values[i] ? *values[i] : QString());
        }
        void end() override {}
        void addXml(QByteArray) override {}
        std::vector<FieldInfo> fields;
        QStringList ledgerSets;
    };
    const LedgerSet a {setA_, QStringLiteral("001"), QStringLiteral("甲基金"), QStringLiteral("CNY"), LedgerKind::Fund};
    const LedgerSet b {setB_, QStringLiteral("002"), QStringLiteral("乙基金"), QStringLiteral("CNY"), LedgerKind::Fund};
    Collect both;
    EXPECT_EQ(writeVoucherLines(SqlDatabase::of(*db), {a, b}, QDate(2024, 1, 1), QDate(2024, 12, 31), both), 4);
    EXPECT_EQ(both.ledgerSets, QStringList({"001", "001", "001", "001"}));
    Collect other;
    EXPECT_EQ(writeVoucherLines(SqlDatabase::of(*db), {b}, QDate(2024, 1, 1), QDate(2024, 12, 31), other), 0);
    EXPECT_TRUE(other.ledgerSets.isEmpty());
}

// Opening changes no schema: a schema without the back office, or of an older version, is
// refused with what the administrator has to run, and stays as it was.
TEST_F(RightsTest, OpeningChecksTheSchemaVersionOnly)
{
    const QString empty = schema_ + QStringLiteral("_empty");
    superuser(QStringLiteral("CREATE SCHEMA %1 AUTHORIZATION %2").arg(empty, admin_));
    ConnectionSettings s;
    s.engine = ConnectionSettings::Engine::PostgreSQL;
    s.connectionString = server_ + QStringLiteral(" user=%1 options='-c search_path=%2'").arg(admin_, empty);
    EXPECT_EQ(failure([&] { Database::open(s); }), QStringLiteral("数据库中没有后台数据：请管理员先运行 kxbackoffice init"));
    const Outcome tables = runProgram(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-d"), server_,
                                                               QStringLiteral("-c"), QStringLiteral("SELECT COUNT(*) FROM pg_tables WHERE schemaname = '%1'").arg(empty)});
    EXPECT_EQ(tables.out, QStringLiteral("0")) << "opening made no table";
    superuser(QStringLiteral("DROP SCHEMA %1").arg(empty));

    ASSERT_EQ(psql(admin_, QStringLiteral("DELETE FROM schema_version WHERE version = 2")).code, 0);
    const QString old = QStringLiteral("后台数据库的结构版本(1)比本程序的版本(2)旧：请管理员运行 kxbackoffice migrate");
    EXPECT_EQ(failure([&] { Database::open(settingsOf(clerkA_)); }), old);
    const Outcome reading = tool(clerkA_, {QStringLiteral("ledger"), QStringLiteral("list")});
    EXPECT_EQ(reading.err, old);
    const Outcome host = hostExport(clerkA_, QStringLiteral("001"), QStringLiteral("old.xlsx"));
    EXPECT_EQ(host.code, 4);
    EXPECT_TRUE(host.err.endsWith(QStringLiteral("kxhost: ") + old)) << host.err.toStdString();
    ASSERT_EQ(psql(admin_, QStringLiteral("INSERT INTO schema_version (version, applied_at) VALUES (2, 'test')")).code, 0);
    EXPECT_EQ(psql(admin_, QStringLiteral("INSERT INTO schema_version (version, applied_at) VALUES (3, 'later')")).code, 0);
    EXPECT_EQ(failure([&] { Database::open(settingsOf(clerkA_)); }),
              QStringLiteral("后台数据库的结构版本(3)比本程序支持的版本(2)新，请升级程序"));
    ASSERT_EQ(psql(admin_, QStringLiteral("DELETE FROM schema_version WHERE version = 3")).code, 0);
    // A least-privilege clerk opens the current one.
    EXPECT_NO_THROW(Database::open(settingsOf(clerkA_)));
}

// A role without the right to the schema, or to read it, is told so before anything else.
TEST_F(RightsTest, ASchemaClosedToTheRoleIsNamedSo)
{
    superuser(QStringLiteral("REVOKE USAGE ON SCHEMA %1 FROM PUBLIC").arg(schema_));
    EXPECT_EQ(failure([&] { Database::open(settingsOf(clerkA_)); }),
              QStringLiteral("当前用户无权使用后台数据库所在的模式，或该模式不存在"));
    superuser(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO PUBLIC; REVOKE SELECT ON %1.schema_version FROM PUBLIC").arg(schema_));
    EXPECT_EQ(failure([&] { Database::open(settingsOf(clerkA_)); }), QStringLiteral("当前用户无权读取后台数据库"));
    superuser(QStringLiteral("GRANT SELECT ON %1.schema_version TO PUBLIC").arg(schema_));
    EXPECT_NO_THROW(Database::open(settingsOf(clerkA_)));
}

// Connection failures in the program's words, whatever the server or libpq said.
TEST_F(RightsTest, ConnectFailuresAreNamedInTheProgramsWords)
{
    const QString password = QStringLiteral("pw_") + schema_;
    superuser(QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE kx_password_login").arg(password));
    struct Case {
        QString connection;
        QString message;
    } cases[] = {
        {server_ + QStringLiteral(" port=1"), QStringLiteral("无法连接后台数据库服务器")},
        {server_ + QStringLiteral(" dbname=nosuch_%1").arg(schema_), QStringLiteral("数据库[nosuch_%1]不存在，或当前用户无权连接它").arg(schema_)},
        {server_ + QStringLiteral(" user=nosuch_%1").arg(schema_), QStringLiteral("后台数据库服务器拒绝了登录：用户不存在、密码错误或不允许该用户登录")},
        {server_ + QStringLiteral(" user=%1").arg(password), QStringLiteral("后台数据库服务器拒绝了登录：需要密码")},
        {server_ + QStringLiteral(" sslmode=bogus"), QStringLiteral("PostgreSQL连接参数无效")},
    };
    for (const Case& c : cases) {
        ConnectionSettings s;
        s.engine = ConnectionSettings::Engine::PostgreSQL;
        s.connectionString = c.connection;
        const QString message = failure([&] { Database::open(s); });
        EXPECT_TRUE(message.startsWith(c.message)) << c.connection.toStdString() << ": " << message.toStdString();
        EXPECT_FALSE(hasDriverText(message)) << message.toStdString();
    }
    const Outcome listed = runProgram(qEnvironmentVariable("KX_BIN_DIR") + QStringLiteral("/kxbackoffice"),
                                      {QStringLiteral("--connection"), server_ + QStringLiteral(" port=1"), QStringLiteral("ledger"), QStringLiteral("list")});
    EXPECT_EQ(listed.code, 1);
    EXPECT_TRUE(listed.err.startsWith(QStringLiteral("无法连接后台数据库服务器"))) << listed.err.toStdString();
    superuser(QStringLiteral("DROP ROLE %1").arg(password));
}

// User codes become role names: checked first, then quoted by the server, never spliced in.
TEST_F(RightsTest, UserCodesBecomeRoleNamesExactlyOrAreRefused)
{
    const QString awkward = QStringLiteral("o'b \"x\"; DROP ROLE %1 --").arg(admin_).left(40);
    const Outcome added = tool(admin_, {QStringLiteral("user"), QStringLiteral("add"), awkward, QStringLiteral("--name"), QStringLiteral("X")});
    ASSERT_EQ(added.code, 0) << added.err.toStdString();
    const Outcome role = runProgram(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-d"), server_, QStringLiteral("-c"),
                                                             QStringLiteral("SELECT rolname FROM pg_roles WHERE rolcanlogin AND rolname = $$%1$$").arg(awkward)});
    EXPECT_EQ(role.out, awkward);
    EXPECT_EQ(psql(admin_, QStringLiteral("SELECT 1")).code, 0) << "the administrator is still there";
    superuser(QStringLiteral("DELETE FROM %1.users WHERE code = $$%2$$; DROP ROLE %3").arg(schema_, awkward, QStringLiteral("\"") + QString(awkward).replace(u'"', QStringLiteral("\"\"")) + u'"'));
    struct Case {
        QString code;
        QString message;
    } refused[] = {
        {QStringLiteral("pg_monitor"), QStringLiteral("用户代码[pg_monitor]是数据库保留的角色名")},
        {QStringLiteral("PUBLIC"), QStringLiteral("用户代码[PUBLIC]是数据库保留的角色名")},
        {QString(22, QChar(0x7532)), QStringLiteral("用户代码[%1]不能作为数据库角色名：最多63字节").arg(QString(22, QChar(0x7532)))},
    };
    for (const Case& c : refused) {
        const Outcome r = tool(admin_, {QStringLiteral("user"), QStringLiteral("add"), c.code, QStringLiteral("--name"), QStringLiteral("X")});
        EXPECT_EQ(r.code, 1) << c.code.toStdString();
        EXPECT_EQ(r.err, c.message);
    }
}

// A password set with the tool travels as a SCRAM verifier and is what the server then asks.
TEST_F(RightsTest, APasswordSetWithTheToolLogsTheHostIn)
{
    const QString clerk = QStringLiteral("clerkc_") + schema_.mid(4);
    Outcome r = tool(admin_, {QStringLiteral("user"), QStringLiteral("add"), clerk, QStringLiteral("--name"), QStringLiteral("丙"), QStringLiteral("--password")},
                     "c-secret\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(tool(admin_, {QStringLiteral("user"), QStringLiteral("grant"), clerk, QStringLiteral("001")}).code, 0);
    superuser(QStringLiteral("GRANT kx_password_login TO %1").arg(clerk));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("kx.ini"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("[Backoffice]\nConnection=%1\n").arg(connectionOf(admin_)).toUtf8());
    f.close();
    auto exportAs = [&](const QByteArray& password) {
        return runProgram(qEnvironmentVariable("KX_BIN_DIR") + QStringLiteral("/kxhost"),
                          {QStringLiteral("--ini"), ini, QStringLiteral("--user"), clerk, QStringLiteral("export"),
                           QStringLiteral("--funds"), QStringLiteral("001"), QStringLiteral("--from"), QStringLiteral("2024-03-01"),
                           QStringLiteral("--to"), QStringLiteral("2024-03-31"), QStringLiteral("--out"),
                           dir.filePath(QStringLiteral("c.xlsx"))},
                          password + '\n');
    };
    const Outcome wrong = exportAs("c-wrong");
    EXPECT_EQ(wrong.code, 1);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("后台数据库服务器拒绝了登录"))) << wrong.err.toStdString();
    EXPECT_FALSE(hasDriverText(wrong.err)) << wrong.err.toStdString();
    const Outcome right = exportAs("c-secret");
    EXPECT_EQ(right.code, 0) << right.err.toStdString();

    ASSERT_EQ(tool(admin_, {QStringLiteral("user"), QStringLiteral("revoke"), clerk, QStringLiteral("001")}).code, 0);
    superuser(QStringLiteral("DELETE FROM %1.users WHERE code = '%2'; DROP ROLE %2").arg(schema_, clerk));
}

} // namespace
} // namespace kx::backoffice::test
