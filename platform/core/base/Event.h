#pragma once

#include <QPointer>
#include <QObject>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>

namespace kx {

template<typename Signature>
class Event;

// An event handler bound to its object: an (object, member) pair that can be assigned,
// cleared, called and compared, as method pointers are in the component design.
// An empty event is never called. An event bound to a QObject holds it weakly: once the object
// is gone the event counts as unassigned, and calling it does nothing and returns a
// default-constructed R.
template<typename R, typename... Args>
class Event<R(Args...)> {
public:
    Event() = default;
    Event(std::nullptr_t) {}

    template<typename C, typename M>
    static Event bind(C* object, M member)
    {
        static_assert(std::is_member_function_pointer_v<M>);
        static_assert(sizeof(M) <= sizeof(Key));
        Event e;
        e.object_ = object;
        std::memcpy(e.key_.data(), &member, sizeof(M));
        e.call_ = [object, member](Args... args) -> R {
            return (object->*member)(std::forward<Args>(args)...);
        };
        if constexpr (std::is_base_of_v<QObject, C>) {
            // A handler must not outlive its object.
            e.guarded_ = true;
            e.guard_ = const_cast<QObject*>(static_cast<const QObject*>(object));
        }
        return e;
    }

    // A handler that is not a member. With a tag it equals every event made with that tag;
    // without one it equals only itself and its copies.
    static Event fromFunction(std::function<R(Args...)> fn, const void* tag = nullptr)
    {
        Event e;
        e.call_ = std::move(fn);
        if (tag) {
            std::memcpy(e.key_.data(), &tag, sizeof(tag));
        } else {
            static std::atomic<std::uint64_t> serial {0};
            const std::uint64_t own = ++serial;
            e.object_ = &untaggedFunctions;
            std::memcpy(e.key_.data(), &own, sizeof(own));
        }
        return e;
    }

    // An event bound to a QObject that is gone counts as unassigned.
    explicit operator bool() const { return assigned(); }
    bool assigned() const { return static_cast<bool>(call_) && (!guarded_ || !guard_.isNull()); }
    void clear() { *this = Event(); }
    const void* object() const { return object_; }

    R operator()(Args... args) const
    {
        if (guarded_ && guard_.isNull())
            return R();
        return call_(std::forward<Args>(args)...);
    }

    bool operator==(const Event& other) const
    {
        return assigned() == other.assigned() && object_ == other.object_ && key_ == other.key_;
    }

    // True when bound to this object and member.
    template<typename C, typename M>
    bool isBoundTo(const C* object, M member) const
    {
        Key k {};
        std::memcpy(k.data(), &member, sizeof(M));
        return assigned() && object_ == object && key_ == k;
    }

private:
    using Key = std::array<unsigned char, 16>;
    // Stands as the object of untagged function handlers, so that their serials never meet a
    // member's key or a tag.
    static inline const char untaggedFunctions = 0;
    const void* object_ = nullptr;
    Key key_ {};
    std::function<R(Args...)> call_;
    bool guarded_ = false;
    QPointer<QObject> guard_;
};

// TNotifyEvent: a handler taking the sender.
using TNotifyEvent = Event<void(QObject* sender)>;

} // namespace kx
