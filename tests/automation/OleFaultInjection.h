#pragma once

#include "platform/automation/OleVariant.h"
#include "platform/core/base/Exception.h"

#include <QString>
#include <QStringList>
#include <memory>

// Wraps an automation server for tests: every object it hands out is wrapped too, every
// member invoked is recorded, and the nth invocation of a chosen member raises.
namespace kx::testing {

struct OleCallLog {
    QStringList calls; // member names as invoked, in order
    QString failMember; // compared without regard to case; empty = never fail
    int failOnCall = 0; // 1 = the first invocation of failMember
    QString failMessage = QStringLiteral("自动化调用失败");
    int seen = 0;
};

class FaultyDispatch final : public OleDispatch {
public:
    FaultyDispatch(std::shared_ptr<OleDispatch> inner, std::shared_ptr<OleCallLog> log)
        : inner_(std::move(inner)), log_(std::move(log)) {}

    static OleVariant wrap(const OleVariant& v, const std::shared_ptr<OleCallLog>& log)
    {
        if (!v.isObject())
            return v;
        return OleVariant(std::make_shared<FaultyDispatch>(v.object(), log));
    }

    OleVariant invoke(const QString& member, const OleArgs& args) override
    {
        log_->calls.append(member);
        if (!log_->failMember.isEmpty() && member.compare(log_->failMember, Qt::CaseInsensitive) == 0 && ++log_->seen == log_->failOnCall)
            throw Exception(log_->failMessage);
        return wrap(inner_->invoke(member, args), log_);
    }
    void put(const QString& member, const OleArgs& args, const OleVariant& value) override
    {
        log_->calls.append(QStringLiteral("put:") + member);
        inner_->put(member, args, value);
    }

private:
    std::shared_ptr<OleDispatch> inner_;
    std::shared_ptr<OleCallLog> log_;
};

} // namespace kx::testing
