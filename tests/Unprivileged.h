#pragma once

// Cases about what file permissions forbid. The super-user is not bound by them, so as root such
// a case shows nothing; it is registered a second time with kx_add_unprivileged_cases
// (cmake/KxTesting.cmake, ctest label "unprivileged"), which CI runs as a user without rights.
// Begin each such case with KX_GTEST_REQUIRE_UNPRIVILEGED() or KX_QTEST_REQUIRE_UNPRIVILEGED().
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace kx::testing {

enum class PermissionCase { Run,
                            Skip,
                            Fail };

inline bool environmentIs(const char* name, const char* value)
{
    const char* set = std::getenv(name);
    return set && std::strcmp(set, value) == 0;
}

// Runs when not root. As root it skips, visibly, except in the unprivileged run in CI: there a
// skip would let the case pass without ever having run, so it fails.
inline PermissionCase permissionCaseAsThisUser()
{
    if (::geteuid() != 0)
        return PermissionCase::Run;
    if (environmentIs("KX_TEST_UNPRIVILEGED", "1") && environmentIs("CI", "true"))
        return PermissionCase::Fail;
    return PermissionCase::Skip;
}

inline constexpr const char* kRootSkipReason =
    "running as root: folder permissions do not apply (the ctest label \"unprivileged\" runs this case as another user)";
inline constexpr const char* kRootFailReason =
    "the unprivileged run of a permission case is running as root: set KX_TEST_USER to a user without rights";

} // namespace kx::testing

#define KX_GTEST_REQUIRE_UNPRIVILEGED()                                                   \
    switch (kx::testing::permissionCaseAsThisUser()) {                                    \
    case kx::testing::PermissionCase::Skip: GTEST_SKIP() << kx::testing::kRootSkipReason; \
    case kx::testing::PermissionCase::Fail: FAIL() << kx::testing::kRootFailReason;       \
    case kx::testing::PermissionCase::Run: break;                                         \
    }

#define KX_QTEST_REQUIRE_UNPRIVILEGED()                                          \
    switch (kx::testing::permissionCaseAsThisUser()) {                           \
    case kx::testing::PermissionCase::Skip: QSKIP(kx::testing::kRootSkipReason); \
    case kx::testing::PermissionCase::Fail: QFAIL(kx::testing::kRootFailReason); \
    case kx::testing::PermissionCase::Run: break;                                \
    }
