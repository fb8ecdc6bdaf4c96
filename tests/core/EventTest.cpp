#include "platform/core/Event.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

struct Receiver {
    int calls = 0;
    void onA(QObject*) { ++calls; }
    void onB(QObject*) { calls += 10; }
};

TEST(Event, MemberHandlersCompareByObjectAndMember)
{
    Receiver first, second;
    const TNotifyEvent a = TNotifyEvent::bind(&first, &Receiver::onA);
    EXPECT_EQ(a, TNotifyEvent::bind(&first, &Receiver::onA));
    EXPECT_NE(a, TNotifyEvent::bind(&first, &Receiver::onB));
    EXPECT_NE(a, TNotifyEvent::bind(&second, &Receiver::onA));
    EXPECT_NE(a, TNotifyEvent());
    a(nullptr);
    EXPECT_EQ(first.calls, 1);
}

TEST(Event, UntaggedFunctionsEqualOnlyThemselvesAndTheirCopies)
{
    int calls = 0;
    const TNotifyEvent one = TNotifyEvent::fromFunction([&](QObject*) { ++calls; });
    const TNotifyEvent other = TNotifyEvent::fromFunction([&](QObject*) { calls += 100; });
    const TNotifyEvent copy = one;
    EXPECT_EQ(one, copy);
    EXPECT_NE(one, other);
    EXPECT_NE(one, TNotifyEvent());
    copy(nullptr);
    EXPECT_EQ(calls, 1);
}

TEST(Event, TaggedFunctionsEqualByTagAndNeverAMember)
{
    static const int tag = 0;
    Receiver r;
    const TNotifyEvent a = TNotifyEvent::fromFunction([](QObject*) {}, &tag);
    EXPECT_EQ(a, TNotifyEvent::fromFunction([](QObject*) {}, &tag));
    EXPECT_NE(a, TNotifyEvent::fromFunction([](QObject*) {}));
    EXPECT_NE(a, TNotifyEvent::bind(&r, &Receiver::onA));
}

TEST(Event, ClearedEventIsEmpty)
{
    TNotifyEvent e = TNotifyEvent::fromFunction([](QObject*) {});
    ASSERT_TRUE(e.assigned());
    e.clear();
    EXPECT_FALSE(e.assigned());
    EXPECT_EQ(e, TNotifyEvent());
}

} // namespace
