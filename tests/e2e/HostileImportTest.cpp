// `kxhost import` of hostile and odd files: each is refused with its exit code and a message in
// the program's own words, and the back office's mapping stays as it was.
#include "tests/e2e/ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kx::testing;

namespace {

class HostileImport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Held by pointer so that TearDownTestSuite can remove the folder, database included, when
        // the suite ends and not at static destruction.
        home_ = new QTemporaryDir;
        ASSERT_TRUE(home_->isValid());
        database_ = home_->filePath(QStringLiteral("backoffice.db"));
        const ProgramRun demo = run(QStringLiteral("kxbackoffice"), {QStringLiteral("--database"), database_, QStringLiteral("demo")});
        ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete home_;
        home_ = nullptr;
    }

    static ProgramRun run(const QString& program, const QStringList& args) { return runProgram(program, args, home_->path()); }

    // Code and name of every ledger set, from the admin tool's list.
    static QList<QStringList> ledgerSets()
    {
        const ProgramRun r = run(QStringLiteral("kxbackoffice"), {QStringLiteral("--database"), database_, QStringLiteral("ledger"), QStringLiteral("list")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return listedLedgerSets(r.out);
    }

    // Every ledger set's stored mapping as the admin tool shows it.
    static QString allMappings()
    {
        QString all;
        for (const QStringList& set : ledgerSets()) {
            const ProgramRun r = run(QStringLiteral("kxbackoffice"), {QStringLiteral("--database"), database_, QStringLiteral("mapping"), QStringLiteral("show"), set[0]});
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            // Listings are joined in the order of the ledger list, so two snapshots can be
            // compared as plain text.
            all += r.out;
        }
        return all;
    }

    static inline QTemporaryDir* home_ = nullptr;
    static inline QString database_;
};

TEST_F(HostileImport, EachFileIsRefusedInTheProgramsWordsAndTheMappingStays)
{
    const QList<QStringList> sets = ledgerSets();
    ASSERT_FALSE(sets.isEmpty());
    const QString ledgerSet = sets.front()[1];
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const ProgramRun made = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KX_E2E_HOSTILE_FILES), files.path(), ledgerSet});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    // A real .xls of our own writer, cut in half.
    const QString whole = files.filePath(QStringLiteral("whole.xls"));
    const ProgramRun exported = run(QStringLiteral("kxhost"), {QStringLiteral("--database"), database_, QStringLiteral("export"), QStringLiteral("--funds"), sets.front()[0], QStringLiteral("--from"), QStringLiteral("2024-01-01"), QStringLiteral("--to"), QStringLiteral("2024-01-31"), QStringLiteral("--out"), whole});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    QFile full(whole);
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    ASSERT_TRUE(QDir(files.path()).mkdir(QStringLiteral("truncated-xls")));
    QFile half(files.filePath(QStringLiteral("truncated-xls/") + ledgerSet + QStringLiteral(".xls")));
    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
    half.write(full.read(full.size() / 2));
    half.close();

    const struct {
        const char* folder;
        int exitCode; // 1: the workbook could not be read, 4: the back office refused it
        const char* message;
    } cases[] = {
        {"fifo", 1, "不是普通文件"},
        {"device", 1, "不是普通文件"},
        {"directory", 1, "不是普通文件"},
        {"zip-bomb", 1, "条目“xl/worksheets/sheet1.xml”的压缩比超过上限100:1，疑为压缩炸弹，拒绝展开"},
        {"too-many-lines", 1, "行数超过工作表上限1048576行"},
        {"broken-utf8", 1, "第7行：文本既不是UTF-8也不是GB18030编码"},
        {"nul-in-xlsx-cell", 1, "第7行第1列含有不能导入的控制字符"},
        {"utf16-with-nul", 1, "文本既不是UTF-8也不是GB18030编码"},
        {"unterminated-quote", 1, "第7行：引号没有结束"},
        {"huge-cell", 4, "超过40个字符"},
        {"entity-expansion", 1, "部件“xl/worksheets/sheet1.xml”第1行XML格式错误：实体展开过多，疑为实体炸弹，拒绝读取"},
        {"truncated-xlsx", 1, "不是Excel工作簿，或文件已损坏（不是ZIP格式）"},
        {"truncated-xls", 1, "不是Excel 97-2003工作簿"},
    };
    const QString before = allMappings();
    ASSERT_TRUE(before.contains(ledgerSet));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const QStringList names = QDir(files.filePath(QLatin1String(c.folder))).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        ASSERT_EQ(names.size(), 1);
        const QString file = files.filePath(QLatin1String(c.folder) + u'/' + names.front());
        const ProgramRun r = run(QStringLiteral("kxhost"), {QStringLiteral("--database"), database_, QStringLiteral("import"), file});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("导入完成"))) << r.out.toStdString();
        // The refusal names the trouble; it does not echo the file, nor pass on a library's
        // English text or log (Qt's own note on the missing runtime folder aside).
        EXPECT_LT(r.err.size(), 4096);
        static const QRegularExpression english(QStringLiteral("[A-Za-z]{2,}( [A-Za-z]{2,}){2,}|CRITICAL|WARNING"));
        for (const QString& line : r.err.split(u'\n')) {
            if (!line.startsWith(QStringLiteral("QStandardPaths:"))) {
                EXPECT_FALSE(english.match(line).hasMatch()) << line.toStdString();
            }
        }
        EXPECT_EQ(allMappings().toStdString(), before.toStdString());
    }

    // The same row in a clean file goes in: the comparison above sees a change when there is one.
    QFile clean(files.filePath(ledgerSet + QStringLiteral(".csv")));
    ASSERT_TRUE(clean.open(QIODevice::WriteOnly));
    clean.write("h\nh\nh\nh\nh\n9001,H1,H2,H3,99990000,H4,H5,H6,H8\n");
    clean.close();
    const ProgramRun accepted = run(QStringLiteral("kxhost"), {QStringLiteral("--database"), database_, QStringLiteral("import"), clean.fileName()});
    EXPECT_EQ(accepted.exitCode, 0) << accepted.err.toStdString();
    const QString after = allMappings();
    EXPECT_NE(after, before);
    EXPECT_TRUE(after.contains(QStringLiteral("99990000")));
}

} // namespace
