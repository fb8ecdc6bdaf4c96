#include "packages/kxmoLib/BackOfficeConnection.h"

namespace kx {

namespace {
std::unique_ptr<backoffice::Session>& installed()
{
    static std::unique_ptr<backoffice::Session> session;
    return session;
}
} // namespace

void SetBackOfficeSession(std::unique_ptr<backoffice::Session> session)
{
    // The old session ends before the new one is in place, so that nothing sees both.
    installed().reset();
    installed() = std::move(session);
}

void ClearBackOfficeSession() { installed().reset(); }

backoffice::Session* BackOfficeSession() { return installed().get(); }

bool HasBackOfficeSession() { return installed() != nullptr; }

} // namespace kx
