/*
 * Checks when two event handlers count as equal and what happens to a handler once its object is
 * gone. A handler comes from an object and a member, or from a function with an optional tag, and
 * equality follows that identity. Handlers bound to a QObject also watch its lifetime: after its
 * destruction the event reads as unassigned and a call does nothing.
 */
#include "platform/core/base/Event.h"

#include <QObject>
#include <gtest/gtest.h>
#include <memory>

using namespace kx;

namespace {

struct Receiver {
    int calls = 0;
    void onA(QObject*) { ++calls; }
    // Adds ten instead of one, so the count tells which handler ran.
    void onB(QObject*) { calls += 10; }
};

// A handler object that is a QObject, like a frame; counts into a counter that outlives it.
class GuardedReceiver : public QObject {
public:
    explicit GuardedReceiver(int* calls, QObject* parent = nullptr) : QObject(parent), calls_(calls) {}
    void onNotify(QObject*) { ++*calls_; }
    // The comma counts the call first and then returns the doubled argument, so 21 gives 42.
    int answer(int x) { return ++*calls_, x * 2; }

private:
    int* calls_;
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
    // Adds a different amount, so the final count of 1 proves that the copy runs the first
    // function.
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
    // The address serves as the tag, so the object is static and keeps one address throughout.
    static const int tag = 0;
    Receiver r;
    const TNotifyEvent a = TNotifyEvent::fromFunction([](QObject*) {}, &tag);
    // Two separate lambdas, equal only because they share the tag.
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

TEST(Event, HandlerOfADestroyedQObjectIsNotCalled)
{
    int calls = 0;
    auto owner = std::make_unique<QObject>();
    // Owned by its parent, so nothing here deletes it directly.
    auto* receiver = new GuardedReceiver(&calls, owner.get());
    const TNotifyEvent notify = TNotifyEvent::bind(receiver, &GuardedReceiver::onNotify);
    const auto compute = Event<int(int)>::bind(receiver, &GuardedReceiver::answer);
    // Taken while the receiver lives, to show that copies notice its destruction too.
    const TNotifyEvent copy = notify;
    notify(nullptr);
    EXPECT_EQ(compute(21), 42);
    EXPECT_EQ(calls, 2);

    owner.reset(); // frees the receiver with its owner
    EXPECT_FALSE(notify.assigned());
    EXPECT_FALSE(static_cast<bool>(copy));
    notify(nullptr);
    copy(nullptr);
    EXPECT_EQ(compute(21), 0); // a default value, not a call into freed memory
    EXPECT_EQ(calls, 2);
}

TEST(Event, GuardFollowsTheObjectNotTheAddress)
{
    int calls = 0;
    auto* first = new GuardedReceiver(&calls);
    const TNotifyEvent e = TNotifyEvent::bind(first, &GuardedReceiver::onNotify);
    delete first;
    // A new object may take the freed address; the old event still must not call it.
    auto second = std::make_unique<GuardedReceiver>(&calls);
    e(nullptr);
    EXPECT_EQ(calls, 0);
    // Shows that the second object can be called, so the zero above comes from the old event and
    // not from a dead receiver.
    TNotifyEvent::bind(second.get(), &GuardedReceiver::onNotify)(nullptr);
    EXPECT_EQ(calls, 1);
}

} // namespace
