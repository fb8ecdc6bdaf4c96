/*
 * Passes member access on to the object a variant holds, through target, which refuses a variant
 * without one, while value refuses the opposite case.
 */
#include "platform/automation/OleVariant.h"

#include "platform/core/base/Exception.h"

namespace kx {

const Variant& OleVariant::value() const
{
    if (object_)
        throw Exception(QStringLiteral("自动化对象不能当作值使用"));
    return value_;
}

OleDispatch& OleVariant::target(const QString& member) const
{
    if (!object_)
        throw Exception(QStringLiteral("变量不是自动化对象，无法访问成员“%1”").arg(member));
    return *object_;
}

OleVariant OleVariant::get(const QString& member, const OleArgs& args) const
{
    // A read and a call both end in invoke; the object cannot tell them apart.
    return target(member).invoke(member, args);
}

OleVariant OleVariant::call(const QString& member, const OleArgs& args) const
{
    return target(member).invoke(member, args);
}

void OleVariant::set(const QString& member, const OleVariant& value) const
{
    target(member).put(member, {}, value);
}

void OleVariant::set(const QString& member, const OleArgs& args, const OleVariant& value) const
{
    target(member).put(member, args, value);
}

void OleVariant::clear()
{
    // Other variants sharing the object keep it alive.
    object_.reset();
    value_ = Variant();
}

} // namespace kx
