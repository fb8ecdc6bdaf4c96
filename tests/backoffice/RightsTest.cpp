// The rights of the shared back office, enforced by the PostgreSQL server: an ordinary
// administrator role (not a superuser) that ran kxbackoffice init, and two clerk roles with
// one ledger set each. What a clerk may do is checked through psql, not through this
// program's code, then through kxbackoffice and kxhost logged in as that clerk.
#include "FailureText.h"

#include "backoffice/contract/BackOffice.h"
#include "backoffice/mapping/MappingStore.h"
#include "backoffice/sql/PgConnectionString.h"
#include "backoffice/sql/Schema.h"
#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/users/LedgerSetStore.h"
#include "backoffice/users/UserStore.h"
#include "backoffice/vouchers/VoucherCsv.h"
#include "backoffice/vouchers/VoucherQuery.h"
#include "backoffice/vouchers/VoucherWriter.h"
#include "platform/core/recordset/RowsetSink.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QUrl>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kx::backoffice::test {
namespace {

// Starts psql, kxbackoffice and kxhost as separate processes under different PostgreSQL roles and
// compares exit codes and output with what each role may do. The fixture builds one schema for the
// whole suite: the superuser creates an administrator role, that role runs init, and the stores
// then add two ledger sets, two clerks and their vouchers. The tests share this data, so a test
// that alters rights, versions or users puts them back before it ends. Without KX_TEST_PG the
// tests are skipped.
struct Outcome {
    // Stays -1 when the program could not be started or crashed, which keeps those cases apart
    // from the exit codes 0, 1 and 4 that the tests expect.
    int code = -1;
    QString out;
    QString err;
};

// The ledger set (field T0) of every voucher line a query streams.
class LedgerSetsOfLines : public RowsetSink {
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

Outcome runProgram(const QString& program, const QStringList& args, const QByteArray& input = {},
                   const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(), int waitMs = 120000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return {};
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(waitMs)) {
        p.kill();
        p.waitForFinished();
        return {-1, QString(), QStringLiteral("(still running after %1 ms: killed)").arg(waitMs)};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QString::fromUtf8(p.readAllStandardError()).trimmed()};
}

// Words of the server or its driver that must never reach the user.
bool hasDriverText(const QString& text)
{
    for (const char* word : {"FATAL", "ERROR:", "permission denied", "connection to server", "QPSQL", "libpq", "relation ",
                             "Unable to", "not open", "statement", "terminating"})
        if (text.contains(QString::fromLatin1(word), Qt::CaseInsensitive))
            return true;
    return false;
}

// Compared as a whole with standard error, so a changed wording in the program has to be changed
// here as well.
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
            // Two imports: the first one's mapping is kept as a version by the second.
            MappingEntry e;
            e.kxCode = QStringLiteral("1002");
            e.sunCode = QStringLiteral("OLD%1").arg(set);
            MappingStore(*db).replace(set, {e});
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
        // Done before the early return, because the scratch folder does not depend on the schema;
        // deleting a null pointer when the suite was skipped does nothing.
        delete scratch_;
        scratch_ = nullptr;
        if (server_.isEmpty() || schema_.isEmpty())
            return;
        // The schema goes first, since PostgreSQL refuses to drop a role that still owns objects,
        // and the administrator owns this schema and its tables. IF EXISTS covers clerk roles that
        // were not created because the setup stopped early.
        superuser(QStringLiteral("DROP SCHEMA %1 CASCADE; DROP ROLE IF EXISTS %2, %3, %4")
                      .arg(schema_, clerkA_, clerkB_, admin_));
    }

    void SetUp() override
    {
        // The suite setup returns early without a server, so each test has to be skipped here,
        // before it uses the empty role names.
        if (server_.isEmpty())
            GTEST_SKIP() << "KX_TEST_PG is not set: the PostgreSQL rights tests are skipped";
        ASSERT_FALSE(HasFatalFailure());
    }

    // The test server's connection string as that role, on the test's schema.
    static QString connectionOf(const QString& role)
    {
        // The role is appended after the server's own settings, and libpq takes the last value of
        // a repeated keyword, so a user already named in KX_TEST_PG gives way. The search_path
        // lets unqualified table names find the test's schema.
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
        // -X ignores a personal psqlrc, -q drops status lines such as UPDATE 1, and -At prints
        // bare values without headers or padding. What remains in out is just the rows, and an
        // empty out means no row.
        return runProgram(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-At"),
                                                   QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                                   QStringLiteral("-d"), connectionOf(role), QStringLiteral("-c"), statement});
    }
    // Uses server_ without a role or search_path, so statements passed here must name the schema
    // themselves. A failure is fatal and shows psql's own error text.
    static void superuser(const QString& statements)
    {
        const Outcome r = runProgram(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                                                              QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), server_,
                                                              QStringLiteral("-c"), statements});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }
    // The connection option goes before the command's own arguments. The input is for commands
    // that read a password, such as user passwd.
    static Outcome tool(const QString& role, const QStringList& args, const QByteArray& input = {})
    {
        return runProgram(qEnvironmentVariable("KX_BIN_DIR") + QStringLiteral("/kxbackoffice"),
                          QStringList {QStringLiteral("--connection"), connectionOf(role)} + args, input);
    }

    // kxhost's batch export of March 2024, logged in by the INI's connection string as that
    // role, into a file of the scratch folder.
    static Outcome hostExport(const QString& role, const QString& funds, const QString& file)
    {
        // The INI is named after the role, so exports of different roles do not overwrite each
        // other's login. Opening with Truncate lets one role export several times in the suite.
        const QString ini = scratch_->filePath(role + QStringLiteral(".ini"));
        QFile f(ini);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write(QStringLiteral("[Backoffice]\nConnection=%1\n").arg(connectionOf(role)).toUtf8());
        f.close();
        // Starts from the system environment, so PATH and library settings survive, and redirects
        // only the configuration and data folders. The run then neither reads nor changes the
        // settings of the person running the tests.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch_->filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), scratch_->filePath(QStringLiteral("data")));
        return runProgram(qEnvironmentVariable("KX_BIN_DIR") + QStringLiteral("/kxhost"),
                          {QStringLiteral("--ini"), ini, QStringLiteral("export"), QStringLiteral("--funds"), funds,
                           QStringLiteral("--from"), QStringLiteral("2024-03-01"), QStringLiteral("--to"),
                           QStringLiteral("2024-03-31"), QStringLiteral("--out"), scratch_->filePath(file)},
                          {}, env);
    }

    // An INI file of the scratch folder for kxhost logged in as that role: the connection
    // string (with more keywords when given) and further lines of the section.
    static QString iniOf(const QString& role, const QString& name, const QString& moreKeywords, const QString& moreLines)
    {
        const QString ini = scratch_->filePath(name);
        QFile f(ini);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write(QStringLiteral("[Backoffice]\nConnection=%1 %2\n%3").arg(connectionOf(role), moreKeywords, moreLines).toUtf8());
        return ini;
    }
    static QProcessEnvironment hostEnvironment()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch_->filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), scratch_->filePath(QStringLiteral("data")));
        return env;
    }
    // kxhost with that INI running a command whose session (application_name `name` in the
    // INI) comes to wait for a lock: once it waits, the server ends the session. Its exit code
    // and output; -1 when it never came to wait or did not end.
    static Outcome endedWhileWaitingForALock(const QString& ini, const QString& name, const QStringList& command)
    {
        QProcess host;
        host.setProcessEnvironment(hostEnvironment());
        host.start(qEnvironmentVariable("KX_BIN_DIR") + QStringLiteral("/kxhost"), QStringList {QStringLiteral("--ini"), ini} + command);
        if (!host.waitForStarted(10000))
            return {};
        bool waiting = false;
        for (int i = 0; i < 400 && !waiting; ++i) {
            waiting = runProgram(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-d"), server_, QStringLiteral("-c"),
                                                          QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = '%1'"
                                                                         " AND wait_event_type = 'Lock'")
                                                              .arg(name)})
                          .out == QLatin1String("1");
            if (!waiting)
                host.waitForFinished(50);
        }
        if (waiting)
            superuser(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '%1'").arg(name));
        const bool ended = waiting && host.waitForFinished(30000);
        if (!ended) {
            host.kill();
            host.waitForFinished(10000);
        }
        return {ended ? host.exitCode() : -1, QString::fromUtf8(host.readAllStandardOutput()),
                QString::fromUtf8(host.readAllStandardError())};
    }
    // A voucher file of the scratch folder: voucher number of ledger set 001, balanced.
    static QString oneVoucherCsv(const QString& name, int number)
    {
        const QString csv = scratch_->filePath(name);
        QFile f(csv);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write((voucherCsvHeader() + QStringLiteral("\n001,%1,2024-03-09,记,张三,,1,1002,摘要,D,1.00,,,\n"
                                                         "001,%1,2024-03-09,记,张三,,2,3001,摘要,C,1.00,,,\n")
                                              .arg(number))
                        .toUtf8());
        return csv;
    }

    // A mapping workbook for the ledger set 乙基金 (clerk B's): one worksheet, as a CSV file.
    static QString mappingOfB()
    {
        const QString csv = scratch_->filePath(QStringLiteral("乙基金.csv"));
        QFile f(csv);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(QStringLiteral("科目对照表\n账套\n名称\n说明\n科目代码,T1,T2,T3,Sun科目代码,T4,T5,T6,T8\n"
                                   "1002,001,D01,BS,81000000,,P10,,KX\n")
                        .toUtf8());
        return csv;
    }

    // Another role's session that holds something for ten minutes: a psql of its own, its
    // statements in one transaction, then a sleep. Ended by the server's superuser.
    class Holder {
    public:
        Holder(const QString& role, const QString& statement) : name_(QStringLiteral("kxholder_") + schema_)
        {
            process_.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-d"),
                                                    connectionOf(role) + QStringLiteral(" application_name=") + name_,
                                                    QStringLiteral("-c"), QStringLiteral("BEGIN; %1; SELECT pg_sleep(600)").arg(statement)});
        }
        ~Holder() { release(); }
        // Whether it holds: its sleep has begun. False when its statement was refused.
        bool holds()
        {
            for (int i = 0; i < 200; ++i) {
                if (sessions(QStringLiteral("wait_event = 'PgSleep'")) == 1)
                    return true;
                if (process_.waitForFinished(50))
                    return false;
            }
            return false;
        }
        QString refusal() { return QString::fromUtf8(process_.readAllStandardError()); }
        void release()
        {
            superuser(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '%1'").arg(name_));
            process_.waitForFinished(10000);
        }

    private:
        int sessions(const QString& condition) const
        {
            return runProgram(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-d"), server_, QStringLiteral("-c"),
                                                       QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = '%1' AND %2")
                                                           .arg(name_, condition)})
                .out.toInt();
        }
        QString name_;
        QProcess process_;
    };

    // Static because the suite setup fills them once and the tests share them, while googletest
    // makes a new fixture object for each test.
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
        {"SELECT string_agg(DISTINCT l_id::text, ',') FROM mapping_versions", QString::number(setA_), QString::number(setB_)},
        {"SELECT string_agg(DISTINCT l_id::text, ',') FROM mapping_version_rows", QString::number(setA_), QString::number(setB_)},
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
    // The first two are PostgreSQL's own catalogs, which ordinary roles may not read. The third
    // asks the back office's user table, where the statement has to fail as well.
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
    EXPECT_EQ(psql(clerkB_, QStringLiteral("SELECT string_agg(sun_code, ',') FROM mapping")).out, QStringLiteral("S%1").arg(setB_));
}

