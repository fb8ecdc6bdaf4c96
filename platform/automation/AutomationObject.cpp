/*
 * Supplies the argument checks and standard errors that automation objects use while answering a
 * call by member name. A derived object checks the count with expectArgs first. It then reads
 * single arguments through valueArg or intArg.
 */
#include "platform/automation/AutomationObject.h"

#include "platform/core/base/Exception.h"

#include <cmath>

namespace kx {

// Properties are read-only unless a derived class overrides this.
void AutomationObject::put(const QString& member, const OleArgs&, const OleVariant&)
{
    readOnly(member);
}

void AutomationObject::unknownMember(const QString& member) const
{
    throw Exception(QStringLiteral("对象“%1”不支持属性或方法“%2”").arg(objectName(), member));
}

void AutomationObject::readOnly(const QString& member) const
{
    throw Exception(QStringLiteral("对象“%1”的属性“%2”不能赋值").arg(objectName(), member));
}

void AutomationObject::expectArgs(const QString& member, const OleArgs& args, int min, int max) const
{
    const int n = static_cast<int>(args.size());
    if (n < min || n > max)
        throw Exception(QStringLiteral("“%1.%2”的参数个数不对（给了%3个，应为%4）")
                            .arg(objectName(), member)
                            .arg(n)
                            .arg(min == max ? QString::number(min) : QStringLiteral("%1到%2").arg(min).arg(max)));
}

const Variant& AutomationObject::valueArg(const QString& member, const OleArgs& args, int index) const
{
    // index counts from 0, the message from 1. The result refers into args and must not outlive
    // it.
    const OleVariant& a = args.at(static_cast<std::size_t>(index));
    if (a.isObject())
        throw Exception(QStringLiteral("“%1.%2”的第%3个参数类型不匹配").arg(objectName(), member).arg(index + 1));
    return a.value();
}

int AutomationObject::intArg(const QString& member, const OleArgs& args, int index) const
{
    const Variant& v = valueArg(member, args, index);
    try {
        if (v.isNumber()) {
            const double d = v.toDouble();
            // Halves round away from zero, 2.5 to 3. The limit keeps the rounded number inside
            // int; NaN and infinities fall through to the error.
            if (std::isfinite(d) && std::abs(d) < 2147483647.0)
                return static_cast<int>(std::lround(d));
        } else if (v.isString()) {
            bool ok = false;
            // " 12 " gives 12, but "2.5" is refused: texts are not rounded.
            const int i = v.stringRef().trimmed().toInt(&ok);
            if (ok)
                return i;
        }
    } catch (const Exception&) {
    }
    throw Exception(QStringLiteral("“%1.%2”的第%3个参数类型不匹配：“%4”")
                        .arg(objectName(), member)
                        .arg(index + 1)
                        .arg(v.toString()));
}

} // namespace kx
