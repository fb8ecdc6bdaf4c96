// kxbackoffice's mapping commands driven from outside as the administrator, on a SQLite file
// and on the PostgreSQL server the tests start: the history, the comparison of versions, the
// restore and its undoing, pruning, and the to-do list of accounts without a target code.
#include "BackOfficeFixture.h"

#include "backoffice/mapping/MappingStore.h"
#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/users/LedgerSetStore.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>

namespace kx::backoffice::test {
namespace {

// Calls the tool as one process per command and checks its exit code, its output and what a
// following command reports. The rows are put in directly through MappingStore, while their
// history is read through the tool. Each replacement, be it an import or a restore, keeps the
// mapping it replaces as the next version, so the user and time of a version tell when it was
// replaced, not when it came in. Exit code 1 comes with a message about a request the data does
// not allow, and 2 marks a wrong command line.
struct ToolRun {
    int code = -1;
    QString out;
    QString err;
    QByteArray bytes; // standard output as written
};

// Fills only three of the nine columns. Note the order: the Sun code comes before T1, other than
// in the workbook. Passing "" as sun makes an entry that exists but has no target code, which the
// test of check needs.
MappingEntry row(const char* kx, const char* sun, const char* t1 = "")
{
    MappingEntry e;
    e.kxCode = QString::fromUtf8(kx);
    e.sunCode = QString::fromUtf8(sun);
    e.t[0] = QString::fromUtf8(t1);
    return e;
}

// Works on the seeded ledger sets 001 甲基金 (fund1) and 002 乙公司 (fund2); the tests count on both
// having no versions at the start.
class MappingTool : public SeededBackOfficeTest {
protected:
    // The database arguments are appended after those of the command, so a test writes only the
    // command and its own options. No role is passed, so on PostgreSQL the tool connects with the
    // fixture's connection string as it is.
    ToolRun run(const QStringList& args)
    {
        QStringList all = args;
        if (GetParam() == Engine::SQLite)
            all << QStringLiteral("--database") << settings().sqlitePath;
        else
            all << QStringLiteral("--connection") << settings().connectionString;
        QProcess p;
        p.start(QDir(qEnvironmentVariable("KX_BIN_DIR")).filePath(QStringLiteral("kxbackoffice")), all);
        EXPECT_TRUE(p.waitForFinished(60000));
        ToolRun r;
        // A crash becomes -1, which cannot be mistaken for the codes 0, 1 and 2 the tests expect.
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        // The raw bytes are kept because decoding loses something: fromUtf8() drops a byte order
        // mark at the start, and the CSV test has to see it.
        r.bytes = p.readAllStandardOutput();
        r.out = QString::fromUtf8(r.bytes);
        r.err = QString::fromUtf8(p.readAllStandardError()).trimmed();
        return r;
    }
    // Puts the mapping command group in front; the arguments of run() follow at the end.
    ToolRun mapping(const QString& command, QStringList args)
    {
        return run(QStringList {QStringLiteral("mapping"), command} + args);
    }

    // Two imports of ledger set 001 by alice: version 1 is the empty mapping before the first,
    // version 2 the first import's three rows.
    void importTwice()
    {
        // The connection is opened as alice and her name is also given to the store, as the
        // history test expects it in the column of who replaced a version.
        auto alice = openAs(QStringLiteral("alice"), QStringLiteral("secret-1"));
        MappingStore store(*alice, QStringLiteral("alice"));
        // From the first replacement to the second, 1002 gets a new Sun code, 3001 goes, 6605
        // comes and 100201 stays as it is. That makes one row of each kind for the diff, and both
        // mappings have three rows.
        store.replace(fund1, {row("1002", "S-1002", "a"), row("100201", "S-100201"), row("3001", "S-3001")});
        store.replace(fund1, {row("1002", "S-1002-new", "a"), row("100201", "S-100201"), row("6605", "S-6605")});
    }

