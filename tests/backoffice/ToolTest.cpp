// kxbackoffice driven from outside, as an administrator uses it, on a temporary SQLite file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the command-line tool as a separate process for each step and judges it by its exit code
// and its two output streams, which a ToolRun carries back to the test. The fixture gives each
// test a new temporary folder, so a test builds its own back office with init or demo first. The
// database file carries the state from one run to the next, so the order of runs within a test
// matters. The tests expect 0 for success, 1 for a refused operation and 2 for a wrong command
// line; -1 stands for a process that did not end normally.
struct ToolRun {
    int code = -1;
    QString out;
    QString err;
};

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        tool = qEnvironmentVariable("KX_BIN_DIR") + QStringLiteral("/kxbackoffice");
        ASSERT_TRUE(QFile::exists(tool)) << tool.toStdString();
        database = dir.filePath(QStringLiteral("data/backoffice.db"));
    }

    // limit: the file-size limit the tool runs under, as prlimit sets it from a user's shell.
    ToolRun run(QStringList args, const QByteArray& input = {}, bool withDatabase = true, qint64 limit = 0)
    {
        // Added after the test's own arguments. A test that names a database itself, or wants the
        // default one, passes false.
        if (withDatabase)
            args << QStringLiteral("--database") << database;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Sends the default database into the temporary folder; without it an init that names no
        // database would write into the data folder of whoever runs the tests.
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("xdg")));
        p.setProcessEnvironment(env);
        // prlimit sets the limit and then becomes the tool, so the exit code or signal seen here
        // is the tool's own. The -- keeps the tool's options from being read as prlimit's.
        if (limit > 0)
            p.start(QStringLiteral("/usr/bin/prlimit"), QStringList {QStringLiteral("--fsize=%1").arg(limit), QStringLiteral("--"), tool} + args);
        else
            p.start(tool, args);
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
        // returning ToolRun cannot do.
        EXPECT_TRUE(p.waitForStarted());
        p.write(input);
        // Gives the tool an end of input, so a command that reads standard input does not wait for
        // more until the two minutes run out.
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000));
        // exitCode() means something only after a normal exit, so a tool ended by a signal comes
        // back as -1 and matches none of the expected codes.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    QTemporaryDir dir;
    QString tool;
    QString database;
};

TEST_F(ToolTest, HelpAndUsageErrorsHaveTheirExitCodes)
{
    ToolRun r = run({QStringLiteral("--help")}, {}, false);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("demo")));
    // KX_TEST_DATA lies two levels below the root of the sources. The guides named in the help are
    // looked up there, so renaming one without changing the help fails.
    const QDir sources(qEnvironmentVariable("KX_TEST_DATA") + QStringLiteral("/../.."));
    for (const char* guide : {"docs/accountant-guide.md", "docs/administrator-guide.md"}) {
        EXPECT_TRUE(r.out.contains(QLatin1String(guide))) << guide;
        EXPECT_TRUE(QFileInfo::exists(sources.filePath(QLatin1String(guide)))) << guide;
    }
    r = run({QStringLiteral("vouchers"), QStringLiteral("load"), QStringLiteral("--help")}, {}, false);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("ledger_set,voucher_no,date"))) << "the CSV columns are documented";
    EXPECT_EQ(run({}, {}, false).code, 2);
    EXPECT_EQ(run({QStringLiteral("nonsense")}).code, 2);
    EXPECT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("x")}).code, 2) << "--name is required";
    // The list names --database itself, so run must not add a second one. A file and a connection
    // together are a usage error, 2, not a refused operation, 1.
    EXPECT_EQ(run({QStringLiteral("init"), QStringLiteral("--database"), QStringLiteral("a"), QStringLiteral("--connection"),
                   QStringLiteral("host=x")},
                  {}, false)
                  .code,
              2);
}

TEST_F(ToolTest, InitCreatesTheDefaultDatabaseWhenNoneIsNamed)
{
    const ToolRun r = run({QStringLiteral("init")}, {}, false);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("xdg/kx/backoffice.db"))));
}

TEST_F(ToolTest, ConnectionWithPasswordIsRefused)
{
    const ToolRun r = run({QStringLiteral("init"), QStringLiteral("--connection"), QStringLiteral("host=localhost password=x")}, {}, false);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("不允许写密码"))) << r.err.toStdString();
}

