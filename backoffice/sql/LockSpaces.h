#pragma once

// The advisory-lock spaces on PostgreSQL: the first key of pg_advisory_xact_lock, apart from any
// other advisory lock. The schema's server functions take them as the stores do.
namespace kx::backoffice {

// One ledger set's mapping ("kxmp"); the second key is the ledger set's l_id. The server's
// replacement functions take the same lock.
inline constexpr int mappingLockSpace = 0x6B786D70;

} // namespace kx::backoffice
