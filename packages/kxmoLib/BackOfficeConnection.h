#pragma once

#include "backoffice/contract/BackOffice.h"

#include <memory>

#include "kxmoLib_export.h"

namespace kx {

// The one back-office session of the process. The host installs it after login and clears it
// before it closes the back office; the gateway and the dictionary library act through it.
// Installing a new session ends the one before.
KXMOLIB_EXPORT void SetBackOfficeSession(std::unique_ptr<backoffice::Session> session);
KXMOLIB_EXPORT void ClearBackOfficeSession();
// The installed session, or null. Owned here; valid until it is cleared or replaced.
KXMOLIB_EXPORT backoffice::Session* BackOfficeSession();
KXMOLIB_EXPORT bool HasBackOfficeSession();

} // namespace kx