// A clerk writes no table of the mapping, not even its own ledger set's rows: a right to
// UPDATE or DELETE would let it LOCK the table against everyone. Each statement is shown to
// work for the administrator, so that the clerk's refusal is the right's, not the statement's.
TEST_F(RightsTest, AClerkCannotLockOrWriteTheMappingTables)
{
    const QString a = QString::number(setA_);
    const QString statements[] = {
        QStringLiteral("BEGIN; LOCK TABLE mapping IN ACCESS EXCLUSIVE MODE; ROLLBACK"),
        QStringLiteral("BEGIN; LOCK TABLE mapping IN EXCLUSIVE MODE; ROLLBACK"),
        QStringLiteral("BEGIN; LOCK TABLE mapping IN SHARE MODE; ROLLBACK"),
        QStringLiteral("BEGIN; LOCK TABLE mapping IN ROW EXCLUSIVE MODE; ROLLBACK"),
        QStringLiteral("BEGIN; LOCK TABLE mapping_versions IN ACCESS EXCLUSIVE MODE; ROLLBACK"),
        QStringLiteral("BEGIN; LOCK TABLE mapping_version_rows IN EXCLUSIVE MODE; ROLLBACK"),
        QStringLiteral("BEGIN; SELECT 1 FROM mapping WHERE l_id = %1 FOR UPDATE; ROLLBACK").arg(a),
        QStringLiteral("BEGIN; SELECT 1 FROM mapping_versions WHERE l_id = %1 FOR SHARE; ROLLBACK").arg(a),
        QStringLiteral("BEGIN; UPDATE mapping SET t1 = 'own' WHERE l_id = %1; ROLLBACK").arg(a),
        QStringLiteral("BEGIN; DELETE FROM mapping WHERE l_id = %1; ROLLBACK").arg(a),
        QStringLiteral("BEGIN; INSERT INTO mapping (l_id, kx_code, sun_code, t1, t2, t3, t4, t5, t6, t8)"
                       " VALUES (%1, '3001', 'X', '', '', '', '', '', '', ''); ROLLBACK")
            .arg(a),
        QStringLiteral("BEGIN; TRUNCATE mapping_version_rows; ROLLBACK"),
        QStringLiteral("BEGIN; DELETE FROM mapping_version_rows WHERE l_id = %1; ROLLBACK").arg(a),
        QStringLiteral("BEGIN; UPDATE mapping_versions SET replaced_by = 'x' WHERE l_id = %1; ROLLBACK").arg(a),
        QStringLiteral("BEGIN; INSERT INTO mapping_versions (l_id, version, replaced_by, replaced_at, row_count)"
                       " VALUES (%1, 99, 'x', 'x', 0); ROLLBACK")
            .arg(a),
        // The functions' inner step, which would keep and clear without the caller's rows.
        QStringLiteral("BEGIN; SELECT kx_keep_mapping_version(%1, NULL); ROLLBACK").arg(a),
    };
    for (const QString& statement : statements) {
        const Outcome admin = psql(admin_, statement);
        EXPECT_EQ(admin.code, 0) << statement.toStdString() << ": " << admin.err.toStdString();
        const Outcome clerk = psql(clerkA_, statement);
        EXPECT_NE(clerk.code, 0) << "accepted: " << statement.toStdString();
        EXPECT_TRUE(clerk.err.contains(QStringLiteral("permission denied"))) << statement.toStdString() << ": " << clerk.err.toStdString();
    }
    EXPECT_EQ(psql(clerkA_, QStringLiteral("SELECT string_agg(sun_code, ',') FROM mapping")).out, QStringLiteral("S%1").arg(setA_));
}

