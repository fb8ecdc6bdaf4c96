// The mapping's kept versions, their restore and pruning, the migration that adds them to a
// back office holding data, and the accounts that vouchers use without a target code — on
// real SQLite and PostgreSQL.
#include "BackOfficeFixture.h"
#include "FailureText.h"
#include "tests/backoffice/PgAdminConnection.h"

#include "backoffice/mapping/MappingCheck.h"
#include "backoffice/mapping/MappingDiff.h"
#include "backoffice/mapping/MappingHistory.h"
#include "backoffice/mapping/MappingStore.h"
#include "backoffice/sql/Schema.h"
#include "backoffice/sql/Sql.h"
#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/users/LedgerSetStore.h"
#include "backoffice/users/UserStore.h"
#include "platform/core/recordset/Recordset.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <map>

namespace kx::backoffice::test {
namespace {

// Texts left out of t stay null QStrings, so {"x"} fills t[0] alone. Qt compares a null QString
// equal to an empty one, so such a row still matches the empty texts read back from the database.
MappingEntry row(const QString& kx, const QString& sun, std::array<QString, 7> t = {})
{
    MappingEntry e;
    e.kxCode = kx;
    e.sunCode = sun;
    e.t = std::move(t);
    return e;
}

// Every field, so that "the same rows" means the same texts in every column.
std::vector<QStringList> cells(const std::vector<MappingEntry>& entries)
{
    std::vector<QStringList> out;
    for (const MappingEntry& e : entries) {
        // A row becomes nine texts: the two codes, then the seven of t in array order. The last of
        // the seven is T8, since there is no T7; the literal rows in MigrationTest are written in
        // this order.
        QStringList r {e.kxCode, e.sunCode};
        for (const QString& t : e.t)
            r << t;
        out.push_back(r);
    }
    return out;
}

// Works on a copy, so the workbooks keep their own order. Codes sort as text, a prefix first:
// 1002, 100201, 3001. The tests compare this with rows read from the stores without sorting those,
// so they also pin the stores' reading order.
std::vector<QStringList> sortedCells(std::vector<MappingEntry> entries)
{
    std::sort(entries.begin(), entries.end(), [](const MappingEntry& a, const MappingEntry& b) { return a.kxCode < b.kxCode; });
    return cells(entries);
}

// A failed ASSERT returns from this helper alone and the caller runs on, so a caller that must
// stop has to look at HasFatalFailure itself. ASSERT also requires the function to return void.
void exec(const QSqlDatabase& db, const QString& statement)
{
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(statement)) << q.lastError().text().toStdString() << " in " << statement.toStdString();
}

// Reaches the Qt connection under a Database, for statements that the stores do not offer:
// triggers, backdated times, direct calls of server functions.
const QSqlDatabase& connectionOf(Database& db) { return SqlDatabase::of(db).connection(); }

// Tests build a history by importing workbooks a and b in turn. A version holds what an import
// replaced, not what it brought: after importing a and then b, version 1 is empty, version 2 holds
// a, and b is the current mapping.
class MappingHistoryTest : public SeededBackOfficeTest {
protected:
    // An import as the window sends it, as alice.
    void importAsAlice(int ledgerSet, const std::vector<MappingEntry>& rows)
    {
        // Goes through alice's own login, not db(), so that the import runs with a clerk's rights.
        // The name given to MappingStore is the one the version later shows in replacedBy.
        auto alice = openAs(QStringLiteral("alice"), QStringLiteral("secret-1"));
        MappingStore(*alice, QStringLiteral("alice")).replace(ledgerSet, rows);
    }

