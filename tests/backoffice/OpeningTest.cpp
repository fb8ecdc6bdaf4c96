// Opening a SQLite back office: what opening creates (only a new embedded file's schema),
// what it refuses in the program's words, and files that the user may read but not write.
#include "FailureText.h"

#include "backoffice/contract/BackOffice.h"
#include "backoffice/mapping/MappingStore.h"
#include "backoffice/sql/Schema.h"
#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/users/LedgerSetStore.h"
#include "backoffice/users/UserStore.h"
#include "tests/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kx::backoffice::test {
namespace {

// The stores and the admin tool must both refuse a write in exactly this sentence.
// Database::initialize refuses with a different one.
const QString readOnlyText = QStringLiteral("后台数据库是只读的，不能写入");

// Gives a folder its mode back however the test ends, so that it can be removed.
struct OpenAgainAtEnd {
    QByteArray folder;
    ~OpenAgainAtEnd() { ::chmod(folder.constData(), 0700); }
};

class SqliteOpening : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    ConnectionSettings at(const QString& path) const
    {
        ConnectionSettings s;
        s.sqlitePath = path;
        return s;
    }
    // A back office with one ledger set, one mapping row and one user, closed again.
    QString seeded(const QString& name = QStringLiteral("backoffice.db"))
    {
        const QString path = dir.filePath(name);
        auto db = Database::initialize(at(path));
        const int id = LedgerSetStore(*db).add(QStringLiteral("001"), QStringLiteral("甲基金"), QStringLiteral("CNY"), LedgerKind::Fund);
        MappingEntry e;
        e.kxCode = QStringLiteral("1002");
        e.sunCode = QStringLiteral("S1002");
        MappingStore(*db).replace(id, {e});
        UserStore(*db).add(QStringLiteral("u"), QStringLiteral("用户"), std::nullopt);
        return path;
    }
    // Runs a raw statement on the file, outside the back office's code.
    void raw(const QString& path, const QString& statement)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    }

    QTemporaryDir dir;
};

TEST_F(SqliteOpening, ANewFileGetsTheCurrentSchemaAnOldOneIsLeftToMigrate)
{
    // A back office as the previous program left it, with a ledger set in it.
    const QString path = dir.filePath(QStringLiteral("old.db"));
    const int latest = latestSchemaVersion();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        migrate(db, latest - 1);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO ledger_sets (l_id, code, name, base_currency, kind) VALUES (1, '001', '甲基金', 'CNY', 'fund')")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
    EXPECT_EQ(failure([&] { Database::open(at(path)); }),
              QStringLiteral("后台数据库的结构版本(%1)比本程序的版本(%2)旧：请管理员运行 kxbackoffice migrate").arg(latest - 1).arg(latest));
    {
        const QString other = dir.filePath(QStringLiteral("other.db"));
        auto db = Database::initialize(at(other)); // untouched by the refusal
        EXPECT_EQ(schemaVersion(SqlDatabase::of(*db).connection()), latestSchemaVersion());
    }
    auto migrated = Database::initialize(at(path));
    EXPECT_EQ(schemaVersion(SqlDatabase::of(*migrated).connection()), latestSchemaVersion());
    EXPECT_EQ(LedgerSetStore(*migrated).all().size(), 1u) << "migrating keeps the data";
}

// Only the embedded default is made on first use: a named file that is not there (a typing
// error, a disk not mounted) is refused and nothing is made in its place, in any folder.
TEST_F(SqliteOpening, ANamedFileThatIsNotThereIsRefused)
{
    for (const char* name : {"bookz.db", "no-folder/books.db"}) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        EXPECT_EQ(failure([&] { Database::open(at(path)); }), QStringLiteral("后台数据库文件不存在：") + path);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList()) << "nothing made in their place";
    // kxbackoffice init makes it.
    const QString made = dir.filePath(QStringLiteral("no-folder/books.db"));
    Database::initialize(at(made));
    EXPECT_NO_THROW(Database::open(at(made)));
}