// What the import does, straight in SQL as each clerk: the server's functions replace and
// restore the clerk's own ledger set's mapping, keeping versions that only that ledger set's
// users see, and refuse every other ledger set, also to a clerk that shadows the rights table.
TEST_F(RightsTest, AClerkReplacesAndRestoresOnlyItsOwnLedgerSetsMapping)
{
    const QString a = QString::number(setA_), b = QString::number(setB_);
    const QString rows = QStringLiteral("'[[\"1002\",\"OWN\",\"t1\",\"\",\"\",\"\",\"\",\"\",\"t8\"],"
                                        "[\"3001\",\"S3001\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"]]'");
    const QString mappingOf = QStringLiteral("SELECT string_agg(kx_code || ':' || sun_code || ':' || t1 || ':' || t8, ',' ORDER BY kx_code) FROM mapping");
    const QString bBefore = psql(clerkB_, mappingOf).out;
    const QString bVersions = QStringLiteral("SELECT COUNT(*) FROM mapping_versions WHERE l_id = %1").arg(b);
    const QString bVersionCount = psql(clerkB_, bVersions).out;
    ASSERT_NE(bVersionCount, QStringLiteral("0"));

    const QString refused[] = {
        QStringLiteral("SELECT kx_replace_mapping(%1, %2)").arg(b, rows),
        QStringLiteral("SELECT kx_restore_mapping(%1, 1)").arg(b),
        QStringLiteral("SELECT kx_replace_mapping(%1, %2)").arg(QStringLiteral("987654"), rows),
        // A table of the same name in the clerk's own temporary schema, which an unpinned
        // search_path would search first.
        QStringLiteral("CREATE TEMP TABLE user_ledger_sets (user_code name, l_id integer);"
                       " INSERT INTO user_ledger_sets VALUES (current_user, %1); GRANT SELECT ON user_ledger_sets TO PUBLIC;"
                       " SELECT kx_replace_mapping(%1, %2)")
            .arg(b, rows),
        QStringLiteral("SET search_path = pg_temp, %2; CREATE TEMP TABLE user_ledger_sets (user_code name, l_id integer);"
                       " INSERT INTO user_ledger_sets VALUES (current_user, %1); GRANT SELECT ON user_ledger_sets TO PUBLIC;"
                       " SELECT kx_restore_mapping(%1, 1)")
            .arg(b, schema_),
    };
    for (const QString& statement : refused) {
        const Outcome r = psql(clerkA_, statement);
        EXPECT_NE(r.code, 0) << "accepted: " << statement.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("no right on the mapping"))) << statement.toStdString() << ": " << r.err.toStdString();
    }
    EXPECT_EQ(psql(clerkB_, mappingOf).out, bBefore) << "B's mapping is as it was";
    EXPECT_EQ(psql(clerkB_, bVersions).out, bVersionCount) << "and B's history too";
    EXPECT_EQ(psql(clerkA_, bVersions).out, QStringLiteral("0")) << "A sees none of B's versions";
    EXPECT_EQ(psql(clerkA_, QStringLiteral("SELECT COUNT(*) FROM mapping_version_rows WHERE l_id = %1").arg(b)).out, QStringLiteral("0"));

    // Its own: replaced, kept under the clerk's name, restored exactly, and the restore undone;
    // a version it does not keep is refused by the server as well.
    const QString aBefore = psql(clerkA_, mappingOf).out;
    const Outcome missing = psql(clerkA_, QStringLiteral("SELECT kx_restore_mapping(%1, 9999)").arg(a));
    EXPECT_NE(missing.code, 0);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("keeps no version 9999"))) << missing.err.toStdString();
    EXPECT_EQ(psql(clerkA_, mappingOf).out, aBefore);
    const Outcome replaced = psql(clerkA_, QStringLiteral("SELECT kx_replace_mapping(%1, %2)").arg(a, rows));
    ASSERT_EQ(replaced.code, 0) << replaced.err.toStdString();
    EXPECT_EQ(psql(clerkA_, mappingOf).out, QStringLiteral("1002:OWN:t1:t8,3001:S3001::"));
    const Outcome kept = psql(clerkA_, QStringLiteral("SELECT replaced_by || ' ' || row_count || ' ' || (restored_from IS NULL)"
                                                      " FROM mapping_versions WHERE l_id = %1 AND version = %2")
                                           .arg(a, replaced.out));
    EXPECT_EQ(kept.out, clerkA_ + QStringLiteral(" 1 true")) << kept.err.toStdString();
    const Outcome restored = psql(clerkA_, QStringLiteral("SELECT kx_restore_mapping(%1, %2)").arg(a, replaced.out));
    ASSERT_EQ(restored.code, 0) << restored.err.toStdString();
    EXPECT_EQ(psql(clerkA_, mappingOf).out, aBefore);
    EXPECT_EQ(psql(clerkA_, QStringLiteral("SELECT restored_from FROM mapping_versions WHERE l_id = %1 AND version = %2").arg(a, restored.out)).out,
              replaced.out);
    ASSERT_EQ(psql(clerkA_, QStringLiteral("SELECT kx_restore_mapping(%1, %2)").arg(a, restored.out)).code, 0);
    EXPECT_EQ(psql(clerkA_, mappingOf).out, QStringLiteral("1002:OWN:t1:t8,3001:S3001::"));
    ASSERT_EQ(psql(clerkA_, QStringLiteral("SELECT kx_restore_mapping(%1, %2)").arg(a, replaced.out)).code, 0);
    EXPECT_EQ(psql(clerkA_, mappingOf).out, aBefore) << "left as the other cases expect it";
}

