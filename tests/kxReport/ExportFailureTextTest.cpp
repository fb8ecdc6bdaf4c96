/*
 * Puts sample failures into an exception pointer through textOf and compares the resulting text,
 * character for character, with what the user should read.
 */
#include "libraries/kxReport/ExportFailureText.h"
#include "platform/core/base/Exception.h"

#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <system_error>

namespace {

template<typename E>
QString textOf(const E& failure)
{
    // make_exception_ptr copies by the static type E, so pass the concrete exception: through a
    // base reference it would be sliced.
    return kx::report::exportFailureText(std::make_exception_ptr(failure));
}

// What an export that failed says: its own message, or words of ours, never a library's English.
TEST(ExportFailureText, SaysWhatFailedInTheUsersWords)
{
    EXPECT_EQ(textOf(kx::Exception(QStringLiteral("无法写入文件a.xlsx：磁盘空间不足"))),
              QStringLiteral("无法写入文件a.xlsx：磁盘空间不足"));
    EXPECT_EQ(textOf(std::bad_alloc()), QStringLiteral("导出失败：内存不足"));
    EXPECT_EQ(textOf(std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again))),
              QStringLiteral("导出失败：系统错误%1").arg(EAGAIN));
    EXPECT_EQ(textOf(std::system_error(ENOSPC, std::system_category(), "write")), QStringLiteral("导出失败：磁盘空间不足"));
    EXPECT_EQ(textOf(std::length_error("vector::_M_realloc_insert")), QStringLiteral("导出失败：程序内部错误"));
    // An int shows that the thrown value need not derive from std::exception.
    EXPECT_EQ(textOf(42), QStringLiteral("导出失败：程序内部错误"));
}

} // namespace
