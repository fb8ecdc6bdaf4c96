#pragma once

#include "platform/core/base/Exception.h"
#include "platform/core/files/FileReplacement.h"

#include <QString>
#include <exception>
#include <new>
#include <system_error>

namespace kx::report {

// What an export failure says to the user: a kx::Exception its own message; anything else words
// of ours, never a library's English.
inline QString exportFailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        return e.message();
    } catch (const std::bad_alloc&) {
        return QString::fromUtf8("导出失败：内存不足");
    } catch (const std::system_error& e) {
        // A thread or a file the system refused: its reason in the user's words, never the
        // library's English.
        if (e.code().category() == std::generic_category() || e.code().category() == std::system_category())
            return QString::fromUtf8("导出失败：") + FileReplacement::reasonOf(e.code().value());
    } catch (...) {
    }
    return QString::fromUtf8("导出失败：程序内部错误");
}

} // namespace kx::report
