// The dictionary filler against a stand-in dictionary library found on the configured library
// path, and without any library.
#include "kxExportToSun/services/kxPubUtils.h"
#include "packages/kxmoLib/LibraryLoader.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kx;

namespace {

using LastCallProc = void (*)(int* calls, int* codesUpdate, int* textsUpdate);

// Holds what the test library's FakeDictionary_lastCall export reports. The zeros stay in place
// when that export can't be resolved.
struct LastCall {
    int calls = 0;
    int codesUpdate = 0;
    int textsUpdate = 0;
};

// Resolves the export by name on every call, so it works only while the search paths set in
// SetUpTestSuite lead to the test library.
LastCall lastCall()
{
    LastCall c;
    auto proc = reinterpret_cast<LastCallProc>(
        GetLibProcAddress(QStringLiteral("kxCommon.dll"), QStringLiteral("FakeDictionary_lastCall")));
    // EXPECT rather than ASSERT, because the function returns a value and a fatal assertion can
    // only return void. The test below the pointer then guards the call.
    EXPECT_NE(proc, nullptr);
    if (proc)
        proc(&c.calls, &c.codesUpdate, &c.textsUpdate);
    return c;
}

// Counts change notifications of a list.
struct ChangeCounter {
    // The connection captures this and has no context object, so it lasts as long as the list
    // does. The counter must stay at its address, and the list must not change once the counter is
    // gone.
    explicit ChangeCounter(TStringList& list)
    {
        QObject::connect(&list, &TStringList::changed, [this] { ++count; });
    }
    int count = 0;
};

class FillDictionaryTest : public ::testing::Test {
protected:
    // Runs once, before the first test, and its order matters: the call without a library has to
    // come before the search path is set. Its outcome is kept in static members, since by the time
    // a test body runs the library can be found.
    static void SetUpTestSuite()
    {
        // Without a configured path nothing holds the library: the test program does not sit
        // beside the real one.
        SetLibrarySearchPaths({});
        // Keeps a value inherited from the shell out of the call below.
        qunsetenv("KX_LIBRARY_PATH");
        TStringList codes, texts;
        // One entry in each list, so that untouched lists can be told from cleared ones.
        codes.add(QStringLiteral("keep"));
        texts.add(QStringLiteral("留"));
        // Asks for the all-entry too, which shows that a missing library adds nothing either.
        missingResult_ = FillDictionary(QStringLiteral("用户账套"), &codes, &texts, Variant(), true);
        missingCodes_ = codes.items();
        missingTexts_ = texts.items();

        const QString dir = qEnvironmentVariable("KX_FAKE_LIB_DIR");
        ASSERT_FALSE(dir.isEmpty()) << "KX_FAKE_LIB_DIR names the stand-in library's folder";
        // From here on the tests of this suite find the library.
        SetLibrarySearchPaths({dir});
    }

    // Starts at a value no test expects, so a setup that never reached the call isn't mistaken for
    // the result 0.
    static inline int missingResult_ = -99;
    static inline QStringList missingCodes_;
    static inline QStringList missingTexts_;

