// Replacing a ledger set's mapping: one transaction, concurrent replacements taking turns, and a
// busy database told in the program's words — on real SQLite and PostgreSQL connections.
#include "BackOfficeFixture.h"
#include "FailureText.h"

#include "backoffice/mapping/MappingHistory.h"
#include "backoffice/mapping/MappingStore.h"
#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/sql/WriteRetry.h"
#include "backoffice/users/LedgerSetStore.h"
#include "backoffice/vouchers/VoucherWriter.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <thread>

namespace kx::backoffice::test {
namespace {

using namespace std::chrono_literals;

// A mapping whose every row says which workbook it came from, so that the stored mapping
// shows whose it is.
std::vector<MappingEntry> workbook(int number, int rows)
{
    std::vector<MappingEntry> entries;
    entries.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        MappingEntry e;
        e.kxCode = QStringLiteral("%1").arg(100000 + r);
        e.sunCode = QStringLiteral("S%1-%2").arg(number).arg(r);
        e.t[0] = QStringLiteral("W%1").arg(number);
        e.t[6] = QStringLiteral("T8-%1").arg(r % 7);
        entries.push_back(e);
    }
    return entries;
}

bool sameMapping(const std::vector<MappingEntry>& stored, const std::vector<MappingEntry>& given)
{
    std::vector<MappingEntry> expected = MappingStore::normalised(given);
    std::sort(expected.begin(), expected.end(), [](const MappingEntry& a, const MappingEntry& b) { return a.kxCode < b.kxCode; });
    if (stored.size() != expected.size())
        return false;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i].kxCode != expected[i].kxCode || stored[i].sunCode != expected[i].sunCode)
            return false;
        for (int k = 0; k < 7; ++k)
            if (stored[i].t[k] != expected[i].t[k])
                return false;
    }
    return true;
}

void exec(const QSqlDatabase& db, const QString& statement)
{
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(statement)) << q.lastError().text().toStdString() << " in " << statement.toStdString();
}

const QSqlDatabase& connectionOf(Database& db) { return SqlDatabase::of(db).connection(); }
bool isPostgres(Database& db) { return connectionOf(db).driverName() == QLatin1String("QPSQL"); }