    // Workbook A, with texts that must come back exactly, and workbook B: 1002 changed, 3001
    // removed, 6605 added, 100201 the same.
    const std::vector<MappingEntry> a = {
        row(QStringLiteral("1002"), QStringLiteral("S-1002"), {QStringLiteral("T1\"q"), QStringLiteral("back\\slash"), QStringLiteral("行\r\n换"), QStringLiteral("tab\tx"), QStringLiteral("甲"), QStringLiteral("😀"), QStringLiteral("T8")}),
        row(QStringLiteral("100201"), QStringLiteral("S-100201")),
        row(QStringLiteral("3001"), QStringLiteral("S-3001"), {QStringLiteral("x")}),
    };
    const std::vector<MappingEntry> b = {
        row(QStringLiteral("1002"), QStringLiteral("S-1002-new"), {QStringLiteral("T1\"q")}),
        row(QStringLiteral("100201"), QStringLiteral("S-100201")),
        row(QStringLiteral("6605"), QStringLiteral("S-6605")),
    };
};

TEST_P(MappingHistoryTest, AnImportKeepsWhatItReplacesAndARestoreBringsItBackExactly)
{
    // One second of slack here and at the upper bound below, so that a time kept in whole seconds
    // still falls between the two.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-1);
    importAsAlice(fund1, a);
    MappingHistory history(db());
    std::vector<MappingVersion> versions = history.versions(fund1);
    ASSERT_EQ(versions.size(), 1u) << "the first import kept the empty mapping before it";
    EXPECT_EQ(versions[0].number, 1);
    EXPECT_EQ(versions[0].rows, 0);
    EXPECT_EQ(versions[0].replacedBy, QStringLiteral("alice"));
    EXPECT_FALSE(versions[0].restoredFrom);
    // Version 1 exists and holds no rows, which gives an empty list. A number that was never kept
    // raises an exception instead.
    EXPECT_TRUE(history.entries(fund1, 1).empty());

    importAsAlice(fund1, b);
    versions = history.versions(fund1);
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[1].number, 2);
    // Counts the rows of workbook a, which this import replaced. Workbook b has three rows as
    // well, so the comparison of the contents below is what tells them apart.
    EXPECT_EQ(versions[1].rows, 3);
    EXPECT_EQ(versions[1].replacedBy, QStringLiteral("alice"));
    EXPECT_GE(versions[1].replacedAt, start);
    EXPECT_LE(versions[1].replacedAt, QDateTime::currentDateTimeUtc().addSecs(1));
    EXPECT_EQ(cells(history.entries(fund1, 2)), sortedCells(a));
    EXPECT_TRUE(history.versions(fund2).empty()) << "another ledger set's history is its own";

    // The last import against the version before it.
    const MappingDiff d = compareMappings(history.entries(fund1, 2), MappingStore(db()).entries(fund1));
    // The kept version is the "before" side and the current mapping the "after" side; swapped,
    // 6605 would show as removed. 100201 is the same in both and appears in none of the three
    // lists.
    ASSERT_EQ(d.added.size(), 1u);
    EXPECT_EQ(d.added[0].kxCode, QStringLiteral("6605"));
    ASSERT_EQ(d.removed.size(), 1u);
    EXPECT_EQ(d.removed[0].kxCode, QStringLiteral("3001"));
    ASSERT_EQ(d.changed.size(), 1u);
    EXPECT_EQ(d.changed[0].before.sunCode, QStringLiteral("S-1002"));
    EXPECT_EQ(d.changed[0].after.sunCode, QStringLiteral("S-1002-new"));

    // Restoring is itself an import, so it can be undone in turn.
    auto alice = openAs(QStringLiteral("alice"), QStringLiteral("secret-1"));
    MappingStore store(*alice, QStringLiteral("alice"));
    // The result is the number of the version that the restore keeps, not a count of rows:
    // restoring version 2 keeps workbook b as version 3. The second restore below shows the
    // difference, giving 4 for a workbook of three rows.
    EXPECT_EQ(store.restore(fund1, 2), 3);
    EXPECT_EQ(cells(MappingStore(db()).entries(fund1)), sortedCells(a));
    versions = history.versions(fund1);
    ASSERT_EQ(versions.size(), 3u);
    // restoredFrom belongs to the version that was replaced and tells what took its place: version
    // 3 holds b, and the contents of version 2 replaced it.
    EXPECT_EQ(versions[2].restoredFrom, 2);
    EXPECT_EQ(versions[2].rows, 3);
    EXPECT_EQ(cells(history.entries(fund1, 3)), sortedCells(b));

    // Undoes the undo: version 3 brings b back, and the a it replaces becomes version 4. Restoring
    // adds to the end of the history and takes nothing out of it.
    EXPECT_EQ(store.restore(fund1, 3), 4);
    EXPECT_EQ(cells(MappingStore(db()).entries(fund1)), sortedCells(b));
    EXPECT_EQ(cells(history.entries(fund1, 4)), sortedCells(a));
    EXPECT_EQ(cells(history.entries(fund1, 2)), sortedCells(a)) << "a restored version stays kept";
}

// The window's import: the version names the session's user, and the import's status is the
// rows it stored, as before versions were kept.
TEST_P(MappingHistoryTest, TheWindowsImportKeepsAVersionUnderTheSessionsUser)
{
    // Gives the history a first version under alice, so that the one bob's import adds can be told
    // from it by name.
    importAsAlice(fund1, a);
    auto bob = Session::login(db(), QStringLiteral("bob"), QStringLiteral("secret-2"));
    QByteArray result;
    QString error;
    auto request = [](int ledgerSet) {
        return QStringLiteral("<Param fZtbh = \"%1\" ><Item kxCode=\"6605\" T1=\"\" T2=\"\" T3=\"\" sunCode=\"S6605\""
                              " T4=\"\" T5=\"\" T6=\"\" T8=\"\"/></Param>")
            .arg(ledgerSet);
    };
    // The status 1 is the single Item of the request. What bob replaces, workbook a, becomes
    // version 2.
    EXPECT_EQ(bob->call(QStringLiteral("Sunkmdz_Import"), request(fund1), result, error), 1) << error.toStdString();
    const std::vector<MappingVersion> versions = MappingHistory(db()).versions(fund1);
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[1].replacedBy, QStringLiteral("bob"));
    EXPECT_EQ(cells(MappingHistory(db()).entries(fund1, 2)), sortedCells(a));
    // Refused for a ledger set bob may not work on: no version there either.
    EXPECT_LT(bob->call(QStringLiteral("Sunkmdz_Import"), request(fund2), result, error), 0);
    // The refused call left no version, not even the empty one that a first import keeps.
    EXPECT_TRUE(MappingHistory(db()).versions(fund2).empty());
}