    // The framework builds a new fixture object for each test, so both lists start empty.
    TStringList codes;
    TStringList texts;
};

TEST_F(FillDictionaryTest, MissingLibraryGivesZeroAndLeavesTheListsAlone)
{
    EXPECT_EQ(missingResult_, 0);
    EXPECT_EQ(missingCodes_, QStringList {QStringLiteral("keep")});
    EXPECT_EQ(missingTexts_, QStringList {QStringLiteral("留")});
}

// The short form leaves out the join and all-entry arguments. For this name each text becomes
// code, underscore, text: "001" and "成长基金" give "001_成长基金".
TEST_F(FillDictionaryTest, LedgerSetsShortFormJoinsCodeAndText)
{
    EXPECT_EQ(FillDictionary(QStringLiteral("用户账套"), &codes, &texts), 3);
    EXPECT_EQ(codes.items(), QStringList({"001", "002", "010"}));
    EXPECT_EQ(texts.items(), QStringList({"001_成长基金", "002_稳健基金", "010_A&B <基金>"}));
}

TEST_F(FillDictionaryTest, OtherDictionaryShortFormKeepsTexts)
{
    EXPECT_EQ(FillDictionary(QStringLiteral("用户列表"), &codes, &texts), 2);
    EXPECT_EQ(codes.items(), QStringList({"u01", "u02"}));
    EXPECT_EQ(texts.items(), QStringList({"张三", "李四"}));
}

// A Boolean joinCode settles the matter whatever the dictionary is called. With Null or another
// type the name decides: "基金账套" with the integer 1 is joined as with Null, and "其他字典" with the
// string "true" is not.
TEST_F(FillDictionaryTest, JoinCodeDecides)
{
    const struct {
        const char* dictionary;
        Variant joinCode;
        bool joined;
    } cases[] = {
        {"基金账套", Variant(false), false},
        {"管理账套", Variant(false), false},
        {"其他字典", Variant(true), true},
        {"基金账套", Variant(), true},
        {"管理账套", Variant(), true},
        {"其他字典", Variant(), false},
        // Not a Boolean: decided by the name as for Null.
        {"基金账套", Variant(std::int32_t(1)), true},
        {"其他字典", Variant(std::int32_t(1)), false},
        {"其他字典", Variant("true"), false},
        // The names are compared exactly.
        {"用户账套 ", Variant(), false},
    };
    for (const auto& c : cases) {
        // New lists for each case, so no texts carry over from the case before.
        TStringList cs, ts;
        const QString name = QString::fromUtf8(c.dictionary);
        const int n = FillDictionary(name, &cs, &ts, c.joinCode, false);
        // The name with the trailing blank is unknown to the library as well, so only the count 0
        // can be checked and there are no texts to compare.
        if (name.endsWith(u' ')) {
            EXPECT_EQ(n, 0) << c.dictionary;
            continue;
        }
        // Stops the test here, since at(2) below needs three entries.
        ASSERT_EQ(n, 3) << c.dictionary;
        EXPECT_EQ(ts.at(0), c.joined ? QStringLiteral("001_成长基金") : QStringLiteral("成长基金"))
            << c.dictionary << " " << c.joinCode.toString().toStdString();
        EXPECT_EQ(ts.at(2), c.joined ? QStringLiteral("010_A&B <基金>") : QStringLiteral("A&B <基金>"));
    }
}

// The result counts the library's own entries and not the added one: "两项" returns 2 while the
// lists hold three. With a single entry the all-entry is left out although it was asked for.
TEST_F(FillDictionaryTest, AllEntryNeedsTwoEntries)
{
    EXPECT_EQ(FillDictionary(QStringLiteral("单项"), &codes, &texts, Variant(), true), 1);
    EXPECT_EQ(codes.items(), QStringList({"1"}));
    EXPECT_EQ(texts.items(), QStringList({"唯一"}));

    // The lists still hold the entry of the first call. Its absence from the expected values shows
    // that a fill replaces the old contents.
    EXPECT_EQ(FillDictionary(QStringLiteral("两项"), &codes, &texts, Variant(), true), 2);
    EXPECT_EQ(codes.items(), QStringList({"0", "1", "2"}));
    EXPECT_EQ(texts.items(), QStringList({"<全部>", "甲", "乙"}));
}

// If the all-entry went in first, the joining would turn its text into "0_<全部>".
TEST_F(FillDictionaryTest, AllEntryComesAfterTheJoining)
{
    EXPECT_EQ(FillDictionary(QStringLiteral("用户账套"), &codes, &texts, Variant(), true), 3);
    EXPECT_EQ(codes.items(), QStringList({"0", "001", "002", "010"}));
    EXPECT_EQ(texts.items(), QStringList({"<全部>", "001_成长基金", "002_稳健基金", "010_A&B <基金>"}));
}

TEST_F(FillDictionaryTest, OneListOnly)
{
    // Without codes nothing can be joined; the all-entry goes into the list given.
    EXPECT_EQ(FillDictionary(QStringLiteral("用户账套"), nullptr, &texts, Variant(true), true), 3);
    EXPECT_EQ(texts.items(), QStringList({"<全部>", "成长基金", "稳健基金", "A&B <基金>"}));

    // The other way round, codes alone still receive the all-entry's code "0".
    EXPECT_EQ(FillDictionary(QStringLiteral("用户账套"), &codes, nullptr, Variant(), true), 3);
    EXPECT_EQ(codes.items(), QStringList({"0", "001", "002", "010"}));

    // With neither list the count still comes back.
    EXPECT_EQ(FillDictionary(QStringLiteral("用户账套"), nullptr, nullptr, Variant(), true), 3);
}

TEST_F(FillDictionaryTest, NonPositiveCountIsReturnedAsItCame)
{
    // An entry to be cleared; without it the count of 0 below would prove nothing.
    codes.add(QStringLiteral("x"));
    EXPECT_EQ(FillDictionary(QStringLiteral("失败"), &codes, &texts, Variant(true), true), -1);
    EXPECT_EQ(codes.count(), 0); // the library cleared them; nothing was added
    EXPECT_EQ(texts.count(), 0);
    // An unknown dictionary gives 0 and gets no all-entry, though one is requested.
    EXPECT_EQ(FillDictionary(QStringLiteral("未知字典"), &codes, &texts, Variant(), true), 0);
    EXPECT_EQ(codes.count(), 0);
}

TEST_F(FillDictionaryTest, ListsStayInOneUpdateForTheWholeFill)
{
    ChangeCounter codeChanges(codes), textChanges(texts);
    // The library's call count runs on across tests, so only the difference is compared.
    const int before = lastCall().calls;
    EXPECT_EQ(FillDictionary(QStringLiteral("用户账套"), &codes, &texts, Variant(), true), 3);
    const LastCall seen = lastCall();
    EXPECT_EQ(seen.calls, before + 1);
    // The library reports 1 for each list, and updateCount() is back at 0 after the call. The
    // update is therefore open around the library call and closed again before returning.
    EXPECT_EQ(seen.codesUpdate, 1);
    EXPECT_EQ(seen.textsUpdate, 1);
    EXPECT_EQ(codes.updateCount(), 0);
    EXPECT_EQ(texts.updateCount(), 0);
    // Clearing, filling, joining and the all-entry: one notification each, at the end.
    EXPECT_EQ(codeChanges.count, 1);
    EXPECT_EQ(textChanges.count, 1);
}

// These are the names that JoinCodeDecides and the ledger set tests see joined by default. An
// empty name is not one of them.
TEST_F(FillDictionaryTest, LedgerSetDictionaryNames)
{
    EXPECT_TRUE(IsLedgerSetDictionary(QStringLiteral("用户账套")));
    EXPECT_TRUE(IsLedgerSetDictionary(QStringLiteral("基金账套")));
    EXPECT_TRUE(IsLedgerSetDictionary(QStringLiteral("管理账套")));
    EXPECT_FALSE(IsLedgerSetDictionary(QStringLiteral("用户列表")));
    EXPECT_FALSE(IsLedgerSetDictionary(QString()));
}

} // namespace