// The history commands of the tool, as a clerk: its own ledger set's versions, none of another's.
TEST_F(RightsTest, HistoryCommandsOfAClerkReachItsOwnLedgerSetsOnly)
{
    const Outcome own = tool(clerkA_, {QStringLiteral("mapping"), QStringLiteral("history"), QStringLiteral("--ledger"), QStringLiteral("001")});
    ASSERT_EQ(own.code, 0) << own.err.toStdString();
    EXPECT_TRUE(own.out.contains(QStringLiteral("账套[001 甲基金]的科目对照历史"))) << own.out.toStdString();
    const Outcome diff = tool(clerkA_, {QStringLiteral("mapping"), QStringLiteral("diff"), QStringLiteral("--ledger"), QStringLiteral("001")});
    EXPECT_EQ(diff.code, 0) << diff.err.toStdString();
    for (const QStringList& args : {QStringList {QStringLiteral("history")}, QStringList {QStringLiteral("diff")},
                                    QStringList {QStringLiteral("restore"), QStringLiteral("--version"), QStringLiteral("1")},
                                    QStringList {QStringLiteral("check")}}) {
        const Outcome r = tool(clerkA_, QStringList {QStringLiteral("mapping")} + args + QStringList {QStringLiteral("--ledger"), QStringLiteral("002")});
        EXPECT_EQ(r.code, 1) << args.join(u' ').toStdString();
        EXPECT_EQ(r.err, QStringLiteral("账套[002]不存在")) << args.join(u' ').toStdString();
    }
    // Pruning is the administrator's, even of the clerk's own ledger set.
    const Outcome prune = tool(clerkA_, {QStringLiteral("mapping"), QStringLiteral("prune"), QStringLiteral("--older-than"), QStringLiteral("0"),
                                         QStringLiteral("--ledger"), QStringLiteral("001")});
    EXPECT_EQ(prune.code, 1);
    EXPECT_EQ(prune.err, noRight);
    EXPECT_EQ(psql(clerkA_, QStringLiteral("SELECT COUNT(*) FROM mapping_versions WHERE pruned_at IS NOT NULL")).out, QStringLiteral("0"));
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
    const QString csv = oneVoucherCsv(QStringLiteral("vouchers.csv"), 9);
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
    // Clerk A sorts before clerk B, so the first data line is A's. It ends with the set's code
    // 001, and the password column says that the server manages it.
    EXPECT_TRUE(lines[2].startsWith(clerkA_) && lines[2].contains(QStringLiteral("服务器管理")) && lines[2].endsWith(QStringLiteral("001")))
        << lines[2].toStdString();
    // B is listed because both clerks may see user codes and names, but the list has no set for B,
    // since clerk A sees only its own rows in user_ledger_sets.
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
    const LedgerSet a {setA_, QStringLiteral("001"), QStringLiteral("甲基金"), QStringLiteral("CNY"), LedgerKind::Fund};
    const LedgerSet b {setB_, QStringLiteral("002"), QStringLiteral("乙基金"), QStringLiteral("CNY"), LedgerKind::Fund};
    LedgerSetsOfLines both;
    EXPECT_EQ(writeVoucherLines(SqlDatabase::of(*db), {a, b}, QDate(2024, 1, 1), QDate(2024, 12, 31), both), 4);
    EXPECT_EQ(both.ledgerSets, QStringList({"001", "001", "001", "001"}));
    LedgerSetsOfLines other;
    EXPECT_EQ(writeVoucherLines(SqlDatabase::of(*db), {b}, QDate(2024, 1, 1), QDate(2024, 12, 31), other), 0);
    EXPECT_TRUE(other.ledgerSets.isEmpty());
}