class ConcurrentImport : public SeededBackOfficeTest {
protected:
    // Runs body on that many threads at once, each on a connection of its own opened before
    // any starts; what each raised, or an empty text.
    std::vector<QString> atOnce(int writers, const std::function<void(int, Database&)>& body) const
    {
        std::vector<QString> failures(writers);
        std::latch ready(writers);
        std::vector<std::thread> threads;
        for (int i = 0; i < writers; ++i) {
            threads.emplace_back([&, i] {
                std::unique_ptr<Database> own;
                try {
                    own = reopen();
                } catch (const Exception& e) {
                    failures[i] = e.message();
                }
                ready.arrive_and_wait();
                if (!own)
                    return;
                try {
                    body(i, *own);
                } catch (const Exception& e) {
                    failures[i] = e.message();
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        return failures;
    }

    // A database fault after the delete: any insert of account 999999 fails in the database
    // itself, as a full disk or a broken constraint would.
    void installFailingInsert()
    {
        if (isPostgres(db())) {
            exec(connectionOf(db()), QStringLiteral("CREATE FUNCTION kxtest_fail_insert() RETURNS trigger LANGUAGE plpgsql AS $$"
                                                    " BEGIN IF NEW.kx_code = '999999' THEN RAISE EXCEPTION 'injected failure'; END IF; RETURN NEW; END $$"));
            exec(connectionOf(db()), QStringLiteral("CREATE TRIGGER kxtest_fail_insert AFTER INSERT ON mapping"
                                                    " FOR EACH ROW EXECUTE FUNCTION kxtest_fail_insert()"));
        } else {
            exec(connectionOf(db()), QStringLiteral("CREATE TRIGGER kxtest_fail_insert AFTER INSERT ON mapping"
                                                    " WHEN NEW.kx_code = '999999' BEGIN SELECT RAISE(ABORT, 'injected failure'); END"));
        }
    }

    // Another connection that holds what a writer of the mapping needs, until release().
    struct LockHolder {
        std::unique_ptr<Database> db;
        void hold()
        {
            const QSqlDatabase& c = connectionOf(*db);
            if (isPostgres(*db)) {
                exec(c, QStringLiteral("BEGIN"));
                exec(c, QStringLiteral("LOCK TABLE mapping IN EXCLUSIVE MODE"));
            } else {
                exec(c, QStringLiteral("BEGIN IMMEDIATE"));
            }
        }
        void release() { exec(connectionOf(*db), QStringLiteral("ROLLBACK")); }
    };

    // Makes the connection give up waiting for a lock after the given time, so that a busy
    // database shows in a test's time.
    static void waitAtMost(Database& db, std::chrono::milliseconds wait)
    {
        if (isPostgres(db))
            exec(connectionOf(db), QStringLiteral("SET lock_timeout = %1").arg(wait.count()));
        else
            exec(connectionOf(db), QStringLiteral("PRAGMA busy_timeout = %1").arg(wait.count()));
    }
};

TEST_P(ConcurrentImport, FailureAfterTheDeleteLeavesTheOldMapping)
{
    MappingStore store(db());
    const std::vector<MappingEntry> old = workbook(1, 50);
    store.replace(fund1, old);
    installFailingInsert();

    std::vector<MappingEntry> next = workbook(2, 50);
    next.push_back(next.back());
    next.back().kxCode = QStringLiteral("999999");
    const std::size_t versionsBefore = MappingHistory(db()).versions(fund1).size();
    const QString message = failure([&] { store.replace(fund1, next); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("后台数据库错误"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("injected"))) << message.toStdString();

    EXPECT_TRUE(sameMapping(store.entries(fund1), old));
    EXPECT_EQ(MappingHistory(db()).versions(fund1).size(), versionsBefore) << "no version kept of a failed import";
    // Also as another connection sees it.
    std::unique_ptr<Database> other = reopen();
    EXPECT_TRUE(sameMapping(MappingStore(*other).entries(fund1), old));
    // The connection is usable again afterwards.
    store.replace(fund1, workbook(3, 10));
    EXPECT_TRUE(sameMapping(store.entries(fund1), workbook(3, 10)));
    const std::vector<MappingVersion> versions = MappingHistory(db()).versions(fund1);
    ASSERT_EQ(versions.size(), versionsBefore + 1);
    EXPECT_EQ(versions.back().number, static_cast<int>(versionsBefore) + 1);
    EXPECT_EQ(versions.back().rows, 50) << "the mapping that the failed import left";
}

TEST_P(ConcurrentImport, ConcurrentReplacementsTakeTurns)
{
    // Ten importers at once: six on one ledger set, four on the other, each with a workbook of
    // its own and a connection of its own.
    constexpr int importers = 10;
    constexpr int rows = 2000;
    const std::vector<QString> failures = atOnce(importers, [&](int i, Database& own) {
        MappingStore(own).replace(i < 6 ? fund1 : fund2, workbook(i, rows));
    });
    for (int i = 0; i < importers; ++i)
        EXPECT_TRUE(failures[i].isEmpty()) << "importer " << i << ": " << failures[i].toStdString();

    MappingStore store(db());
    const auto storedOneOf = [&](int ledgerSet, int first, int last) {
        const std::vector<MappingEntry> stored = store.entries(ledgerSet);
        for (int i = first; i <= last; ++i)
            if (sameMapping(stored, workbook(i, rows)))
                return true;
        return false;
    };
    EXPECT_TRUE(storedOneOf(fund1, 0, 5));
    EXPECT_TRUE(storedOneOf(fund2, 6, 9));
    // Each replacement kept what it replaced, under the next number: the first the empty
    // mapping, every later one a whole workbook.
    for (const auto& [ledgerSet, count] : {std::pair(fund1, 6), std::pair(fund2, 4)}) {
        const std::vector<MappingVersion> versions = MappingHistory(db()).versions(ledgerSet);
        ASSERT_EQ(versions.size(), static_cast<std::size_t>(count));
        for (int v = 0; v < count; ++v) {
            EXPECT_EQ(versions[v].number, v + 1);
            EXPECT_EQ(versions[v].rows, v ? rows : 0) << "version " << v + 1;
        }
    }
}

TEST_P(ConcurrentImport, ConcurrentVoucherLoadsTakeTurns)
{
    // Each writer numbers its vouchers after the highest stored id; two at once must not
    // both take the same one.
    constexpr int loaders = 6;
    const std::vector<QString> failures = atOnce(loaders, [&](int i, Database& own) {
        VoucherWriter writer(own);
        for (int n = 0; n < 20; ++n) {
            Voucher v;
            v.ledgerSetId = i % 2 ? fund1 : fund2;
            v.number = 1000 * (i + 1) + n;
            v.date = QDate(2024, 3, 1);
            VoucherLine debit;
            debit.lineNo = 1;
            debit.accountCode = QStringLiteral("1002");
            debit.currency = QStringLiteral("CNY");
            debit.amount = 100;
            VoucherLine credit = debit;
            credit.lineNo = 2;
            credit.dc = 'C';
            credit.accountCode = QStringLiteral("3001");
            v.lines = {debit, credit};
            writer.add(v);
        }
        writer.commit();
    });
    for (int i = 0; i < loaders; ++i)
        EXPECT_TRUE(failures[i].isEmpty()) << "loader " << i << ": " << failures[i].toStdString();
    QSqlQuery count(connectionOf(db()));
    ASSERT_TRUE(count.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT v_id) FROM vouchers")));
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.value(0).toInt(), loaders * 20);
    EXPECT_EQ(count.value(1).toInt(), loaders * 20);
}

TEST_P(ConcurrentImport, BusyDatabaseIsToldInTheProgramsWords)
{
    MappingStore store(db());
    const std::vector<MappingEntry> old = workbook(1, 20);
    store.replace(fund1, old);

    LockHolder holder {reopen()};
    holder.hold();
    waitAtMost(db(), 100ms);
    const auto started = std::chrono::steady_clock::now();
    const QString message = failure([&] { store.replace(fund1, workbook(2, 20)); });
    const auto waited = std::chrono::steady_clock::now() - started;
    holder.release();
    EXPECT_EQ(message, QStringLiteral("后台数据库正忙：另一用户正在修改数据，请稍后再试"));
    // A lock wait that ran out is not waited for again: the holder kept the lock all along.
    EXPECT_LT(waited, 1s);
    EXPECT_TRUE(sameMapping(store.entries(fund1), old));
    EXPECT_EQ(MappingHistory(db()).versions(fund1).size(), 1u) << "only the first import's";
}

TEST_P(ConcurrentImport, ReplacementWaitsOutAWriterThatFinishes)
{
    // The importer waits up to 3 s for a lock; the other writer keeps it for 0.4 s.
    const std::vector<MappingEntry> next = workbook(2, 20);
    LockHolder holder {reopen()};
    std::latch opened(2), held(2);
    QString failed;
    std::thread importer([&] {
        try {
            std::unique_ptr<Database> own = reopen();
            waitAtMost(*own, 3s);
            opened.arrive_and_wait();
            held.arrive_and_wait();
            MappingStore(*own).replace(fund1, next);
        } catch (const Exception& e) {
            failed = e.message();
        }
    });
    opened.arrive_and_wait();
    holder.hold();
    held.arrive_and_wait();
    std::this_thread::sleep_for(400ms);
    holder.release();
    importer.join();
    EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    EXPECT_TRUE(sameMapping(MappingStore(db()).entries(fund1), next));
}

// Another connection that keeps what imports and reads need for long (a clerk may take the
// imports' advisory lock, which needs no right, or lock the mapping while clerks may write it)
// keeps no one waiting longer than the lock timeout of the settings.
TEST_P(ConcurrentImport, AWaitForAnotherConnectionsLockIsBoundedByTheSettings)
{
    MappingStore(db()).replace(fund1, workbook(1, 20));
    struct Holding {
        const char* what;
        std::vector<QString> statements;
        bool blocksReading;
    };
    std::vector<Holding> holdings;
    if (isPostgres(db())) {
        holdings.push_back({"the import's advisory lock",
                            {QStringLiteral("BEGIN"), QStringLiteral("SELECT pg_advisory_xact_lock(%1, %2)").arg(0x6B786D70).arg(fund1)},
                            false});
        holdings.push_back({"LOCK TABLE mapping",
                            {QStringLiteral("BEGIN"), QStringLiteral("LOCK TABLE mapping IN ACCESS EXCLUSIVE MODE")},
                            true});
    } else {
        holdings.push_back({"a write transaction", {QStringLiteral("BEGIN IMMEDIATE")}, false});
    }
    ConnectionSettings impatient = settings();
    impatient.lockTimeoutSeconds = 1;
    for (const Holding& h : holdings) {
        SCOPED_TRACE(h.what);
        std::unique_ptr<Database> holder = reopen();
        for (const QString& statement : h.statements)
            exec(connectionOf(*holder), statement);
        // Another user, on a thread of its own; the holder lets go only long after the
        // timeout, so a connection without one would finish then instead.
        struct Outcome {
            QString message;
            std::chrono::steady_clock::duration waited {};
        } import, read;
        std::atomic<bool> done {false};
        std::thread user([&] {
            auto timed = [](Outcome& outcome, const std::function<void()>& work) {
                const auto started = std::chrono::steady_clock::now();
                outcome.message = failure(work);
                outcome.waited = std::chrono::steady_clock::now() - started;
            };
            try {
                std::unique_ptr<Database> other = Database::open(impatient);
                timed(import, [&] { MappingStore(*other).replace(fund1, workbook(2, 20)); });
                if (h.blocksReading)
                    timed(read, [&] { MappingStore(*other).entries(fund1); });
            } catch (const Exception& e) {
                import.message = e.message();
            }
            done = true;
        });
        for (int i = 0; i < 100 && !done; ++i)
            std::this_thread::sleep_for(100ms);
        exec(connectionOf(*holder), QStringLiteral("ROLLBACK"));
        user.join();
        EXPECT_EQ(import.message, QStringLiteral("后台数据库正忙：另一用户正在修改数据，请稍后再试"));
        EXPECT_LT(import.waited, 4s);
        if (h.blocksReading) {
            EXPECT_EQ(read.message, QStringLiteral("后台数据库正忙：另一用户正在修改数据，请稍后再试"));
            EXPECT_LT(read.waited, 4s);
        }
    }
    EXPECT_TRUE(sameMapping(MappingStore(db()).entries(fund1), workbook(1, 20)));
}

KX_BACKOFFICE_ENGINES(ConcurrentImport);

} // namespace
} // namespace kx::backoffice::test