TEST_F(SqliteOpening, FilesThatAreNoBackOfficeAreNamedSo)
{
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Twenty repeats make the file far longer than the 100-byte header of a SQLite database, so it
    // is judged by its content and not by being short or empty.
    f.write(QByteArray("这不是数据库，只是一段足够长的文字，SQLite 读到它的文件头时就会拒绝。\n").repeated(20));
    f.close();
    const QString foreign = dir.filePath(QStringLiteral("foreign.db"));
    // SQLite creates the missing file here, so this one is a valid database that merely lacks the
    // back office's tables. It passes the header check that stops the text file, and is refused
    // with another message, without the path.
    raw(foreign, QStringLiteral("CREATE TABLE invoices (id INTEGER)"));
    struct Case {
        QString path;
        QString message;
    } cases[] = {
        {text, QStringLiteral("文件[%1]不是后台数据库").arg(text)},
        {foreign, QStringLiteral("该文件不是后台数据库")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failure([&] { Database::open(at(c.path)); }), c.message);
        EXPECT_EQ(failure([&] { Database::initialize(at(c.path)); }).isEmpty(), false);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
}

TEST_F(SqliteOpening, AFileReadableButNotWritableServesReading)
{
    // Root ignores permission bits, so the chmod below would hold nothing back when the tests run
    // as root.
    KX_GTEST_REQUIRE_UNPRIVILEGED();
    const QString path = seeded();
    // The mode changes only after seeding, which has to write. 0400 leaves the owner reading and
    // nothing else.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0400), 0);
    auto db = Database::open(at(path));
    EXPECT_TRUE(db->isReadOnly());
    const auto ledgerSets = LedgerSetStore(*db).all();
    ASSERT_EQ(ledgerSets.size(), 1u);
    EXPECT_EQ(MappingStore(*db).entries(ledgerSets[0].id).size(), 1u);
    EXPECT_EQ(failure([&] { UserStore(*db).add(QStringLiteral("v"), QStringLiteral("V"), std::nullopt); }), readOnlyText);
    EXPECT_EQ(failure([&] { MappingStore(*db).replace(ledgerSets[0].id, {}); }), readOnlyText);
    // The seeded schema is already current, yet initialize still refuses a read-only file instead
    // of returning with nothing to do.
    EXPECT_EQ(failure([&] { Database::initialize(at(path)); }), QStringLiteral("后台数据库是只读的，不能创建或升级其结构"));
}

// Here the file keeps its own write permission and only the folder is closed. SQLite puts its
// journal beside the database, so a folder that takes no new files rules out writing all the same,
// and open has to notice that.
TEST_F(SqliteOpening, AFileInAFolderClosedToWritingServesReading)
{
    KX_GTEST_REQUIRE_UNPRIVILEGED();
    const QString folder = dir.filePath(QStringLiteral("closed"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = seeded(QStringLiteral("closed/backoffice.db"));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0500), 0);
    // Declared before db, so it is destroyed after it: the database closes first, then the folder
    // gets its mode back, and last the fixture removes the tree.
    const OpenAgainAtEnd reopen {QFile::encodeName(folder)};
    auto db = Database::open(at(path));
    EXPECT_TRUE(db->isReadOnly());
    EXPECT_EQ(LedgerSetStore(*db).all().size(), 1u);
    EXPECT_EQ(failure([&] { LedgerSetStore(*db).add(QStringLiteral("002"), QStringLiteral("乙"), QStringLiteral("CNY"), LedgerKind::Fund); }),
              readOnlyText);
}

// A folder closed to writing that holds a -wal with committed changes but no -shm: SQLite could
// read the file only as it stands (immutable), without what the log holds. That is refused, and
// once the folder opens again the changes are there.
TEST_F(SqliteOpening, ChangesWaitingInTheLogOfAClosedFolderAreNotReadPast)
{
    KX_GTEST_REQUIRE_UNPRIVILEGED();
    const QString folder = dir.filePath(QStringLiteral("closed"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = seeded(QStringLiteral("closed/backoffice.db"));
    // Another program commits a change and ends without closing: the change stays in the log.
    const pid_t writer = ::fork();
    if (writer == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK
            || sqlite3_exec(db, "PRAGMA journal_mode=WAL; UPDATE mapping SET sun_code = 'S-NEW'", nullptr, nullptr, nullptr) != SQLITE_OK)
            ::_exit(1);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    ASSERT_TRUE(QFile::remove(path + QStringLiteral("-shm")));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0500), 0);
    {
        const OpenAgainAtEnd reopen {QFile::encodeName(folder)};
        EXPECT_EQ(failure([&] { Database::open(at(path)); }),
                  QStringLiteral("后台数据库有尚未合并的日志，所在文件夹又不可写，无法读到最新数据：") + path);
    }
    auto db = Database::open(at(path));
    const auto ledgerSets = LedgerSetStore(*db).all();
    ASSERT_EQ(ledgerSets.size(), 1u);
    const auto entries = MappingStore(*db).entries(ledgerSets[0].id);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].sunCode, QStringLiteral("S-NEW"));
}

TEST_F(SqliteOpening, AnUnreadableFileIsNamed)
{
    KX_GTEST_REQUIRE_UNPRIVILEGED();
    const QString path = seeded();
    // 0200 allows writing but not reading. The file is still there, so the message must speak of
    // the missing read permission and give the path.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0200), 0);
    EXPECT_EQ(failure([&] { Database::open(at(path)); }), QStringLiteral("无法读取后台数据库文件[%1]：没有读取权限").arg(path));
}

// The admin tool on a read-only file: reading commands work, writing ones say why not.
TEST_F(SqliteOpening, ToolReadsAReadOnlyFileAndRefusesToWriteIt)
{
    KX_GTEST_REQUIRE_UNPRIVILEGED();
    const QString path = seeded();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0400), 0);
    // KX_BIN_DIR must name the folder with the built tool. Left unset, it yields an empty string
    // and the path becomes /kxbackoffice.
    const QString tool = qEnvironmentVariable("KX_BIN_DIR") + QStringLiteral("/kxbackoffice");
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(tool, QStringList {QStringLiteral("--database"), path} + args);
        p.waitForFinished(60000);
        // Standard output comes first and standard error after it, in one string, so the checks
        // below do not tell which stream a text came from.
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
    };
    const auto [showCode, shown] = run({QStringLiteral("mapping"), QStringLiteral("show"), QStringLiteral("001")});
    EXPECT_EQ(showCode, 0) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("S1002"))) << shown.toStdString();
    const auto [addCode, added] = run({QStringLiteral("ledger"), QStringLiteral("add"), QStringLiteral("002"), QStringLiteral("乙")});
    EXPECT_EQ(addCode, 1);
    // Comparing the whole output proves that the tool prints the refusal and a line end, with no
    // prefix or further detail on either stream.
    EXPECT_EQ(added, readOnlyText + u'\n');
}

} // namespace
} // namespace kx::backoffice::test
