#pragma once

#include "backoffice/BackOffice.h"

#include <memory>

namespace kx {

// The one back-office session of the process. The host installs it after login and clears it
// before it closes the back office; the gateway and the dictionary library act through it.
// Installing a new session ends the one before.
void SetBackOfficeSession(std::unique_ptr<backoffice::Session> session);
void ClearBackOfficeSession();
// The installed session, or null. Owned here; valid until it is cleared or replaced.
backoffice::Session* BackOfficeSession();
bool HasBackOfficeSession();

} // namespace kx
