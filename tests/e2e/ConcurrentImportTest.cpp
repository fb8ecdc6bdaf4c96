// Several `kxhost import` runs at once on one back office, on the same and on different ledger
// sets, with workbooks of 20,000 rows a sheet: every run succeeds and each ledger set ends with
// exactly one workbook's mapping. Ten runs on PostgreSQL, four on the embedded SQLite file.
#include "backoffice/contract/BackOffice.h"
#include "backoffice/mapping/MappingStore.h"
#include "backoffice/users/LedgerSetStore.h"
#include "backoffice/users/UserStore.h"
#include "tests/backoffice/PgAdminConnection.h"
#include "tests/e2e/ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace kx;
using namespace kx::backoffice;

namespace {

constexpr int kRows = 20000;

// One workbook: its worksheets, each a ledger set's name and the tag its rows carry.
struct Workbook {
    std::vector<std::pair<QString, QString>> sheets;
};

// The mapping make_mapping_workbooks.py writes for a tag, as the back office stores it.
std::vector<MappingEntry> mappingOf(const QString& tag)
{
    std::vector<MappingEntry> entries;
    entries.reserve(kRows);
    for (int r = 0; r < kRows; ++r) {
        MappingEntry e;
        e.kxCode = QString::number(100000 + r);
        e.t[0] = QStringLiteral("T1-") + tag;
        e.sunCode = QStringLiteral("S-%1-%2").arg(tag).arg(r);
        e.t[6] = QStringLiteral("T8-%1").arg(r % 7);
        entries.push_back(e);
    }
    return entries; // codes of equal length: already in the store's order
}

bool equal(const std::vector<MappingEntry>& a, const std::vector<MappingEntry>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].kxCode != b[i].kxCode || a[i].sunCode != b[i].sunCode)
            return false;
        for (int k = 0; k < 7; ++k)
            if (a[i].t[k] != b[i].t[k])
                return false;
    }
    return true;
}

class ConcurrentImport : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // Writes the workbooks, one file each; returns their paths.
    QStringList writeWorkbooks(const std::vector<Workbook>& books)
    {
        QStringList paths, args {QString::number(kRows)};
        for (std::size_t i = 0; i < books.size(); ++i) {
            paths << dir_.filePath(QStringLiteral("对照表%1.xlsx").arg(i));
            QStringList sheets;
            for (const auto& [name, tag] : books[i].sheets)
                sheets << name + u':' + tag;
            args << paths.back() + u'=' + sheets.join(u',');
        }
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), QStringList {QStringLiteral(KX_E2E_WORKBOOK_MAKER)} + args);
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return paths;
    }

    // Starts one `kxhost import` per workbook at once and waits for all of them; each run has
    // its own INI file and folders, as each user would.
    void importAllAtOnce(const QStringList& workbooks, const QStringList& hostArgs, const QByteArray& input,
                         const QString& iniText = {})
    {
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < workbooks.size(); ++i) {
            const QString home = dir_.filePath(QStringLiteral("home%1").arg(i));
            QDir().mkpath(home);
            const QString ini = home + QStringLiteral("/kxhost.ini");
            QFile f(ini);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(iniText.toUtf8());
            f.close();
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(kx::testing::userEnvironment(home));
            p->start(kx::testing::programPath(QStringLiteral("kxhost")),
                     QStringList {QStringLiteral("--ini"), ini} + hostArgs + QStringList {QStringLiteral("import"), workbooks.at(i)});
            EXPECT_TRUE(p->waitForStarted(10000));
            p->write(input);
            p->closeWriteChannel();
            runs.push_back(std::move(p));
        }
        for (int i = 0; i < workbooks.size(); ++i) {
            QProcess& p = *runs[i];
            EXPECT_TRUE(p.waitForFinished(300000)) << "import " << i;
            const QString err = QString::fromUtf8(p.readAllStandardError());
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "import " << i;
            EXPECT_EQ(p.exitCode(), 0) << "import " << i << ": " << err.toStdString();
            EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("导入完成"))) << "import " << i;
            // Only the program's own words: no driver text.
            EXPECT_FALSE(err.contains(QStringLiteral("duplicate key")) || err.contains(QStringLiteral("database is locked")))
                << err.toStdString();
        }
    }

    // Each ledger set's stored mapping is exactly one of the tags that were imported into it.
    static void expectOneWorkbookEach(Database& db, const std::map<QString, int>& ids,
                                      const std::vector<Workbook>& books)
    {
        MappingStore store(db);
        for (const auto& [name, id] : ids) {
            const std::vector<MappingEntry> stored = store.entries(id);
            QStringList candidates;
            bool matched = false;
            for (const Workbook& book : books)
                for (const auto& [sheet, tag] : book.sheets)
                    if (sheet == name) {
                        candidates << tag;
                        matched = matched || equal(stored, mappingOf(tag));
                    }
            EXPECT_TRUE(matched) << name.toStdString() << ": " << stored.size() << " rows, none of the workbooks "
                                 << candidates.join(u',').toStdString();
        }
    }

    QTemporaryDir dir_;
};