TEST_P(MappingHistoryTest, AVersionNotKeptIsRefusedAndNothingChanges)
{
    importAsAlice(fund1, a);
    importAsAlice(fund1, b);
    MappingStore store(db());
    // After two imports the versions are 1 and 2. The numbers tried are the one below the first,
    // the next one to be given, and one far beyond.
    for (int missing : {0, 3, 99}) {
        EXPECT_EQ(failure([&] { store.restore(fund1, missing); }), QStringLiteral("科目对照没有版本%1").arg(missing));
        EXPECT_EQ(failure([&] { MappingHistory(db()).entries(fund1, missing); }), QStringLiteral("科目对照没有版本%1").arg(missing));
    }
    // fund1 does have a version 1 and fund2 has none, so a lookup by number alone would pass here
    // and restore another ledger set's rows.
    EXPECT_EQ(failure([&] { store.restore(fund2, 1); }), QStringLiteral("科目对照没有版本1")) << "versions are per ledger set";
    EXPECT_EQ(cells(store.entries(fund1)), sortedCells(b));
    EXPECT_EQ(MappingHistory(db()).versions(fund1).size(), 2u);
}

// A restore that fails in the database itself leaves the mapping and the history as they were.
TEST_P(MappingHistoryTest, AFailedRestoreKeepsNoVersion)
{
    importAsAlice(fund1, a);
    importAsAlice(fund1, b);
    // The trigger comes after both imports, because importing a inserts 3001 too and would fail
    // itself. Workbook b has no 3001, so the failure hits just the restore of version 2, while its
    // rows are being written.
    if (GetParam() == Engine::PostgreSQL) {
        exec(connectionOf(db()), QStringLiteral("CREATE FUNCTION kxtest_fail_insert() RETURNS trigger LANGUAGE plpgsql AS $$"
                                                " BEGIN IF NEW.kx_code = '3001' THEN RAISE EXCEPTION 'injected failure'; END IF; RETURN NEW; END $$"));
        exec(connectionOf(db()), QStringLiteral("CREATE TRIGGER kxtest_fail_insert AFTER INSERT ON mapping"
                                                " FOR EACH ROW EXECUTE FUNCTION kxtest_fail_insert()"));
    } else {
        // In SQLite, RAISE(ABORT) undoes the failing statement and leaves the transaction open.
        // What the restore wrote before it goes away only when the transaction is rolled back,
        // which the two checks at the end rely on.
        exec(connectionOf(db()), QStringLiteral("CREATE TRIGGER kxtest_fail_insert AFTER INSERT ON mapping"
                                                " WHEN NEW.kx_code = '3001' BEGIN SELECT RAISE(ABORT, 'injected failure'); END"));
    }
    const QString message = failure([&] { MappingStore(db()).restore(fund1, 2); });
    // Only the start of the message is compared, as the rest may differ between the engines.
    EXPECT_TRUE(message.startsWith(QStringLiteral("后台数据库错误"))) << message.toStdString();
    EXPECT_EQ(cells(MappingStore(db()).entries(fund1)), sortedCells(b));
    // Still two: the version that the restore would have kept as number 3 is undone together with
    // the rows.
    EXPECT_EQ(MappingHistory(db()).versions(fund1).size(), 2u);
}

