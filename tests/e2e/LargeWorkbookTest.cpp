// `kxhost import` of workbooks far larger than any mapping, under a data limit of 512 MiB: the
// import keeps nine columns, and expands repeated cells only within them, so both are read
// whole and their one mapping row goes in.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class LargeWorkbook : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        database_ = home_.filePath(QStringLiteral("backoffice.db"));
        const ProgramRun demo = run(QStringLiteral("kxbackoffice"), {QStringLiteral("--database"), database_, QStringLiteral("demo")});
        ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    }

    static QString bin(const QString& program) { return QDir(qEnvironmentVariable("KX_BIN_DIR")).filePath(program); }

    ProgramRun run(const QString& program, const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(program.startsWith(u'/') ? program : bin(program), args);
        if (!p.waitForStarted(10000))
            return {};
        p.waitForFinished(600000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    // Code and name of the first ledger set, from the admin tool's list.
    QStringList firstLedgerSet()
    {
        const ProgramRun r = run(QStringLiteral("kxbackoffice"), {QStringLiteral("--database"), database_, QStringLiteral("ledger"), QStringLiteral("list")});
        static const QRegularExpression line(QStringLiteral("^\\d+\\s+(\\d+)\\s+(\\S+)"));
        for (const QString& l : r.out.split(u'\n'))
            if (const auto m = line.match(l); m.hasMatch())
                return {m.captured(1), m.captured(2)};
        return {};
    }

    QTemporaryDir home_;
    QString database_;
};

TEST_F(LargeWorkbook, ReadWithinADataLimitOf512MiB)
{
    const QStringList set = firstLedgerSet();
    ASSERT_EQ(set.size(), 2);
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const ProgramRun made = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KX_E2E_LARGE_WORKBOOKS), files.path(), set[1]});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();

    for (const char* name : {"numbers.xlsx", "repeated.ods"}) {
        SCOPED_TRACE(name);
        const ProgramRun r = run(QStringLiteral("/usr/bin/prlimit"),
                                 {QStringLiteral("--data=%1").arg(512ll * 1024 * 1024), bin(QStringLiteral("kxhost")), QStringLiteral("--database"),
                                  database_, QStringLiteral("import"), files.filePath(QLatin1String(name))});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("导入完成"))) << r.out.toStdString();
        const ProgramRun shown = run(QStringLiteral("kxbackoffice"), {QStringLiteral("--database"), database_, QStringLiteral("mapping"), QStringLiteral("show"), set[0]});
        EXPECT_TRUE(shown.out.contains(QStringLiteral("99990000"))) << shown.out.toStdString();
        // The mapping is the workbook's one row and nothing else.
        EXPECT_EQ(shown.out.count(QStringLiteral("9001")), 1) << shown.out.toStdString();
    }
}

} // namespace