TEST_F(ConcurrentImport, FourImportsOnTheEmbeddedBackOffice)
{
    const QString file = dir_.filePath(QStringLiteral("backoffice.db"));
    ConnectionSettings settings;
    settings.sqlitePath = file;
    std::unique_ptr<Database> db = Database::initialize(settings);
    LedgerSetStore ledgers(*db);
    const std::map<QString, int> ids = {
        {QStringLiteral("甲基金"), ledgers.add(QStringLiteral("001"), QStringLiteral("甲基金"), QStringLiteral("CNY"), LedgerKind::Fund)},
        {QStringLiteral("乙公司"), ledgers.add(QStringLiteral("002"), QStringLiteral("乙公司"), QStringLiteral("CNY"), LedgerKind::Management)},
    };
    UserStore users(*db);
    const QString me = Session::desktopUserCode();
    users.add(me, me, std::nullopt);
    for (const auto& [name, id] : ids)
        users.grant(me, id);

    const std::vector<Workbook> books = {
        {{{QStringLiteral("甲基金"), QStringLiteral("a0")}}},
        {{{QStringLiteral("甲基金"), QStringLiteral("a1")}}},
        {{{QStringLiteral("甲基金"), QStringLiteral("a2")}, {QStringLiteral("乙公司"), QStringLiteral("b2")}}},
        {{{QStringLiteral("乙公司"), QStringLiteral("b3")}, {QStringLiteral("甲基金"), QStringLiteral("a3")}}},
    };
    importAllAtOnce(writeWorkbooks(books), {QStringLiteral("--database"), file}, {});
    expectOneWorkbookEach(*db, ids, books);
}

TEST_F(ConcurrentImport, TenImportsOnAPostgreSQLBackOffice)
{
    const QString server = qEnvironmentVariable("KX_TEST_PG");
    if (server.isEmpty()) {
        // In CI the server is part of the run; a missing one must not pass as a skip.
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "KX_TEST_PG is not set";
        GTEST_SKIP() << "KX_TEST_PG is not set: the PostgreSQL imports are skipped";
    }
    const QString schema = QStringLiteral("kxt_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
    const auto admin = [&](const QString& statement) {
        test::withAdminConnection(server, [&](QSqlDatabase& c) {
            QSqlQuery q(c);
            EXPECT_TRUE(q.exec(statement)) << q.lastError().text().toStdString();
        });
    };
    admin(QStringLiteral("CREATE SCHEMA ") + schema);
    const QString connection = server + QStringLiteral(" options='-c search_path=%1'").arg(schema);
    {
        ConnectionSettings settings;
        settings.engine = ConnectionSettings::Engine::PostgreSQL;
        settings.connectionString = connection;
        // A shared back office is made by its administrator; opening one creates nothing.
        std::unique_ptr<Database> db = Database::initialize(settings);
        LedgerSetStore ledgers(*db);
        std::map<QString, int> ids;
        for (const char* code : {"001", "002", "003"})
            ids[QStringLiteral("账套") + QLatin1String(code)] =
                ledgers.add(QLatin1String(code), QStringLiteral("账套") + QLatin1String(code), QStringLiteral("CNY"), LedgerKind::Fund);
        UserStore users(*db);
        users.add(QStringLiteral("clerk"), QStringLiteral("出纳"), QStringLiteral("pw-clerk-1"));
        for (const auto& [name, id] : ids)
            users.grant(QStringLiteral("clerk"), id);

        // Five on ledger set 001 alone, three on 001 and 002, two on 003 and 002.
        std::vector<Workbook> books;
        for (int i = 0; i < 10; ++i) {
            const QString tag = QString::number(i);
            if (i < 5)
                books.push_back({{{QStringLiteral("账套001"), u'a' + tag}}});
            else if (i < 8)
                books.push_back({{{QStringLiteral("账套001"), u'a' + tag}, {QStringLiteral("账套002"), u'b' + tag}}});
            else
                books.push_back({{{QStringLiteral("账套003"), u'c' + tag}, {QStringLiteral("账套002"), u'b' + tag}}});
        }
        importAllAtOnce(writeWorkbooks(books), {QStringLiteral("--user"), QStringLiteral("clerk")}, "pw-clerk-1\n",
                        QStringLiteral("[Backoffice]\nConnection=%1\n").arg(connection));
        expectOneWorkbookEach(*db, ids, books);
    }
    admin(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema));
}

} // namespace