TEST_P(MappingHistoryTest, PruningDropsTheRowsOfOldVersionsAndKeepsTheirLines)
{
    // Each ledger set ends with version 1 empty, version 2 holding a, version 3 holding b, and a
    // as the current mapping.
    for (int ledgerSet : {fund1, fund2}) {
        importAsAlice(ledgerSet, a);
        importAsAlice(ledgerSet, b);
        importAsAlice(ledgerSet, a);
    }
    // Versions 1 and 2 of both ledger sets were replaced long ago.
    exec(connectionOf(db()), QStringLiteral("UPDATE mapping_versions SET replaced_at = '2020-01-01T00:00:00Z' WHERE version < 3"));
    // Lies between the backdated versions 1 and 2 and version 3, which was replaced moments ago.
    const QDateTime monthAgo = QDateTime::currentDateTimeUtc().addDays(-30);
    MappingHistory history(db());
    // The result counts versions, not rows: version 1 held no rows and is counted all the same.
    EXPECT_EQ(history.prune(monthAgo, fund1), 2);
    std::vector<MappingVersion> versions = history.versions(fund1);
    ASSERT_EQ(versions.size(), 3u) << "a pruned version keeps its line";
    EXPECT_TRUE(versions[0].pruned && versions[1].pruned);
    EXPECT_FALSE(versions[2].pruned);
    EXPECT_EQ(versions[1].rows, 3) << "and what it held";
    // A pruned version has its own message, unlike one that was never kept, and a restore adds
    // that it cannot be done.
    EXPECT_EQ(failure([&] { history.entries(fund1, 2); }), QStringLiteral("科目对照版本2的数据已被清理"));
    EXPECT_EQ(failure([&] { MappingStore(db()).restore(fund1, 2); }), QStringLiteral("科目对照版本2的数据已被清理，无法恢复"));
    EXPECT_EQ(cells(history.entries(fund1, 3)), sortedCells(b)) << "a newer version stays whole";
    EXPECT_EQ(cells(MappingStore(db()).entries(fund1)), sortedCells(a));
    EXPECT_EQ(cells(history.entries(fund2, 2)), sortedCells(a)) << "only the ledger set asked for";
    QSqlQuery rows(connectionOf(db()));
    // Reads the table itself, since the history refuses to show a pruned version's rows. The three
    // rows left are those of version 3; the three of version 2 are gone.
    ASSERT_TRUE(rows.exec(QStringLiteral("SELECT COUNT(*) FROM mapping_version_rows WHERE l_id = %1").arg(fund1)));
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.value(0).toInt(), 3) << "the pruned versions' rows are gone";
    // Ends the SELECT before prune writes on the same connection; on SQLite an unfinished one can
    // hold its read lock.
    rows.finish();

    // Without a ledger set, prune covers them all. The two versions of fund1 pruned above are not
    // counted again, so the result is 2 and not 4.
    EXPECT_EQ(history.prune(monthAgo), 2) << "all ledger sets: fund2's two";
    EXPECT_EQ(history.prune(monthAgo), 0);
    // Numbers go on after pruned ones, never again from 1.
    importAsAlice(fund1, b);
    // The lines of the pruned versions still hold the numbers 1 to 3, so the next one is 4.
    EXPECT_EQ(history.versions(fund1).back().number, 4);
}

// A clerk reads, restores and prunes nothing of a ledger set it does not work on; on
// PostgreSQL the server's row policies and functions refuse it, whatever the program asks.
TEST_P(MappingHistoryTest, AClerkReachesTheVersionsOfItsOwnLedgerSetsOnly)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "the embedded back office is one desktop user's file: its rights are the program's checks";
    importAsAlice(fund2, a);
    importAsAlice(fund2, b);
    auto bob = openAs(QStringLiteral("bob"), QStringLiteral("secret-2")); // 001 only
    // The versions are hidden, not refused: bob gets an empty list, and asking for number 2 gives
    // the message of a version that was never kept, though fund2 does have one.
    EXPECT_TRUE(MappingHistory(*bob).versions(fund2).empty());
    EXPECT_EQ(failure([&] { MappingHistory(*bob).entries(fund2, 2); }), QStringLiteral("科目对照没有版本2"));
    EXPECT_EQ(failure([&] { MappingStore(*bob).restore(fund2, 2); }), QStringLiteral("科目对照没有版本2"));
    // Past the program's own look: the server's function refuses too.
    QSqlQuery direct(connectionOf(*bob));
    EXPECT_FALSE(direct.exec(QStringLiteral("SELECT kx_restore_mapping(%1, 2)").arg(fund2)));
    // 42501 is PostgreSQL's code for insufficient privilege. Checking it shows that the call
    // failed for want of a right and not, say, for a misspelt function name.
    EXPECT_EQ(direct.lastError().nativeErrorCode(), QStringLiteral("42501"));
    EXPECT_EQ(failure([&] { MappingStore(*bob).replace(fund2, a); }), sql::NoRight().message());
    // The cutoff lies in the future, so both versions are old enough to be pruned. The 0 therefore
    // comes from what bob may see, not from their age.
    EXPECT_EQ(MappingHistory(*bob).prune(QDateTime::currentDateTimeUtc().addSecs(5), fund2), 0) << "bob sees no version of 002 to prune";
    // Alice works on fund2 and sees its versions, so her prune has something to do and is refused
    // with an error, where bob's finds nothing and gives 0.
    EXPECT_EQ(failure([&] {
                  auto alice = openAs(QStringLiteral("alice"), QStringLiteral("secret-1"));
                  MappingHistory(*alice).prune(QDateTime::currentDateTimeUtc().addSecs(5), fund2);
              }),
              sql::NoRight().message())
        << "pruning is the administrator's";
    // Read through db(), as bob's view of fund2 is empty and would hide a change.
    EXPECT_EQ(cells(MappingStore(db()).entries(fund2)), sortedCells(b));
    EXPECT_EQ(MappingHistory(db()).versions(fund2).size(), 2u);
    EXPECT_FALSE(MappingHistory(db()).versions(fund2)[1].pruned);
}

