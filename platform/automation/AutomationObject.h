#pragma once

#include "platform/automation/OleVariant.h"

#include <QString>

namespace kx {

// Shared plumbing of the objects our automation servers hand out: member names compared
// without regard to case, argument checks and the standard errors.
class AutomationObject : public OleDispatch {
public:
    void put(const QString& member, const OleArgs& args, const OleVariant& value) override;

protected:
    // The object's name in messages ("Worksheet", "Range" ...).
    virtual QString objectName() const = 0;

    static bool is(const QString& member, const char* name)
    {
        return member.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    }
    [[noreturn]] void unknownMember(const QString& member) const;
    [[noreturn]] void readOnly(const QString& member) const;
    void expectArgs(const QString& member, const OleArgs& args, int min, int max) const;
    // A whole-number argument (numbers and numeric texts, as automation converts them).
    int intArg(const QString& member, const OleArgs& args, int index) const;
    const Variant& valueArg(const QString& member, const OleArgs& args, int index) const;
};

} // namespace kx