// The streamed statement runs on the session's own connection, so its lock and statement
// timeouts hold: behind a table the administrator keeps locked, the lines stop at the lock
// timeout with the busy words, or at the statement timeout with its own, and the connection
// then serves the next query. kxhost's streaming export says the same and writes nothing, and
// says so too when the server ends its session mid-statement.
TEST_F(RightsTest, TheStreamedLinesWaitNoLongerThanTheTimeouts)
{
    if (server_.isEmpty())
        GTEST_SKIP() << "KX_TEST_PG is not set";
    const QString busy = QStringLiteral("后台数据库正忙：另一用户正在修改数据，请稍后再试");
    const QString tooLong = QStringLiteral("后台数据库处理时间超过了设置的上限，已停止：请缩短期间后再试，或请管理员调整设置");
    const LedgerSet a {setA_, QStringLiteral("001"), QStringLiteral("甲基金"), QStringLiteral("CNY"), LedgerKind::Fund};
    const auto streamed = [&](int lockSeconds, int statementSeconds, LedgerSetsOfLines& lines) {
        ConnectionSettings s = settingsOf(clerkA_);
        s.lockTimeoutSeconds = lockSeconds;
        s.statementTimeoutSeconds = statementSeconds;
        auto db = Database::open(s);
        QElapsedTimer timer;
        timer.start();
        const QString refusal = failure([&] {
            writeVoucherLines(SqlDatabase::of(*db), {a}, QDate(2024, 1, 1), QDate(2024, 12, 31), lines);
        });
        EXPECT_LT(timer.elapsed(), 20000);
        // The same connection after the refused statement.
        if (refusal != QLatin1String("<no exception>")) {
            EXPECT_EQ(failure([&] { MappingStore(*db).entries(setA_); }), QStringLiteral("<no exception>"));
        }
        return refusal;
    };
    const QString target = scratch_->filePath(QStringLiteral("held.xlsx"));
    {
        Holder holder(admin_, QStringLiteral("LOCK TABLE voucher_lines IN ACCESS EXCLUSIVE MODE"));
        ASSERT_TRUE(holder.holds()) << holder.refusal().toStdString();
        LedgerSetsOfLines lines;
        // Each timeout well inside the other, so that one lost ends in the other's words.
        EXPECT_EQ(streamed(1, 15, lines), busy);
        EXPECT_EQ(streamed(15, 1, lines), tooLong);
        EXPECT_TRUE(lines.ledgerSets.isEmpty());

        const QString ini = iniOf(clerkA_, QStringLiteral("held.ini"), QString(), QStringLiteral("LockTimeout=2\n"));
        const Outcome r = runProgram(qEnvironmentVariable("KX_BIN_DIR") + QStringLiteral("/kxhost"),
                                     {QStringLiteral("--ini"), ini, QStringLiteral("export"), QStringLiteral("--funds"),
                                      QStringLiteral("001"), QStringLiteral("--from"), QStringLiteral("2024-03-01"),
                                      QStringLiteral("--to"), QStringLiteral("2024-03-31"), QStringLiteral("--out"), target},
                                     {}, hostEnvironment(), 60000);
        EXPECT_EQ(r.code, 4) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(busy)) << r.err.toStdString();
        EXPECT_FALSE(hasDriverText(r.err)) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(target));

        // The session ended while the streamed statement waits: told as a lost connection.
        const QString name = QStringLiteral("kxstream_") + schema_;
        const QString patient = iniOf(clerkA_, QStringLiteral("patient.ini"), QStringLiteral("application_name=") + name, QString());
        const Outcome ended = endedWhileWaitingForALock(
            patient, name,
            {QStringLiteral("export"), QStringLiteral("--funds"), QStringLiteral("001"), QStringLiteral("--from"),
             QStringLiteral("2024-03-01"), QStringLiteral("--to"), QStringLiteral("2024-03-31"), QStringLiteral("--out"), target});
        EXPECT_EQ(ended.code, 4) << ended.err.toStdString();
        EXPECT_TRUE(ended.err.contains(QStringLiteral("与后台数据库服务器的连接已断开"))) << ended.err.toStdString();
        EXPECT_FALSE(hasDriverText(ended.err)) << ended.err.toStdString();
        EXPECT_FALSE(QFile::exists(target));
    }
    LedgerSetsOfLines lines;
    EXPECT_EQ(streamed(1, 15, lines), QStringLiteral("<no exception>"));
    EXPECT_EQ(lines.ledgerSets, QStringList({"001", "001", "001", "001"}));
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

    const int latest = latestSchemaVersion();
    ASSERT_EQ(psql(admin_, QStringLiteral("DELETE FROM schema_version WHERE version = %1").arg(latest)).code, 0);
    const QString old = QStringLiteral("后台数据库的结构版本(%1)比本程序的版本(%2)旧：请管理员运行 kxbackoffice migrate").arg(latest - 1).arg(latest);
    EXPECT_EQ(failure([&] { Database::open(settingsOf(clerkA_)); }), old);
    const Outcome reading = tool(clerkA_, {QStringLiteral("ledger"), QStringLiteral("list")});
    EXPECT_EQ(reading.err, old);
    const Outcome host = hostExport(clerkA_, QStringLiteral("001"), QStringLiteral("old.xlsx"));
    EXPECT_EQ(host.code, 4);
    EXPECT_TRUE(host.err.endsWith(QStringLiteral("kxhost: ") + old)) << host.err.toStdString();
    ASSERT_EQ(psql(admin_, QStringLiteral("INSERT INTO schema_version (version, applied_at) VALUES (%1, 'test')").arg(latest)).code, 0);
    EXPECT_EQ(psql(admin_, QStringLiteral("INSERT INTO schema_version (version, applied_at) VALUES (%1, 'later')").arg(latest + 1)).code, 0);
    EXPECT_EQ(failure([&] { Database::open(settingsOf(clerkA_)); }),
              QStringLiteral("后台数据库的结构版本(%1)比本程序支持的版本(%2)新，请升级程序").arg(latest + 1).arg(latest));
    ASSERT_EQ(psql(admin_, QStringLiteral("DELETE FROM schema_version WHERE version = %1").arg(latest + 1)).code, 0);
    // A least-privilege clerk opens the current one.
    EXPECT_NO_THROW(Database::open(settingsOf(clerkA_)));
}