// The accounts the vouchers use without a target code, against a fixture whose answer is
// known, and against what "Get_Vouchers" gives for the same period.
class MappingCheckTest : public MappingHistoryTest {
protected:
    void SetUp() override
    {
        MappingHistoryTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function alone. Without
        // this check the lines below would run on a fixture that was never set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Adds a child below 100202, so that an empty target code has an account to be inherited
        // by.
        LedgerSetStore(db()).addAccount(fund1, QStringLiteral("10020201"), QStringLiteral("美元定期"));
        // 1002 mapped: 100201 and 10020101 inherit it. 100202 mapped without a target code:
        // it and its child 10020201 go out empty. 3001 and 6605 unmapped, no mapped parent.
        MappingStore(db()).replace(fund1, {row(QStringLiteral("1002"), QStringLiteral("S1002")),
                                           row(QStringLiteral("100202"), QString(), {QStringLiteral("X")})});
        MappingStore(db()).replace(fund2, {row(QStringLiteral("1002"), QStringLiteral("S1002"))});
        // Amounts are in cents, and the debits and credits of each voucher balance. Vouchers 3 and
        // 4 fall on the last day of January and the first of February, to test the ends of a
        // period.
        addVoucher(fund1, 1, QDate(2024, 1, 5), {{"10020101", 'D', 10000}, {"3001", 'C', 10000}});
        addVoucher(fund1, 2, QDate(2024, 1, 20), {{"100202", 'D', 5000}, {"6605", 'C', 3000}, {"3001", 'C', 2000}});
        addVoucher(fund1, 3, QDate(2024, 1, 31), {{"10020201", 'D', 125}, {"3001", 'C', 125}});
        addVoucher(fund1, 4, QDate(2024, 2, 1), {{"6605", 'D', 700}, {"100201", 'C', 700}});
        addVoucher(fund2, 1, QDate(2024, 1, 10), {{"6605", 'D', 999}, {"1002", 'C', 999}});
    }

    // Turns lines and amounts into text, so that a single comparison covers order, names and
    // totals.
    static std::vector<QStringList> shown(const std::vector<UnmappedAccount>& accounts)
    {
        std::vector<QStringList> out;
        for (const UnmappedAccount& a : accounts)
            out.push_back({a.code, a.name, QString::number(a.lines), QString::number(a.amount)});
        return out;
    }
};

TEST_P(MappingCheckTest, ListsTheAccountsWithoutATargetCodeOfThePeriod)
{
    // 3001 is on three January lines: 10000 + 2000 + 125 = 12125. 10020101 is missing because it
    // inherits the code of 1002, and the February line of 6605 falls outside the period.
    const std::vector<QStringList> january = {
        {QStringLiteral("100202"), QStringLiteral("美元户"), QStringLiteral("1"), QStringLiteral("5000")},
        {QStringLiteral("10020201"), QStringLiteral("美元定期"), QStringLiteral("1"), QStringLiteral("125")},
        {QStringLiteral("3001"), QStringLiteral("实收基金"), QStringLiteral("3"), QStringLiteral("12125")},
        {QStringLiteral("6605"), QStringLiteral("其他费用"), QStringLiteral("1"), QStringLiteral("3000")},
    };
    EXPECT_EQ(shown(unmappedAccounts(db(), fund1, QDate(2024, 1, 1), QDate(2024, 1, 31))), january);
    // The first day counts, so the voucher of the 31st is in, and a null end date sets no upper
    // limit, so the February one is too. 100202 was last used on the 20th and drops out.
    const std::vector<QStringList> lastDays = {
        {QStringLiteral("10020201"), QStringLiteral("美元定期"), QStringLiteral("1"), QStringLiteral("125")},
        {QStringLiteral("3001"), QStringLiteral("实收基金"), QStringLiteral("1"), QStringLiteral("125")},
        {QStringLiteral("6605"), QStringLiteral("其他费用"), QStringLiteral("1"), QStringLiteral("700")},
    };
    EXPECT_EQ(shown(unmappedAccounts(db(), fund1, QDate(2024, 1, 31), QDate())), lastDays) << "from the 31st on, open end";
    const std::vector<QStringList> all = shown(unmappedAccounts(db(), fund1, QDate(), QDate()));
    ASSERT_EQ(all.size(), 4u);
    // Debits and credits are added, not set off: 6605 has 3000 on the credit side and 700 on the
    // debit side, which makes 3700 on two lines. It comes last because the list runs in order of
    // code.
    EXPECT_EQ(all[3], (QStringList {QStringLiteral("6605"), QStringLiteral("其他费用"), QStringLiteral("2"), QStringLiteral("3700")}));
    EXPECT_TRUE(unmappedAccounts(db(), fund1, QDate(2023, 1, 1), QDate(2023, 12, 31)).empty());
    EXPECT_EQ(shown(unmappedAccounts(db(), fund2, QDate(), QDate())),
              (std::vector<QStringList> {{QStringLiteral("6605"), QStringLiteral("其他费用"), QStringLiteral("1"), QStringLiteral("999")}}));

    // Mapping 3001 and giving 100202 a target code leaves 6605 alone (10020201 inherits).
    MappingStore(db()).replace(fund1, {row(QStringLiteral("1002"), QStringLiteral("S1002")), row(QStringLiteral("100202"), QStringLiteral("SUSD")),
                                       row(QStringLiteral("3001"), QStringLiteral("S3001"))});
    EXPECT_EQ(shown(unmappedAccounts(db(), fund1, QDate(2024, 1, 1), QDate(2024, 1, 31))),
              (std::vector<QStringList> {january[3]}));
}

