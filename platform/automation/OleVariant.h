#pragma once

#include "platform/core/values/Variant.h"

#include <QString>
#include <concepts>
#include <memory>
#include <utility>
#include <vector>

#include "kxplatform_export.h"

namespace kx {

class OleVariant;
using OleArgs = std::vector<OleVariant>;

// A late-bound automation object: members are resolved by name at run time, without regard
// to case. Reading a property and calling a method are one operation, as in automation
// clients, so "Quit" and "Count" are both invoked. Every failure (unknown member, bad
// argument, an object that has been released) raises kx::Exception with a clear text.
class KXPLATFORM_EXPORT OleDispatch {
public:
    virtual ~OleDispatch() = default;
    // A property read (with an index for indexed properties) or a method call.
    virtual OleVariant invoke(const QString& member, const OleArgs& args) = 0;
    // A property write.
    virtual void put(const QString& member, const OleArgs& args, const OleVariant& value) = 0;
};

// An automation variant: empty, a plain value or a reference to an automation object.
class KXPLATFORM_EXPORT OleVariant {
public:
    OleVariant() = default;
    OleVariant(Variant value) : value_(std::move(value)) {}
    template<typename T>
    requires(std::constructible_from<Variant, T> && !std::same_as<std::decay_t<T>, Variant> && !std::same_as<std::decay_t<T>, OleVariant>)
        OleVariant(T&& value) : value_(Variant(std::forward<T>(value))) {}
    OleVariant(std::shared_ptr<OleDispatch> object) : object_(std::move(object)) {}

    bool isObject() const { return object_ != nullptr; }
    // Neither an object nor a value (what an automation call gives for "nothing").
    bool isEmpty() const { return !object_ && value_.isNull(); }
    const std::shared_ptr<OleDispatch>& object() const { return object_; }

    // The plain value; an object raises kx::Exception.
    const Variant& value() const;
    // The standard conversions of the value.
    QString toString() const { return value().toString(); }
    int toInt() const { return value().toInt(); }
    bool toBool() const { return value().toBool(); }

    // Member access on an object; on a value raises kx::Exception naming the member.
    OleVariant get(const QString& member, const OleArgs& args = {}) const;
    OleVariant call(const QString& member, const OleArgs& args = {}) const;
    void set(const QString& member, const OleVariant& value) const;
    void set(const QString& member, const OleArgs& args, const OleVariant& value) const;

    // Drops the reference (an automation client's "Unassigned").
    void clear();

private:
    OleDispatch& target(const QString& member) const;

    Variant value_;
    std::shared_ptr<OleDispatch> object_;
};

} // namespace kx
