/*
 * Opens files that have no directory entry and can name them later through their /proc/self/fd
 * path. The error codes that suggest missing support are folded into EOPNOTSUPP, the one value on
 * which openScratchFile falls back to a named file that it unlinks at once.
 */
#include "platform/core/files/UnnamedFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace kx {

int openUnnamedFile(const QByteArray& folder, unsigned mode)
{
#ifdef O_TMPFILE
    const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0)
        return fd;
    // Kernels without O_TMPFILE see only O_DIRECTORY in it and say EISDIR; file systems without
    // it say EOPNOTSUPP, some EINVAL.
    if (errno == EISDIR || errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP)
        errno = EOPNOTSUPP;
    return -1;
#else
    (void)folder;
    (void)mode;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

QByteArray descriptorPath(int fd)
{
    QByteArray path = "/proc/self/fd/" + QByteArray::number(fd);
    return ::access(path.constData(), F_OK) == 0 ? path : QByteArray();
}

bool linkUnnamedFile(int fd, const QByteArray& path)
{
    const QByteArray self = descriptorPath(fd);
    if (self.isEmpty()) {
        errno = EOPNOTSUPP;
        return false;
    }
    // AT_SYMLINK_FOLLOW makes linkat link the open file behind the /proc entry; without it the
    // symbolic link itself would be the source.
    return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) == 0;
}

int openScratchFile(const QByteArray& folder)
{
    int fd = openUnnamedFile(folder, 0600);
    if (fd >= 0 || errno != EOPNOTSUPP)
        return fd;
    QByteArray name = folder + "/.kx-scratch-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.constData());
    return fd;
}

} // namespace kx