// The lines that "Get_Vouchers" gives with an empty 会计科目代码 are the lines the check counts.
TEST_P(MappingCheckTest, AgreesWithTheLinesGetVouchersLeavesEmpty)
{
    auto alice = Session::login(db(), QStringLiteral("alice"), QStringLiteral("secret-1"));
    QByteArray xml;
    QString error;
    // The period runs to the end of February and so takes in all four vouchers of fund1.
    ASSERT_GE(alice->call(QStringLiteral("Get_Vouchers"), QStringLiteral("<Param Fundid=\"001\" BeginDate=\"20240101\" endDate=\"20240229\"/>"), xml, error), 0)
        << error.toStdString();
    const RecordsetPtr rs = Recordset::fromXml({xml.constData(), static_cast<std::size_t>(xml.size())});
    std::map<QString, std::pair<std::int64_t, std::int64_t>> empty; // by account name: lines, cents
    const int kjkm = rs->requireField(QStringLiteral("kjkm")), kmmc = rs->requireField(QStringLiteral("kmmc")),
              bwb = rs->requireField(QStringLiteral("bwb"));
    for (int i = 0; i < rs->recordCount(); ++i) {
        if (!rs->valueAt(i, kjkm).toString().isEmpty())
            continue;
        auto& [lines, cents] = empty[rs->valueAt(i, kmmc).toString()];
        ++lines;
        // Rounds instead of cutting off, since a decimal amount times 100 can land just below the
        // whole cent: 1.15 * 100 gives 114.99999999999999 in a double.
        cents += qRound64(rs->valueAt(i, bwb).toDouble() * 100);
    }
    // Two empty maps would be equal as well, so this makes sure that there is something to
    // compare.
    ASSERT_FALSE(empty.empty());
    std::map<QString, std::pair<std::int64_t, std::int64_t>> checked;
    // Keyed by name to match the map above. That works because the names of the accounts concerned
    // differ; two accounts sharing one would be added up above but overwrite each other here.
    for (const UnmappedAccount& a : unmappedAccounts(db(), fund1, QDate(2024, 1, 1), QDate(2024, 2, 29)))
        checked[a.name] = {a.lines, a.amount};
    EXPECT_EQ(checked, empty);
}

// On PostgreSQL the check reads what the server's row policies let the role see.
TEST_P(MappingCheckTest, AClerkChecksOnlyWhatTheServerShowsIt)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "row policies are the shared back office's";
    auto bob = openAs(QStringLiteral("bob"), QStringLiteral("secret-2")); // 001 only
    // fund2 does have an unmapped 6605 with 999, which the administrator's connection finds in the
    // test above.
    EXPECT_TRUE(unmappedAccounts(*bob, fund2, QDate(), QDate()).empty());
    EXPECT_EQ(unmappedAccounts(*bob, fund1, QDate(2024, 1, 1), QDate(2024, 1, 31)).size(), 4u);
}