// A role without the right to the schema, or to read it, is told so before anything else.
TEST_F(RightsTest, ASchemaClosedToTheRoleIsNamedSo)
{
    // The clerks reach the schema through PUBLIC. PostgreSQL carries out a superuser's REVOKE as
    // if the owner had issued it, so this takes back what the administrator granted.
    superuser(QStringLiteral("REVOKE USAGE ON SCHEMA %1 FROM PUBLIC").arg(schema_));
    EXPECT_EQ(failure([&] { Database::open(settingsOf(clerkA_)); }),
              QStringLiteral("当前用户无权使用后台数据库所在的模式，或该模式不存在"));
    // Opens the schema again before closing the version table, so only one right is missing at a
    // time and each check meets its own message.
    superuser(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO PUBLIC; REVOKE SELECT ON %1.schema_version FROM PUBLIC").arg(schema_));
    EXPECT_EQ(failure([&] { Database::open(settingsOf(clerkA_)); }), QStringLiteral("当前用户无权读取后台数据库"));
    // Restores the last right; otherwise every later test that opens the database as a clerk would
    // fail.
    superuser(QStringLiteral("GRANT SELECT ON %1.schema_version TO PUBLIC").arg(schema_));
    EXPECT_NO_THROW(Database::open(settingsOf(clerkA_)));
}

// Connection failures in the program's words, whatever the server or libpq said.
TEST_F(RightsTest, ConnectFailuresAreNamedInTheProgramsWords)
{
    const QString password = QStringLiteral("pw_") + schema_;
    // The role is created without a password and put in the group kx_password_login, whose members
    // the test server must ask for one. Its login then fails because a password is needed, not
    // because a wrong one was given.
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
    // Each case appends one setting to a working connection string, so just that setting causes
    // the failure. The start of the text is compared, which leaves room for added detail, and that
    // detail must not contain driver text either.
    for (const Case& c : cases) {
        ConnectionSettings s;
        s.engine = ConnectionSettings::Engine::PostgreSQL;
        s.connectionString = c.connection;
        const QString message = failure([&] { Database::open(s); });
        EXPECT_TRUE(message.startsWith(c.message)) << c.connection.toStdString() << ": " << message.toStdString();
        EXPECT_FALSE(hasDriverText(message)) << message.toStdString();
    }
    // The same failure through the command line, to show that the tool passes the message on and
    // ends with exit code 1.
    const Outcome listed = runProgram(qEnvironmentVariable("KX_BIN_DIR") + QStringLiteral("/kxbackoffice"),
                                      {QStringLiteral("--connection"), server_ + QStringLiteral(" port=1"), QStringLiteral("ledger"), QStringLiteral("list")});
    EXPECT_EQ(listed.code, 1);
    EXPECT_TRUE(listed.err.startsWith(QStringLiteral("无法连接后台数据库服务器"))) << listed.err.toStdString();
    superuser(QStringLiteral("DROP ROLE %1").arg(password));
}

// User codes become role names: checked first, then quoted by the server, never spliced in.
TEST_F(RightsTest, UserCodesBecomeRoleNamesExactlyOrAreRefused)
{
    // The code holds a single quote, double quotes, blanks and a semicolon, so it works as a role
    // name only if it is quoted properly. Cut to 40 ASCII characters, it stays below the 63-byte
    // limit tested further down.
    const QString awkward = QStringLiteral("o'b \"x\"; DROP ROLE %1 --").arg(admin_).left(40);
    const Outcome added = tool(admin_, {QStringLiteral("user"), QStringLiteral("add"), awkward, QStringLiteral("--name"), QStringLiteral("X")});
    ASSERT_EQ(added.code, 0) << added.err.toStdString();
    const Outcome role = runProgram(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-d"), server_, QStringLiteral("-c"),
                                                             QStringLiteral("SELECT rolname FROM pg_roles WHERE rolcanlogin AND rolname = $$%1$$").arg(awkward)});
    // Equality with the whole code shows that the role's name was neither shortened nor changed.
    // The query uses dollar quoting, so the quotes inside the code need no doubling.
    EXPECT_EQ(role.out, awkward);
    EXPECT_EQ(psql(admin_, QStringLiteral("SELECT 1")).code, 0) << "the administrator is still there";
    // As an identifier the name needs double quotes around it and each inner one doubled, so "x"
    // becomes ""x"". The user row goes too, since other tests expect exactly two users.
    superuser(QStringLiteral("DELETE FROM %1.users WHERE code = $$%2$$; DROP ROLE %3").arg(schema_, awkward, QStringLiteral("\"") + QString(awkward).replace(u'"', QStringLiteral("\"\"")) + u'"'));
    // PostgreSQL reserves PUBLIC and names starting with pg_. The last code is 22 characters of 3
    // bytes each in UTF-8, 66 bytes in all; 21 would make exactly 63. The server would cut a
    // longer name, and the role would no longer match the user code.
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

// A clerk may take the advisory locks that imports and voucher loads take (they need no right),
// or lock the mapping while clerks may write it, and then wait for ten minutes. Another clerk's
// import and export, and the administrator's voucher load, end within the lock timeout of their
// settings, saying that the back office is busy.
TEST_F(RightsTest, AClerkHoldingLocksStallsNoOneBeyondTheLockTimeout)
{
    const QString busy = QStringLiteral("后台数据库正忙：另一用户正在修改数据，请稍后再试");
    const QString ini = iniOf(clerkB_, QStringLiteral("impatient.ini"), QString(), QStringLiteral("LockTimeout=2\n"));
    const auto timedHost = [&](const QStringList& command) {
        QElapsedTimer timer;
        timer.start();
        const Outcome r = runProgram(qEnvironmentVariable("KX_BIN_DIR") + QStringLiteral("/kxhost"),
                                     QStringList {QStringLiteral("--ini"), ini} + command, {}, hostEnvironment(), 60000);
        return std::make_pair(r, timer.elapsed());
    };
    const QStringList import = {QStringLiteral("import"), mappingOfB()};
    const QStringList exportMarch = {QStringLiteral("export"), QStringLiteral("--funds"), QStringLiteral("002"),
                                     QStringLiteral("--from"), QStringLiteral("2024-03-01"), QStringLiteral("--to"),
                                     QStringLiteral("2024-03-31"), QStringLiteral("--out"), scratch_->filePath(QStringLiteral("busy.xlsx"))};
    {
        // The lock of ledger set B's mapping, taken by clerk A, who has no right on B.
        Holder holder(clerkA_, QStringLiteral("SELECT pg_advisory_xact_lock(%1, %2)").arg(0x6B786D70).arg(setB_));
        ASSERT_TRUE(holder.holds()) << holder.refusal().toStdString();
        const auto [r, ms] = timedHost(import);
        EXPECT_EQ(r.code, 4) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(busy)) << r.err.toStdString();
        EXPECT_FALSE(hasDriverText(r.err)) << r.err.toStdString();
        EXPECT_LT(ms, 20000);
        // The export needs no such lock.
        const auto [e, exportMs] = timedHost(exportMarch);
        EXPECT_EQ(e.code, 0) << e.err.toStdString();
    }
    {
        Holder holder(clerkA_, QStringLiteral("LOCK TABLE mapping IN ACCESS EXCLUSIVE MODE"));
        if (!holder.holds()) {
            // Once clerks may no longer write the mapping directly, they cannot lock it either.
            EXPECT_TRUE(holder.refusal().contains(QStringLiteral("permission denied"))) << holder.refusal().toStdString();
        } else {
            for (const QStringList& command : {import, exportMarch}) {
                const auto [r, ms] = timedHost(command);
                EXPECT_EQ(r.code, 4) << command.first().toStdString() << ": " << r.err.toStdString();
                EXPECT_TRUE(r.err.contains(busy)) << r.err.toStdString();
                EXPECT_FALSE(hasDriverText(r.err)) << r.err.toStdString();
                EXPECT_LT(ms, 20000) << command.first().toStdString();
            }
        }
    }
    {
        // The lock that numbers vouchers: the administrator's voucher load.
        Holder holder(clerkA_, QStringLiteral("SELECT pg_advisory_xact_lock(%1, 0)").arg(0x6B787663));
        ASSERT_TRUE(holder.holds()) << holder.refusal().toStdString();
        const QString csv = oneVoucherCsv(QStringLiteral("stalled.csv"), 77);
        QElapsedTimer timer;
        timer.start();
        const Outcome load = tool(admin_, {QStringLiteral("--lock-timeout"), QStringLiteral("2"), QStringLiteral("vouchers"),
                                           QStringLiteral("load"), csv});
        EXPECT_EQ(load.code, 1) << load.err.toStdString();
        EXPECT_EQ(load.err, busy);
        EXPECT_LT(timer.elapsed(), 20000);
    }
    EXPECT_EQ(psql(admin_, QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE v_number = 77")).out, QStringLiteral("0"));
}

// The server ending the session mid-run (as it does when it stops: every backend gets the same
// "terminating connection") is told as a lost connection, with no driver text anywhere.
TEST_F(RightsTest, AConnectionLostMidRunIsToldInTheProgramsWords)
{
    Holder holder(clerkA_, QStringLiteral("SELECT pg_advisory_xact_lock(%1, %2)").arg(0x6B786D70).arg(setB_));
    ASSERT_TRUE(holder.holds()) << holder.refusal().toStdString();
    const QString name = QStringLiteral("kxhost_") + schema_;
    const QString ini = iniOf(clerkB_, QStringLiteral("lost.ini"), QStringLiteral("application_name=") + name, QString());
    // Once the import waits for the lock, its session goes.
    const Outcome ended = endedWhileWaitingForALock(ini, name, {QStringLiteral("import"), mappingOfB()});
    EXPECT_EQ(ended.code, 4) << ended.err.toStdString();
    EXPECT_TRUE(ended.err.contains(QStringLiteral("与后台数据库服务器的连接已断开"))) << ended.err.toStdString();
    EXPECT_FALSE(ended.err.contains(QStringLiteral("语句"))) << ended.err.toStdString();
    EXPECT_FALSE(hasDriverText(ended.err)) << ended.err.toStdString();
}

// Every connection string that libpq takes: here a URI whose host is the server's socket
// folder, percent-encoded, with the schema in its options.
TEST_F(RightsTest, AUriWithAPercentEncodedSocketFolderConnects)
{
    const PgConnectionParams p = parsePgConnectionString(server_);
    ASSERT_TRUE(p.host.startsWith(u'/')) << "the test server listens on a socket folder";
    // Put together piece by piece: the encoded text has '%' of its own.
    const QString uri = QStringLiteral("postgresql://") + admin_ + u'@' + QString::fromLatin1(QUrl::toPercentEncoding(p.host)) + u':'
                        + QString::number(p.port) + u'/' + p.dbname + QStringLiteral("?options=")
                        + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("-c search_path=") + schema_));
    const Outcome listed = runProgram(qEnvironmentVariable("KX_BIN_DIR") + QStringLiteral("/kxbackoffice"),
                                      {QStringLiteral("--connection"), uri, QStringLiteral("ledger"), QStringLiteral("list")});
    EXPECT_EQ(listed.code, 0) << uri.toStdString() << ": " << listed.err.toStdString();
    EXPECT_TRUE(listed.out.contains(QStringLiteral("甲基金"))) << listed.out.toStdString();
}