    // Empty lines are dropped, so the newline at the end of the output gives no extra element and
    // the counts below are those of printed lines.
    static QStringList lines(const QString& out) { return out.split(u'\n', Qt::SkipEmptyParts); }
    // The tool's table row as cells, blanks between them collapsed.
    static QString cellsOf(const QString& line) { return line.simplified(); }
};

// Covers an empty history first and then the two versions of importTwice(). The ledger set is
// named once by its code and once by its name; both have to work.
TEST_P(MappingTool, HistoryListsTheVersionsWithWhoReplacedThemAndWhen)
{
    ToolRun r = mapping(QStringLiteral("history"), {QStringLiteral("--ledger"), QStringLiteral("001")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Having no versions yet is a plain answer with code 0 here, whereas diff treats the same
    // state as an error.
    EXPECT_EQ(r.out, QStringLiteral("账套[001 甲基金]的科目对照还没有历史版本（当前0条）\n"));

    importTwice();
    r = mapping(QStringLiteral("history"), {QStringLiteral("--ledger"), QStringLiteral("甲基金")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList out = lines(r.out);
    ASSERT_EQ(out.size(), 6) << r.out.toStdString(); // heading, titles, rule, two versions, current
    EXPECT_EQ(out[0], QStringLiteral("账套[001 甲基金]的科目对照历史（2个版本）"));
    EXPECT_EQ(cellsOf(out[1]), QStringLiteral("版本 条数 被替换时间 替换人 替换方式 状态"));
    // One digit each for version and row count is enough for this history. The time is captured,
    // as it can only be checked within limits.
    const QRegularExpression version(QStringLiteral("^(\\d) (\\d) (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) alice 导入$"));
    for (int v = 1; v <= 2; ++v) {
        // The first three lines are heading, titles and rule, so version 1 stands in out[3] and
        // version 2 in out[4].
        const QRegularExpressionMatch m = version.match(cellsOf(out[2 + v]));
        ASSERT_TRUE(m.hasMatch()) << out[2 + v].toStdString();
        EXPECT_EQ(m.captured(1), QString::number(v));
        // Version 1 is the empty mapping the first import replaced, hence 0 rows; version 2 holds
        // the three rows the second one replaced.
        EXPECT_EQ(m.captured(2), v == 1 ? QStringLiteral("0") : QStringLiteral("3"));
        const QDateTime at = QDateTime::fromString(m.captured(3), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // fromString() takes the text as local time. If the tool printed UTC, the difference would
        // be hours wherever the local zone is not UTC. The two minutes leave room for a slow run.
        EXPECT_LE(std::abs(at.secsTo(QDateTime::currentDateTime())), 120) << "local time of the replacement";
    }
    // The current mapping is listed last without a version number, time or user, because nothing
    // has replaced it yet.
    EXPECT_EQ(cellsOf(out[5]), QStringLiteral("当前 3"));

    r = mapping(QStringLiteral("history"), {QStringLiteral("--ledger"), QStringLiteral("009")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, QStringLiteral("账套[009]不存在"));
    EXPECT_EQ(mapping(QStringLiteral("history"), {}).code, 2) << "--ledger is required";
}

// Goes from the default comparison, row by row, to a table of --from and --to combinations, where
// the first line is enough.
TEST_P(MappingTool, DiffShowsRowsAddedRemovedAndChanged)
{
    ToolRun r = mapping(QStringLiteral("diff"), {QStringLiteral("--ledger"), QStringLiteral("001")});
    // Without a version there is nothing to compare the current mapping with, so this is an error
    // and not an empty difference.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, QStringLiteral("账套[001 甲基金]的科目对照还没有历史版本"));

    importTwice();
    // By default the last import against the version it replaced.
    r = mapping(QStringLiteral("diff"), {QStringLiteral("--ledger"), QStringLiteral("001")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QStringList out = lines(r.out);
    ASSERT_EQ(out.size(), 7) << r.out.toStdString();
    // The defaults are the latest version and the current mapping. Of the codes, 6605 was added,
    // 3001 removed and 1002 changed; 100201 is the same on both sides and is not listed.
    EXPECT_EQ(out[0], QStringLiteral("账套[001 甲基金]的科目对照：版本2 → 当前：新增1条，删除1条，修改1条"));
    EXPECT_EQ(cellsOf(out[1]), QStringLiteral("变化 kxCode T1 T2 T3 sunCode T4 T5 T6 T8"));
    // out[2] is the rule under the titles. Added rows come first, then the removed ones, and last
    // the changed ones as a pair of lines, before and after.
    EXPECT_EQ(cellsOf(out[3]), QStringLiteral("新增 6605 S-6605"));
    EXPECT_EQ(cellsOf(out[4]), QStringLiteral("删除 3001 S-3001"));
    EXPECT_EQ(cellsOf(out[5]), QStringLiteral("修改前 1002 a S-1002"));
    EXPECT_EQ(cellsOf(out[6]), QStringLiteral("修改后 1002 a S-1002-new"));

    // Shows what a left-out option stands for: --to 2 alone compares with the version before it,
    // 1, and --from 1 alone with the current mapping. --to 1 alone therefore fails, as nothing
    // comes before version 1. From 2 to 1 the three rows count as removed, the reverse of 1 to 2.
    struct Case {
        QStringList args;
        int code;
        QString first; // first line of standard output, or the error
    } cases[] = {
        {{QStringLiteral("--from"), QStringLiteral("1"), QStringLiteral("--to"), QStringLiteral("2")}, 0, QStringLiteral("账套[001 甲基金]的科目对照：版本1 → 版本2：新增3条，删除0条，修改0条")},
        {{QStringLiteral("--to"), QStringLiteral("2")}, 0, QStringLiteral("账套[001 甲基金]的科目对照：版本1 → 版本2：新增3条，删除0条，修改0条")},
        {{QStringLiteral("--from"), QStringLiteral("1")}, 0, QStringLiteral("账套[001 甲基金]的科目对照：版本1 → 当前：新增3条，删除0条，修改0条")},
        {{QStringLiteral("--from"), QStringLiteral("2"), QStringLiteral("--to"), QStringLiteral("2")}, 0, QStringLiteral("账套[001 甲基金]的科目对照：版本2 → 版本2：没有差别")},
        {{QStringLiteral("--from"), QStringLiteral("2"), QStringLiteral("--to"), QStringLiteral("1")}, 0, QStringLiteral("账套[001 甲基金]的科目对照：版本2 → 版本1：新增0条，删除3条，修改0条")},
        {{QStringLiteral("--to"), QStringLiteral("1")}, 1, QStringLiteral("账套[001 甲基金]的科目对照版本1之前没有版本")},
        {{QStringLiteral("--from"), QStringLiteral("7")}, 1, QStringLiteral("科目对照没有版本7")},
        {{QStringLiteral("--from"), QStringLiteral("0")}, 2, {}},
    };
    for (const Case& c : cases) {
        r = mapping(QStringLiteral("diff"), QStringList {QStringLiteral("--ledger"), QStringLiteral("001")} + c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString() << ": " << r.err.toStdString();
        // For code 2 only the code itself is checked; the text of that usage error is left open by
        // the empty string in the table.
        if (c.code == 0) {
            EXPECT_EQ(lines(r.out).value(0), c.first) << c.args.join(u' ').toStdString();
        } else if (c.code == 1) {
            EXPECT_EQ(r.err, c.first) << c.args.join(u' ').toStdString();
        }
    }
}

// A restore never takes a version away: it makes a new one from the mapping it replaces, and
// restoring that one undoes it.
TEST_P(MappingTool, RestoreBringsAVersionBackAndIsItselfUndone)
{
    importTwice();
    ToolRun r = mapping(QStringLiteral("restore"), {QStringLiteral("--ledger"), QStringLiteral("001"), QStringLiteral("--version"), QStringLiteral("2")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The mapping of the second import, with 1002 as S-1002-new and with 6605, becomes version 3.
    // The three rows named in the message are those of version 2.
    EXPECT_EQ(r.out, QStringLiteral("已将账套[001 甲基金]的科目对照恢复为版本2（3条）；恢复前的对照已保存为版本3\n"));
    r = run({QStringLiteral("mapping"), QStringLiteral("show"), QStringLiteral("001")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QStringList out = lines(r.out);
    // Three lines of heading, titles and rule come before the three rows, so out[3] is 1002 and
    // out[5] is 3001, the row the second import had dropped.
    ASSERT_EQ(out.size(), 6);
    EXPECT_EQ(cellsOf(out[3]), QStringLiteral("1002 a S-1002"));
    EXPECT_EQ(cellsOf(out[5]), QStringLiteral("3001 S-3001"));

    r = mapping(QStringLiteral("history"), {QStringLiteral("--ledger"), QStringLiteral("001")});
    out = lines(r.out);
    ASSERT_EQ(out.size(), 7) << r.out.toStdString();
    // Version 3 with its 3 rows. The first 3 is the version number, the second the row count; the
    // user and time between start and end are not compared.
    EXPECT_TRUE(cellsOf(out[5]).startsWith(QStringLiteral("3 3 "))) << out[5].toStdString();
    EXPECT_TRUE(cellsOf(out[5]).endsWith(QStringLiteral(" 恢复版本2"))) << out[5].toStdString();

    r = mapping(QStringLiteral("restore"), {QStringLiteral("--ledger"), QStringLiteral("001"), QStringLiteral("--version"), QStringLiteral("3")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The undoing is itself a replacement and keeps the rows of version 2 once more, now as
    // version 4.
    EXPECT_EQ(r.out, QStringLiteral("已将账套[001 甲基金]的科目对照恢复为版本3（3条）；恢复前的对照已保存为版本4\n"));
    r = mapping(QStringLiteral("diff"), {QStringLiteral("--ledger"), QStringLiteral("001"), QStringLiteral("--from"), QStringLiteral("3")});
    EXPECT_EQ(lines(r.out).value(0), QStringLiteral("账套[001 甲基金]的科目对照：版本3 → 当前：没有差别"));

    r = mapping(QStringLiteral("restore"), {QStringLiteral("--ledger"), QStringLiteral("001"), QStringLiteral("--version"), QStringLiteral("99")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, QStringLiteral("科目对照没有版本99"));
    EXPECT_EQ(mapping(QStringLiteral("restore"), {QStringLiteral("--ledger"), QStringLiteral("001")}).code, 2) << "--version is required";
    // Eight lines are heading, titles, rule, the four versions and the current mapping. Neither
    // the unknown version 99 nor the missing option has added to them.
    EXPECT_EQ(lines(mapping(QStringLiteral("history"), {QStringLiteral("--ledger"), QStringLiteral("001")}).out).size(), 8u)
        << "the refused restore kept no version";
}

// Pruning removes the rows of a version but keeps its line in the history.
TEST_P(MappingTool, PruneDropsOldVersionsAsTheAdministrator)
{
    importTwice();
    // Both versions were made a moment ago, so version 1 is given an old time directly in the
    // table. The statement names no ledger set, which is enough here as only 001 has versions.
    QSqlQuery age(SqlDatabase::of(db()).connection());
    ASSERT_TRUE(age.exec(QStringLiteral("UPDATE mapping_versions SET replaced_at = '2020-01-01T00:00:00Z' WHERE version = 1")));
    ToolRun r = mapping(QStringLiteral("prune"), {QStringLiteral("--older-than"), QStringLiteral("30")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The text between start and end contains the limit, which depends on the day the test runs,
    // so it is left out of the comparison.
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("已清理所有账套在"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("之前被替换的科目对照版本1个\n"))) << r.out.toStdString();
    const QStringList out = lines(mapping(QStringLiteral("history"), {QStringLiteral("--ledger"), QStringLiteral("001")}).out);
    // Still six lines, as before the pruning: version 1 is marked as pruned, and version 2,
    // replaced just now, is untouched.
    ASSERT_EQ(out.size(), 6);
    EXPECT_TRUE(cellsOf(out[3]).endsWith(QStringLiteral("导入 已清理"))) << out[3].toStdString();
    EXPECT_TRUE(cellsOf(out[4]).endsWith(QStringLiteral("导入"))) << out[4].toStdString();
    r = mapping(QStringLiteral("restore"), {QStringLiteral("--ledger"), QStringLiteral("001"), QStringLiteral("--version"), QStringLiteral("1")});
    EXPECT_EQ(r.code, 1);
    // The message differs from that for a version that never existed, such as 99 in the restore
    // test.
    EXPECT_EQ(r.err, QStringLiteral("科目对照版本1的数据已被清理，无法恢复"));
    // Zero days is an accepted limit. 002 has no versions, so the count is 0 and the command still
    // succeeds; the two versions of 001 lie outside its --ledger.
    r = mapping(QStringLiteral("prune"), {QStringLiteral("--older-than"), QStringLiteral("0"), QStringLiteral("--ledger"), QStringLiteral("002")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("已清理账套[002 乙公司]在")) && r.out.endsWith(QStringLiteral("版本0个\n"))) << r.out.toStdString();
    EXPECT_EQ(mapping(QStringLiteral("prune"), {}).code, 2) << "--older-than is required";
}

// A to-do list whose answer is known: 3001 and 6605 unmapped, 100202 mapped without a target
// code (and its child with it), 10020101 inheriting 1002's.
TEST_P(MappingTool, CheckListsTheAccountsWithoutATargetCodeAsATableOrCsv)
{
    // The name has double quotes and a comma, the characters a CSV field has to be quoted for.
    LedgerSetStore(db()).addAccount(fund1, QStringLiteral("10020201"), QStringLiteral("美元\"定期\",三个月"));
    // An entry with an empty Sun code ends the search upwards: 10020201 finds its parent 100202
    // and does not go on to 1002 with S1002. 10020101 has no entry on the way and does reach 1002.
    MappingStore(db()).replace(fund1, {row("1002", "S1002"), row("100202", "", "X")});
    // Amounts are in hundredths. In January 3001 has 10000 + 2000 + 125 = 12125 in three lines,
    // shown as 121.25. The voucher of 1 February lies just outside the month.
    addVoucher(fund1, 1, QDate(2024, 1, 5), {{"10020101", 'D', 10000}, {"3001", 'C', 10000}});
    addVoucher(fund1, 2, QDate(2024, 1, 20), {{"100202", 'D', 5000}, {"6605", 'C', 3000}, {"3001", 'C', 2000}});
    addVoucher(fund1, 3, QDate(2024, 1, 31), {{"10020201", 'D', 125}, {"3001", 'C', 125}});
    addVoucher(fund1, 4, QDate(2024, 2, 1), {{"6605", 'D', 700}, {"10020101", 'C', 700}});

    // The two dates are in the two accepted spellings. Both ends belong to the period: the voucher
    // of 31 January is counted.
    const QStringList january = {QStringLiteral("--ledger"), QStringLiteral("001"), QStringLiteral("--from"), QStringLiteral("2024-01-01"),
                                 QStringLiteral("--to"), QStringLiteral("20240131")};
    ToolRun r = mapping(QStringLiteral("check"), january);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList out = lines(r.out);
    ASSERT_EQ(out.size(), 7) << r.out.toStdString();
    // The six lines are three of 3001 and one each of 100202, 10020201 and 6605. The lines of
    // 10020101 are not counted, since it has a target code through 1002.
    EXPECT_EQ(out[0], QStringLiteral("账套[001 甲基金] 2024-01-01至2024-01-31：4个科目没有对应的Sun科目，共6行"));
    EXPECT_EQ(cellsOf(out[1]), QStringLiteral("科目代码 科目名称 行数 金额"));
    EXPECT_EQ(cellsOf(out[3]), QStringLiteral("100202 美元户 1 50.00"));
    EXPECT_EQ(cellsOf(out[4]), QStringLiteral("10020201 美元\"定期\",三个月 1 1.25"));
    EXPECT_EQ(cellsOf(out[5]), QStringLiteral("3001 实收基金 3 121.25"));
    // The line of 6605 is a credit of 3000 and is shown as 30.00 without a sign.
    EXPECT_EQ(cellsOf(out[6]), QStringLiteral("6605 其他费用 1 30.00"));

    r = mapping(QStringLiteral("check"), january + QStringList {QStringLiteral("--format"), QStringLiteral("csv")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Compared as bytes, because the byte order mark and the CRLF line ends are part of the
    // format. The field with quotes and a comma is enclosed in quotes and its own quotes are
    // doubled.
    EXPECT_EQ(r.bytes, QStringLiteral("\uFEFF科目代码,科目名称,行数,金额\r\n"
                                      "100202,美元户,1,50.00\r\n"
                                      "10020201,\"美元\"\"定期\"\",三个月\",1,1.25\r\n"
                                      "3001,实收基金,3,121.25\r\n"
                                      "6605,其他费用,1,30.00\r\n")
                           .toUtf8());

    // The whole of the vouchers, and a period with nothing missing.
    r = mapping(QStringLiteral("check"), {QStringLiteral("--ledger"), QStringLiteral("001")});
    // Without dates the debit of 6605 on 1 February comes in as the seventh line; the number of
    // accounts stays four.
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("账套[001 甲基金] 全部日期：4个科目没有对应的Sun科目，共7行\n"))) << r.out.toStdString();
    r = mapping(QStringLiteral("check"), {QStringLiteral("--ledger"), QStringLiteral("001"), QStringLiteral("--from"), QStringLiteral("2024-02-01")});
    // From February on only voucher 4 is left. Its 6605 has no target code, while its other
    // account inherits one.
    EXPECT_EQ(lines(r.out).value(0), QStringLiteral("账套[001 甲基金] 2024-02-01起：1个科目没有对应的Sun科目，共1行"));
    r = mapping(QStringLiteral("check"), {QStringLiteral("--ledger"), QStringLiteral("002"), QStringLiteral("--to"), QStringLiteral("2024-12-31")});
    // No voucher is added to 002 in this test, and a period without any counts as having nothing
    // missing.
    EXPECT_EQ(r.out, QStringLiteral("账套[002 乙公司] 至2024-12-31：凭证用到的科目都有对应的Sun科目\n"));
    r = mapping(QStringLiteral("check"), {QStringLiteral("--ledger"), QStringLiteral("002"), QStringLiteral("--format"), QStringLiteral("csv")});
    EXPECT_EQ(r.bytes, QStringLiteral("\uFEFF科目代码,科目名称,行数,金额\r\n").toUtf8()) << "the header alone";

    // An empty err means that only the code and the empty output are checked, not the wording.
    struct Case {
        QStringList args;
        QString err;
    } refused[] = {
        {{QStringLiteral("--from"), QStringLiteral("2024-13-01")}, QStringLiteral("--from [2024-13-01]不是日期：应为yyyy-mm-dd或yyyymmdd")},
        {{QStringLiteral("--to"), QStringLiteral("tomorrow")}, QStringLiteral("--to [tomorrow]不是日期：应为yyyy-mm-dd或yyyymmdd")},
        {{QStringLiteral("--from"), QStringLiteral("2024-02-01"), QStringLiteral("--to"), QStringLiteral("2024-01-31")}, QStringLiteral("--from 晚于 --to")},
        {{QStringLiteral("--format"), QStringLiteral("xml")}, {}},
    };
    for (const Case& c : refused) {
        r = mapping(QStringLiteral("check"), QStringList {QStringLiteral("--ledger"), QStringLiteral("001")} + c.args);
        EXPECT_EQ(r.code, 2) << c.args.join(u' ').toStdString();
        if (!c.err.isEmpty()) {
            EXPECT_EQ(r.err, c.err);
        }
        // A refused command line must print nothing on standard output, so that a redirected CSV
        // file does not receive an error text.
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST_P(MappingTool, HelpNamesTheMappingCommands)
{
    const ToolRun r = run({QStringLiteral("mapping"), QStringLiteral("--help")});
    EXPECT_EQ(r.code, 0);
    // The pattern wants the command at the start of an indented line with a blank after it, so a
    // mention of the word within a description does not count.
    for (const char* command : {"show", "template", "history", "diff", "restore", "check", "prune"})
        EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("\\n +%1 ").arg(QLatin1String(command))))) << command << ": " << r.out.toStdString();
    EXPECT_TRUE(run({QStringLiteral("mapping"), QStringLiteral("check"), QStringLiteral("--help")}).out.contains(QStringLiteral("--format")));
}

// Instantiates the suite for the engines; without this the TEST_P tests above would not run.
KX_BACKOFFICE_ENGINES(MappingTool);

} // namespace
} // namespace kx::backoffice::test