// From the schema the previous program left, holding data, to the current one through the
// administrator's `kxbackoffice migrate`: nothing is lost, the history starts with the next
// import, and on PostgreSQL clerks write the mapping only through the server's functions.
class MigrationTest : public BackOfficeTest {
protected:
    void SetUp() override
    {
        BackOfficeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Start again from an empty database of the previous version.
        db_.reset();
        if (GetParam() == Engine::SQLite) {
            // The empty suffix is the database file itself. The write-ahead log and its
            // shared-memory file have to go with it, or SQLite could find a log that belongs to
            // the deleted file.
            for (const char* suffix : {"", "-wal", "-shm"})
                QFile::remove(settings_.sqlitePath + QLatin1String(suffix));
            {
                // The inner block ends the life of this handle before removeDatabase is called; Qt
                // warns that a connection is still in use when a QSqlDatabase for it is alive.
                QSqlDatabase bare = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("kxtest-old"));
                bare.setDatabaseName(settings_.sqlitePath);
                ASSERT_TRUE(bare.open());
                // SQLite leaves foreign keys unchecked unless a connection turns them on, and this
                // one is opened here by hand.
                exec(bare, QStringLiteral("PRAGMA foreign_keys=ON"));
                fillPreviousVersion(bare);
            }
            QSqlDatabase::removeDatabase(QStringLiteral("kxtest-old"));
        } else {
            withAdminConnection(qEnvironmentVariable("KX_TEST_PG"), [&](QSqlDatabase& admin) {
                // CASCADE takes along the tables that the base SetUp created in the current
                // version.
                exec(admin, QStringLiteral("DROP SCHEMA %1 CASCADE").arg(pgSchema_));
                exec(admin, QStringLiteral("CREATE SCHEMA %1").arg(pgSchema_));
            });
            withAdminConnection(settings_.connectionString, [&](QSqlDatabase& bare) { fillPreviousVersion(bare); });
        }
    }

    // The previous version's schema, written by its migrations, and data written as that
    // program wrote it: two ledger sets, a chart, users with rights, a voucher and a mapping.
    void fillPreviousVersion(QSqlDatabase& db)
    {
        // Stops one step short of the newest schema, so the migration under test is whichever came
        // last. When one is added, the starting schema moves with it, and the inserts below have
        // to fit that schema.
        migrate(db, latestSchemaVersion() - 1);
        ASSERT_EQ(schemaVersion(db), latestSchemaVersion() - 1);
        const bool pg = GetParam() == Engine::PostgreSQL;
        // Rows that others refer to come first: ledger sets before accounts, vouchers before their
        // lines. Account 100201 has no mapping of its own, which the test uses to check
        // inheritance after the migration.
        QStringList statements = {
            QStringLiteral("INSERT INTO ledger_sets (l_id, code, name, base_currency, kind) VALUES (1, '001', '甲基金', 'CNY', 'fund'), (2, '002', '乙公司', 'CNY', 'management')"),
            QStringLiteral("INSERT INTO accounts (l_id, code, name) VALUES (1, '1002', '银行存款'), (1, '100201', '人民币户'), (1, '3001', '实收基金'), (2, '1002', '银行存款')"),
            QStringLiteral("INSERT INTO mapping (l_id, kx_code, sun_code, t1, t2, t3, t4, t5, t6, t8) VALUES"
                           " (1, '1002', 'S1002', 'a', '', '', '', '', '', 'KX'), (1, '3001', 'S3001', '', '', '', '', '', '', ''),"
                           " (2, '1002', 'B1002', '', '', '', '', '', '', '')"),
            QStringLiteral("INSERT INTO vouchers (v_id, l_id, v_number, v_date, v_type, preparer, reviewer) VALUES (1, 1, 1, 20240105, '记', '张三', '')"),
            QStringLiteral("INSERT INTO voucher_lines (v_id, line_no, account_code, description, dc, amount, currency, foreign_amount, rate) VALUES"
                           " (1, 1, '100201', '申购', 'D', 10000, 'CNY', 10000, 1000000), (1, 2, '3001', '申购', 'C', 10000, 'CNY', 10000, 1000000)"),
        };
        // On PostgreSQL the passwords belong to the server's roles, set below, so no hash is
        // written here.
        statements << (pg ? QStringLiteral("INSERT INTO users (code, name) VALUES ('alice', '爱丽丝'), ('bob', '鲍勃')")
                          : QStringLiteral("INSERT INTO users (code, name, password_hash) VALUES ('alice', '爱丽丝', NULL), ('bob', '鲍勃', NULL)"));
        statements << QStringLiteral("INSERT INTO user_ledger_sets (user_code, l_id) VALUES ('alice', 1), ('alice', 2), ('bob', 1)");
        if (pg) {
            // The roles the previous program made for its users, with the passwords this
            // server asks of them.
            for (const char* role : {"alice", "bob"})
                statements << QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN CREATE ROLE %1 LOGIN; END IF; END $$").arg(QLatin1String(role));
            // Roles belong to the whole server and outlive the dropped schema, so they may be left
            // from an earlier run. That is why they are created only if absent, and why the
            // passwords are set in either case.
            statements << QStringLiteral("ALTER ROLE alice PASSWORD 'secret-1'") << QStringLiteral("ALTER ROLE bob PASSWORD 'secret-2'")
                       << QStringLiteral("GRANT kx_password_login TO alice, bob");
        }
        for (const QString& s : statements)
            exec(db, s);
    }

    // kxbackoffice migrate, as the administrator runs it.
    void migrateWithTheTool()
    {
        QStringList args;
        if (GetParam() == Engine::SQLite)
            args << QStringLiteral("--database") << settings_.sqlitePath;
        else
            args << QStringLiteral("--connection") << settings_.connectionString;
        QProcess tool;
        // Runs the built program as a process of its own, so its argument handling and exit code
        // are tested too. The option naming the database comes before the command.
        tool.start(QDir(qEnvironmentVariable("KX_BIN_DIR")).filePath(QStringLiteral("kxbackoffice")), args << QStringLiteral("migrate"));
        // Waits up to 60 seconds. It also gives false when the program could not be started, for
        // instance with a wrong KX_BIN_DIR.
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        EXPECT_TRUE(QString::fromUtf8(tool.readAllStandardOutput()).contains(QStringLiteral("（结构版本%1）").arg(latestSchemaVersion())));
    }
};

