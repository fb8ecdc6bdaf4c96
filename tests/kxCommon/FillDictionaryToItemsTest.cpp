/*
 * Checks the dictionary fill function of the kxCommon library against a fake session with fixed
 * contents. The function is looked up by name in the loaded library and finds its data through the
 * session set beforehand, so each test sets up that session, calls the function and then reads two
 * string lists. The lists start with old entries, which makes a missed clearing visible. Beyond
 * normal fills, the tests cover a missing list, name or session, an unknown name and a session
 * that throws.
 */
#include "packages/kxmoLib/BackOfficeConnection.h"
#include "packages/kxmoLib/LibraryLoader.h"
#include "platform/core/base/Exception.h"
#include "platform/core/values/TStringList.h"
#include "tests/kxmoLib/FakeSession.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

using FillFn = std::int32_t (*)(const char*, TStringList*, TStringList*);

// Supplies the fake session's answers. An unknown name gives an empty result and no error, while
// one name throws to stand for a failing back office.
std::vector<backoffice::DictionaryEntry> dictionaries(const QString& name)
{
    // The last text holds characters that are special in markup, and must reach the list
    // unchanged.
    if (name == QStringLiteral("用户账套"))
        return {{"001", QStringLiteral("成长基金")}, {"002", QStringLiteral("稳健基金")}, {"010", QStringLiteral("A&B <基金>")}};
    if (name == QStringLiteral("用户列表"))
        return {{"u01", QStringLiteral("张三")}, {"u02", QStringLiteral("李四")}};
    if (name == QStringLiteral("坏库"))
        throw Exception(QStringLiteral("数据库已关闭"));
    return {};
}

// Counts the change notifications a list sends.
struct Notifications {
    // The connection captures this object's address, so the object must stay where it is and
    // outlive the last change to the list.
    explicit Notifications(TStringList& list)
    {
        QObject::connect(&list, &TStringList::changed, [this] { ++count; });
    }
    int count = 0;
};

class FillDictionaryToItemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fill = reinterpret_cast<FillFn>(GetLibProcAddress("kxCommon.dll", "FillDictionaryToItems"));
        ASSERT_NE(fill, nullptr) << "libkxCommon.so is built beside the tests";
        auto s = std::make_unique<FakeSession>(FakeSession::CallFn {}, &dictionaries);
        // Ownership moves to the library two lines below; this plain pointer serves for reading
        // the call records and is valid only until the session is cleared.
        session = s.get();
        SetBackOfficeSession(std::move(s));
        // Old contents of different lengths, two and one, so that neither list can pass by having
        // been empty from the start.
        codes.assign({"old1", "old2"});
        texts.assign({"旧"});
    }
    void TearDown() override { ClearBackOfficeSession(); }

    FillFn fill = nullptr;
    FakeSession* session = nullptr;
    TStringList codes;
    TStringList texts;
};

TEST_F(FillDictionaryToItemsTest, FillsBothListsInParallelInTheSessionsOrder)
{
    EXPECT_EQ(fill("用户账套", &codes, &texts), 3);
    EXPECT_EQ(session->lastDictionary, QStringLiteral("用户账套"));
    EXPECT_EQ(codes.items(), (QStringList {"001", "002", "010"}));
    EXPECT_EQ(texts.items(), (QStringList {QStringLiteral("成长基金"), QStringLiteral("稳健基金"), QStringLiteral("A&B <基金>")}));

    EXPECT_EQ(fill("用户列表", &codes, &texts), 2);
    EXPECT_EQ(codes.items(), (QStringList {"u01", "u02"}));
    EXPECT_EQ(texts.items(), (QStringList {QStringLiteral("张三"), QStringLiteral("李四")}));
}

TEST_F(FillDictionaryToItemsTest, EachListIsNotifiedOnce)
{
    Notifications codeChanges(codes), textChanges(texts);
    EXPECT_EQ(fill("用户账套", &codes, &texts), 3);
    // Dropping two old entries and adding three new ones must reach listeners as a single change.
    // Counting begins after SetUp has filled the lists.
    EXPECT_EQ(codeChanges.count, 1);
    EXPECT_EQ(textChanges.count, 1);
}

TEST_F(FillDictionaryToItemsTest, EitherListMayBeMissing)
{
    EXPECT_EQ(fill("用户账套", nullptr, &texts), 3);
    EXPECT_EQ(texts.count(), 3);
    EXPECT_EQ(fill("用户列表", &codes, nullptr), 2);
    EXPECT_EQ(codes.items(), (QStringList {"u01", "u02"}));
    // Still the three texts of the first call: a call without this list leaves it alone.
    EXPECT_EQ(texts.count(), 3);
    // The result is the number of entries found, even when there is no list to put them in.
    EXPECT_EQ(fill("用户列表", nullptr, nullptr), 2);
}

TEST_F(FillDictionaryToItemsTest, UnknownNameClearsTheListsAndGivesZero)
{
    EXPECT_EQ(fill("没有这个字典", &codes, &texts), 0);
    EXPECT_EQ(codes.count(), 0);
    EXPECT_EQ(texts.count(), 0);
    // The name was passed on to the session, so it is the session's empty answer that gives zero
    // here.
    EXPECT_EQ(session->dictionaryCalls, 1);
}

TEST_F(FillDictionaryToItemsTest, FailingBackOfficeGivesZeroWithoutException)
{
    // The exception has to be stopped inside the library and turned into zero, with the old
    // entries cleared as well.
    EXPECT_EQ(fill("坏库", &codes, &texts), 0);
    EXPECT_EQ(codes.count(), 0);
    EXPECT_EQ(texts.count(), 0);
}

TEST_F(FillDictionaryToItemsTest, WithoutSessionClearsTheListsAndGivesZero)
{
    // The session pointer of the fixture is no longer valid after this, so the test looks at the
    // lists alone.
    ClearBackOfficeSession();
    EXPECT_EQ(fill("用户账套", &codes, &texts), 0);
    EXPECT_EQ(codes.count(), 0);
    EXPECT_EQ(texts.count(), 0);
}

TEST_F(FillDictionaryToItemsTest, NullNameGivesZero)
{
    EXPECT_EQ(fill(nullptr, &codes, &texts), 0);
    EXPECT_EQ(codes.count(), 0);
    // A null name is answered without asking the session, yet the old codes are still cleared.
    EXPECT_EQ(session->dictionaryCalls, 0);
}

} // namespace
