// The dictionary library over a real embedded back office, reached as the plug-in reaches it.
#include "backoffice/contract/BackOffice.h"
#include "backoffice/users/LedgerSetStore.h"
#include "backoffice/users/UserStore.h"
#include "packages/kxmoLib/BackOfficeConnection.h"
#include "packages/kxmoLib/LibraryLoader.h"
#include "platform/core/values/TStringList.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kx;

namespace {

using FillFn = std::int32_t (*)(const char*, TStringList*, TStringList*);

// Builds a new database in its own temporary directory for each test, so a right revoked in one
// test is still there in the next.
class FillDictionaryOverBackOffice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cast checks nothing: FillFn has to match the exported function's signature exactly.
        fill = reinterpret_cast<FillFn>(GetLibProcAddress("kxCommon.dll", "FillDictionaryToItems"));
        ASSERT_NE(fill, nullptr) << "libkxCommon.so is built beside the tests";
        ASSERT_TRUE(dir.isValid());
        backoffice::ConnectionSettings settings;
        settings.sqlitePath = dir.filePath(QStringLiteral("backoffice.db"));
        db = backoffice::Database::initialize(settings);

        backoffice::LedgerSetStore ledgers(*db);
        backoffice::UserStore users(*db);
        users.add(QStringLiteral("alice"), QStringLiteral("爱丽丝"), QStringLiteral("pw-a"));
        users.add(QStringLiteral("bob"), QStringLiteral("鲍勃"), QStringLiteral("pw-b"));
        // Ids 1..10; alice may work on 2, 9 and 10 only.
        for (int i = 1; i <= 10; ++i) {
            // Pads the code to three digits, 2 becoming "002" and 10 "010", so that sorting codes
            // as text gives the numeric order.
            const int id = ledgers.add(QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')),
                                       QStringLiteral("账套%1").arg(i), QStringLiteral("CNY"),
                                       i == 9 ? backoffice::LedgerKind::Management : backoffice::LedgerKind::Fund);
            if (i == 2 || i == 9 || i == 10)
                users.grant(QStringLiteral("alice"), id);
        }
        // The fill function takes no session argument; it works with the one set here, so its
        // results are those of alice.
        SetBackOfficeSession(backoffice::Session::login(*db, QStringLiteral("alice"), QStringLiteral("pw-a")));
    }
    void TearDown() override
    {
        // The session was made on *db, so it has to go before the database does.
        ClearBackOfficeSession();
        db.reset();
    }

    QTemporaryDir dir;
    std::unique_ptr<backoffice::Database> db;
    FillFn fill = nullptr;
    TStringList codes;
    TStringList texts;
};

TEST_F(FillDictionaryOverBackOffice, LedgerSetsAreTheUsersOnlyInCodeOrder)
{
    // The entries carry the ledger sets' codes, which Get_Vouchers takes, not their row ids.
    EXPECT_EQ(fill("用户账套", &codes, &texts), 3);
    EXPECT_EQ(codes.items(), QStringList({"002", "009", "010"}));
    EXPECT_EQ(texts.items(), QStringList({"账套2", "账套9", "账套10"}));

    // Set 9 was added as Management, which leaves 2 and 10 here. The lists are replaced, not
    // extended: three entries become two.
    EXPECT_EQ(fill("基金账套", &codes, &texts), 2);
    EXPECT_EQ(codes.items(), QStringList({"002", "010"}));
    EXPECT_EQ(fill("管理账套", &codes, &texts), 1);
    EXPECT_EQ(texts.items(), QStringList({"账套9"}));
}

TEST_F(FillDictionaryOverBackOffice, UserListAndUnknownNames)
{
    // Unlike the ledger sets, this list is not narrowed to alice's rights, and bob appears as
    // well.
    EXPECT_EQ(fill("用户列表", &codes, &texts), 2);
    EXPECT_EQ(codes.items(), QStringList({"alice", "bob"}));
    EXPECT_EQ(texts.items(), QStringList({"爱丽丝", "鲍勃"}));

    EXPECT_EQ(fill("没有这个字典", &codes, &texts), 0);
    EXPECT_EQ(codes.count(), 0);
    EXPECT_EQ(texts.count(), 0);
}

TEST_F(FillDictionaryOverBackOffice, ARevokedRightLeavesTheListAtOnce)
{
    // Takes the row id 9, not the code "009". The session stays logged in, so the next fill can be
    // right only if rights are looked up on each call and not kept from the login.
    backoffice::UserStore(*db).revoke(QStringLiteral("alice"), 9);
    EXPECT_EQ(fill("用户账套", &codes, &texts), 2);
    EXPECT_EQ(codes.items(), QStringList({"002", "010"}));
}

} // namespace