TEST_P(MigrationTest, FromThePreviousVersionWithDataNothingIsLostAndTheHistoryStarts)
{
    const QString old = QStringLiteral("后台数据库的结构版本(%1)比本程序的版本(%2)旧：请管理员运行 kxbackoffice migrate")
                            .arg(latestSchemaVersion() - 1)
                            .arg(latestSchemaVersion());
    // SetUp closed the fixture's database, so db() must not be used until db_ is opened again
    // after the migration.
    EXPECT_EQ(failure([&] { Database::open(settings()); }), old) << "opening changes no schema";
    migrateWithTheTool();
    db_ = Database::open(settings());
    EXPECT_EQ(schemaVersion(connectionOf(db())), latestSchemaVersion());

    const std::vector<MappingEntry> before = MappingStore(db()).entries(1);
    EXPECT_EQ(cells(before), (std::vector<QStringList> {
                                 {QStringLiteral("1002"), QStringLiteral("S1002"), QStringLiteral("a"), {}, {}, {}, {}, {}, QStringLiteral("KX")},
                                 {QStringLiteral("3001"), QStringLiteral("S3001"), {}, {}, {}, {}, {}, {}, {}}}));
    EXPECT_EQ(MappingStore(db()).entries(2).size(), 1u);
    EXPECT_EQ(LedgerSetStore(db()).accounts(1).size(), 3u);
    EXPECT_TRUE(UserStore(db()).mayWorkOn(QStringLiteral("bob"), 1));
    // The migration itself keeps no version; the mapping it found stays the current one until an
    // import replaces it.
    EXPECT_TRUE(MappingHistory(db()).versions(1).empty()) << "no import since";
    EXPECT_EQ(unmappedAccounts(db(), 1, QDate(), QDate()).size(), 0u) << "100201 inherits 1002";

    // The first import after the migration keeps the migrated mapping, which restores exactly.
    auto alice = openAs(QStringLiteral("alice"), QStringLiteral("secret-1"));
    MappingStore store(*alice, QStringLiteral("alice"));
    EXPECT_EQ(store.replace(1, {row(QStringLiteral("1002"), QStringLiteral("NEW"))}), 1);
    const std::vector<MappingVersion> versions = MappingHistory(db()).versions(1);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0].rows, 2);
    EXPECT_EQ(versions[0].replacedBy, QStringLiteral("alice"));
    // The result 2 is the number of the version kept by the restore, which holds the single row
    // NEW.
    EXPECT_EQ(store.restore(1, 1), 2);
    EXPECT_EQ(cells(MappingStore(db()).entries(1)), cells(before));

    if (GetParam() == Engine::PostgreSQL) {
        // The previous version let a clerk write its ledger sets' mapping rows; this one not.
        QSqlQuery direct(connectionOf(*alice));
        // A row policy that merely hid the rows would let the UPDATE succeed and change none. The
        // error shows that writing is refused outright.
        EXPECT_FALSE(direct.exec(QStringLiteral("UPDATE mapping SET t1 = 'x' WHERE l_id = 1")));
        EXPECT_EQ(direct.lastError().nativeErrorCode(), QStringLiteral("42501"));
    }
    // Migrating again changes nothing.
    migrateWithTheTool();
    EXPECT_EQ(cells(MappingStore(db()).entries(1)), cells(before));
    // The two are those kept by the import and the restore above; the second run of the tool
    // neither adds nor drops one.
    EXPECT_EQ(MappingHistory(db()).versions(1).size(), 2u);
}

// A TEST_P runs only for a suite that is instantiated, so a new fixture class needs its own line
// here. MappingCheckTest derives from MappingHistoryTest but does not run its tests again.
KX_BACKOFFICE_ENGINES(MappingHistoryTest);
KX_BACKOFFICE_ENGINES(MappingCheckTest);
KX_BACKOFFICE_ENGINES(MigrationTest);

} // namespace
} // namespace kx::backoffice::test