// A password set with the tool travels as a SCRAM verifier and is what the server then asks.
TEST_F(RightsTest, APasswordSetWithTheToolLogsTheHostIn)
{
    // Skips the four characters kxr_ of the schema name and keeps the random tag, so this clerk is
    // as unique on the server as the others.
    const QString clerk = QStringLiteral("clerkc_") + schema_.mid(4);
    Outcome r = tool(admin_, {QStringLiteral("user"), QStringLiteral("add"), clerk, QStringLiteral("--name"), QStringLiteral("丙"), QStringLiteral("--password")},
                     "c-secret\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(tool(admin_, {QStringLiteral("user"), QStringLiteral("grant"), clerk, QStringLiteral("001")}).code, 0);
    // Puts the clerk in the group that has to log in with a password. Without this the server
    // could admit the clerk whatever is typed, and the wrong password below would not be noticed.
    superuser(QStringLiteral("GRANT kx_password_login TO %1").arg(clerk));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("kx.ini"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The INI names the administrator, while --user names the clerk and the password comes from
    // standard input. The refusal of the wrong password shows that the INI's role does not step in
    // for the clerk.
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
    // The wrong password comes first, so the success after it shows that the password made the
    // difference, all other arguments being equal.
    const Outcome wrong = exportAs("c-wrong");
    EXPECT_EQ(wrong.code, 1);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("后台数据库服务器拒绝了登录"))) << wrong.err.toStdString();
    EXPECT_FALSE(hasDriverText(wrong.err)) << wrong.err.toStdString();
    const Outcome right = exportAs("c-secret");
    EXPECT_EQ(right.code, 0) << right.err.toStdString();

    // Takes away the right, then the user row, then the role, so the suite is back to two users.
    ASSERT_EQ(tool(admin_, {QStringLiteral("user"), QStringLiteral("revoke"), clerk, QStringLiteral("001")}).code, 0);
    superuser(QStringLiteral("DELETE FROM %1.users WHERE code = '%2'; DROP ROLE %2").arg(schema_, clerk));
}

} // namespace
} // namespace kx::backoffice::test
