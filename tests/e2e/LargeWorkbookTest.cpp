// `kxhost import` of workbooks far larger than any mapping, under a data limit of 512 MiB: the
// import keeps nine columns, and expands repeated cells only within them, so both are read
// whole and their one mapping row goes in.
#include "tests/e2e/ProgramRun.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kx::testing;

namespace {

class LargeWorkbook : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        database_ = home_.filePath(QStringLiteral("backoffice.db"));
        const ProgramRun demo = run(QStringLiteral("kxbackoffice"), {QStringLiteral("--database"), database_, QStringLiteral("demo")});
        ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    }

    ProgramRun run(const QString& program, const QStringList& args)
    {
        RunOptions options;
        options.waitMs = 600000;
        return runProgram(program, args, home_.path(), options);
    }

    // Code and name of the first ledger set, from the admin tool's list.
    QStringList firstLedgerSet()
    {
        const ProgramRun r = run(QStringLiteral("kxbackoffice"), {QStringLiteral("--database"), database_, QStringLiteral("ledger"), QStringLiteral("list")});
        return listedLedgerSets(r.out).value(0);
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
                                 {QStringLiteral("--data=%1").arg(512ll * 1024 * 1024), programPath(QStringLiteral("kxhost")), QStringLiteral("--database"),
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
