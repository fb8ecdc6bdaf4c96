// A mapping cell's text reaches the back office as the cell holds it, through the whole road of
// `kxhost import`: workbook reader, automation, the request XML, the back office's parser.
#include "backoffice/contract/BackOffice.h"
#include "backoffice/mapping/MappingStore.h"
#include "backoffice/users/LedgerSetStore.h"
#include "backoffice/users/UserStore.h"
#include "tests/e2e/ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kx;
using namespace kx::backoffice;

namespace {

TEST(ImportText, LineBreaksAndTabsInCellsAreStoredAsTheCellHoldsThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ConnectionSettings settings;
    settings.sqlitePath = dir.filePath(QStringLiteral("backoffice.db"));
    std::unique_ptr<Database> db = Database::initialize(settings);
    const int id = LedgerSetStore(*db).add(QStringLiteral("001"), QStringLiteral("甲基金"), QStringLiteral("CNY"), LedgerKind::Fund);
    UserStore users(*db);
    const QString me = Session::desktopUserCode();
    users.add(me, me, std::nullopt);
    users.grant(me, id);

    // A .csv workbook: one worksheet named after the file; a quoted field keeps its line
    // breaks as written. A carriage return in an attribute must travel as a reference, or the
    // parser's attribute normalisation turns it into a blank.
    const QString csv = dir.filePath(QStringLiteral("甲基金.csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("科目对照表\n账套\n名称\n说明\n科目代码,T1,T2,T3,Sun科目代码,T4,T5,T6,T8\n"
                           "1002,\"A\rB\",\"C\nD\",\"E\tF\",8100,\"G\r\nH\",,,KX\n")
                .toUtf8());
    f.close();

    QProcess p;
    p.setProcessEnvironment(kx::testing::userEnvironment(dir.path()));
    p.start(kx::testing::programPath(QStringLiteral("kxhost")),
            {QStringLiteral("--database"), settings.sqlitePath, QStringLiteral("import"), csv});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    const std::vector<MappingEntry> stored = MappingStore(*db).entries(id);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].kxCode, QStringLiteral("1002"));
    EXPECT_EQ(stored[0].t[0], QStringLiteral("A\rB"));
    EXPECT_EQ(stored[0].t[1], QStringLiteral("C\nD"));
    EXPECT_EQ(stored[0].t[2], QStringLiteral("E\tF"));
    EXPECT_EQ(stored[0].sunCode, QStringLiteral("8100"));
    EXPECT_EQ(stored[0].t[3], QStringLiteral("G\r\nH"));
    EXPECT_EQ(stored[0].t[6], QStringLiteral("KX"));
}

} // namespace