TEST_F(ToolTest, DemoWritesTheBackOfficeAndAWorkbookMatchingItsMapping)
{
    ToolRun r = run({QStringLiteral("demo"), QStringLiteral("--lines"), QStringLiteral("2000"), QStringLiteral("--workbook")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString workbook = dir.filePath(QStringLiteral("data/demo-mapping.xlsx"));
    EXPECT_TRUE(r.out.contains(workbook)) << "the default path is printed: " << r.out.toStdString();
    ASSERT_TRUE(QFile::exists(workbook));

    // The workbook through an independent reader: sheet names, header rows, data from row 6.
    const QString script = QStringLiteral(
        "import openpyxl, sys\n"
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "for ws in wb.worksheets:\n"
        "    rows = [r for r in ws.iter_rows(min_row=6, max_col=9, values_only=True) if r[0]]\n"
        "    print(ws.title, len(rows), rows[0][0], rows[0][4], rows[0][1], ws.cell(5, 5).value)\n");
    // The script prints one line for each sheet: title, number of rows from row 6 on with a value
    // in column A, columns A, E and B of the first such row, and the header in E5. A sheet without
    // data makes rows[0] fail, so lines are missing and the count below shows Python's error.
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, workbook});
    ASSERT_TRUE(py.waitForFinished(60000));
    const QStringList sheets = QString::fromUtf8(py.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(sheets.size(), 5) << py.readAllStandardError().toStdString();
    // 23 rows, the first with 1002, 10020000 and 001; mapping show below must give the same count
    // and values from the database.
    EXPECT_TRUE(sheets[0].startsWith(QStringLiteral("稳健增长证券投资基金 23 1002 10020000 001 Sun科目代码"))) << sheets[0].toStdString();

    r = run({QStringLiteral("mapping"), QStringLiteral("show"), QStringLiteral("稳健增长证券投资基金")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("（23条）")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("1002      001  D01  BS  10020000      P10      KX"))) << r.out.toStdString();

    r = run({QStringLiteral("demo")});
    EXPECT_EQ(r.code, 1) << "demo data goes only into an empty back office";
}

TEST_F(ToolTest, UsersPasswordsAndRights)
{
    ASSERT_EQ(run({QStringLiteral("demo"), QStringLiteral("--lines"), QStringLiteral("10")}).code, 0);
    ToolRun r = run({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("wang"), QStringLiteral("--name"),
                     QStringLiteral("王会计"), QStringLiteral("--password")},
                    "s3cret-pw\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("s3cret")));
    // Grants two ledger sets in one call, one by code and one by name. Revoking 001 leaves the
    // named one, listed as 004; the newline right after 004 in the pattern shows that nothing else
    // is left.
    r = run({QStringLiteral("user"), QStringLiteral("grant"), QStringLiteral("wang"), QStringLiteral("001"),
             QStringLiteral("鼎盛货币市场基金")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = run({QStringLiteral("user"), QStringLiteral("revoke"), QStringLiteral("wang"), QStringLiteral("001")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = run({QStringLiteral("user"), QStringLiteral("list")});
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("wang +王会计 +有 +004\\n")))) << r.out.toStdString();

    EXPECT_EQ(run({QStringLiteral("user"), QStringLiteral("grant"), QStringLiteral("wang"), QStringLiteral("999")}).code, 1);
    EXPECT_EQ(run({QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("wang")}, "\n").code, 1) << "empty password";
    EXPECT_EQ(run({QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("nobody")}, "pw\n").code, 1);
    r = run({QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("wang"), QStringLiteral("--clear")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = run({QStringLiteral("user"), QStringLiteral("list")});
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("wang +王会计 +无")))) << r.out.toStdString();
}

TEST_F(ToolTest, DuplicatesAreRefusedInTheToolsOwnWords)
{
    ASSERT_EQ(run({QStringLiteral("demo"), QStringLiteral("--lines"), QStringLiteral("10")}).code, 0);
    // Run in this order on one database: the third case has no message because it must succeed,
    // and the user it adds makes the fourth a duplicate. 001 and its account 1002 come from demo.
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{QStringLiteral("ledger"), QStringLiteral("account"), QStringLiteral("001"), QStringLiteral("1002"),
          QStringLiteral("银行存款")},
         "账套[001]已有科目[1002]"},
        {{QStringLiteral("ledger"), QStringLiteral("add"), QStringLiteral("001"), QStringLiteral("新基金")}, "账套[001]已存在"},
        {{QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("wang"), QStringLiteral("--name"), QStringLiteral("王会计")}, nullptr}, // the first one passes
        {{QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("wang"), QStringLiteral("--name"), QStringLiteral("王会计")}, "用户[wang]已存在"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.args);
        if (!c.message) {
            ASSERT_EQ(r.code, 0) << r.err.toStdString();
            continue;
        }
        EXPECT_EQ(r.code, 1) << c.message;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        // Wording of SQLite, PostgreSQL and Qt's SQL layer for a broken unique key; none of it may
        // reach the administrator, in whatever case it is written.
        for (const char* raw : {"UNIQUE", "constraint", "Unable to fetch row", "duplicate key"})
            EXPECT_FALSE(r.err.contains(QLatin1String(raw), Qt::CaseInsensitive)) << r.err.toStdString();
    }
}

