/*
 * Reads a whole file through the system calls, so that errno is at hand for the reason shown to
 * the user. readWholeFile passes each failure through readFailureReason to failReading, which
 * throws.
 */
#include "platform/spreadsheet/readers/ReadFailure.h"

#include "platform/core/base/Exception.h"
#include "platform/core/values/ShownValue.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx::spreadsheet {

QString readFailureReason(int error)
{
    switch (error) {
    case ENOENT: return QStringLiteral("文件不存在");
    case ENOTDIR: return QStringLiteral("路径中有一部分不是文件夹");
    case EACCES:
    case EPERM: return QStringLiteral("没有读取权限");
    case EISDIR: return QStringLiteral("不是普通文件");
    case ENAMETOOLONG: return QStringLiteral("文件名过长");
    case ELOOP: return QStringLiteral("符号链接层次过多");
    case EIO: return QStringLiteral("读取时发生输入输出错误，磁盘或文件可能已损坏");
    case EMFILE:
    case ENFILE: return QStringLiteral("打开的文件过多");
    case ENOMEM: return QStringLiteral("内存不足");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("文件正被使用");
    case EFBIG:
    case EOVERFLOW: return QStringLiteral("文件过大");
    case EINVAL: return QStringLiteral("文件无法按普通文件读取");
    default: return QStringLiteral("读取失败（系统错误%1）").arg(error);
    }
}

void failReading(const QString& path, const QString& reason)
{
    // The message names the file without its folders.
    throw Exception(QStringLiteral("无法读取文件“%1”：%2").arg(shownValue(QFileInfo(path).fileName()), reason));
}

QByteArray readWholeFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        failReading(path, readFailureReason(errno));
    // Closes the descriptor on every way out, including the exceptions failReading throws.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer {fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        failReading(path, readFailureReason(errno));
    QByteArray bytes;
    // The size is only a hint for the reservation; the loop reads until read returns 0, so a file
    // that grows or reports size 0 is still read to its end.
    bytes.reserve(static_cast<qsizetype>(st.st_size > 0 ? st.st_size : 0));
    char buffer[1 << 16];
    for (;;) {
        // A folder can be opened with O_RDONLY; it fails only here, with EISDIR.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal interrupted the call before any byte was read, so it is tried again.
            if (errno == EINTR)
                continue;
            failReading(path, readFailureReason(errno));
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<qsizetype>(n));
    }
    return bytes;
}

} // namespace kx::spreadsheet