// A file-size limit (ulimit -f) ends no command half way: the write fails and says why.
TEST_F(ToolTest, AFileSizeLimitIsToldNotDiedOf)
{
    // 256 * 1024 is 262144 bytes for any one file, too little for 20000 lines. A tool killed by
    // SIGXFSZ would come back as -1, so the 1 shows that it lived to report the failed write.
    const ToolRun r = run({QStringLiteral("demo"), QStringLiteral("--lines"), QStringLiteral("20000")}, {}, true, 256 * 1024);
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("文件超过了允许的大小"))) << r.err.toStdString();
}

TEST_F(ToolTest, VoucherCsvLoadsOrNamesTheBadLine)
{
    // Only init and demo make a file that --database names; any other command says it is not there.
    const ToolRun missing = run({QStringLiteral("ledger"), QStringLiteral("add"), QStringLiteral("101"), QStringLiteral("新基金")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("后台数据库文件不存在：") + database)) << missing.err.toStdString();
    EXPECT_FALSE(QFile::exists(database));
    ASSERT_EQ(run({QStringLiteral("init")}).code, 0);
    ASSERT_EQ(run({QStringLiteral("ledger"), QStringLiteral("add"), QStringLiteral("101"), QStringLiteral("新基金")}).code, 0);
    for (const char* account : {"1002", "3001"})
        ASSERT_EQ(run({QStringLiteral("ledger"), QStringLiteral("account"), QStringLiteral("101"),
                       QString::fromUtf8(account), QStringLiteral("科目")})
                      .code,
                  0);
    const QString csv = dir.filePath(QStringLiteral("v.csv"));
    // Each call replaces the previous content, and the file closes at the end of the lambda, so
    // the text is written out before the tool starts.
    auto write = [&](const char* body) {
        QFile f(csv);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write("ledger_set,voucher_no,date,type,preparer,reviewer,line_no,account,description,dc,amount,currency,foreign_amount,rate\n");
        f.write(body);
    };
    write("101,1,2024-05-01,记,张三,,1,1002,申购,D,100.00,,,\n101,1,2024-05-01,记,张三,,2,3001,申购,C,100.00,,,\n"
          "101,2,2024-05-02,记,张三,,1,1002,x,D,1,,,\n101,2,2024-05-02,记,张三,,2,3002,x,C,1,,,\n");
    ToolRun r = run({QStringLiteral("vouchers"), QStringLiteral("load"), csv});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("第5行："))) << r.err.toStdString();
    write("101,1,2024-05-01,记,张三,,1,1002,申购,D,100.00,,,\n101,1,2024-05-01,记,张三,,2,3001,申购,C,100.00,,,\n");
    // Voucher 1 was also in the refused file. That it loads now, while a repeated number is
    // refused below, shows that the refused load stored nothing, not even its good voucher.
    r = run({QStringLiteral("vouchers"), QStringLiteral("load"), csv});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("已载入1张凭证，2行分录"))) << r.out.toStdString();
    r = run({QStringLiteral("vouchers"), QStringLiteral("load"), csv});
    EXPECT_EQ(r.code, 1) << "the same voucher number twice";
}

} // namespace
