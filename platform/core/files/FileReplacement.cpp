#include "platform/core/files/FileReplacement.h"

#include "platform/core/base/Exception.h"
#include "platform/core/files/SignalCleanup.h"
#include "platform/core/files/StaleTemporaries.h"
#include "platform/core/files/UnnamedFile.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

constexpr int MaxLinkDepth = 32;
constexpr int NameAttempts = 100;
// Writing to disk is started a piece this large at a time.
constexpr qint64 WriteBehindBytes = qint64(16) << 20;

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// Where a chain of symbolic links ends, also when the last one points at nothing yet.
QString linkEnd(const QString& path)
{
    QString at = path;
    for (int depth = 0; depth < MaxLinkDepth; ++depth) {
        const QFileInfo info(at);
        if (!info.isSymLink())
            return at;
        at = info.symLinkTarget();
    }
    return at;
}

std::atomic<bool> namedOnly {false};

} // namespace

FileReplacement::FileReplacement(const QString& targetPath)
    : target_(QFileInfo(targetPath).absoluteFilePath()), final_(linkEnd(target_))
{
    struct stat st;
    if (::stat(encoded(final_).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            fail(QString::fromUtf8("目标是一个文件夹"));
        // A device or pipe would be replaced by a plain file rather than written to.
        if (!S_ISREG(st.st_mode))
            fail(QString::fromUtf8("目标不是普通文件"));
        replacesFile_ = true;
        targetMode_ = st.st_mode & 07777;
        targetUid_ = st.st_uid;
        targetGid_ = st.st_gid;
    } else if (errno != ENOENT) {
        failWithErrno(errno);
    }
    // A new file is created with the permissions any new file gets (the umask applies); one
    // that replaces a file stays private until commit() gives it the target's permissions.
    const unsigned mode = replacesFile_ ? 0600 : 0666;
    removeStaleTemporaries(final_);
    if (!namedOnly.load()) {
        const int fd = openUnnamedFile(encoded(folder()), mode);
        if (fd >= 0) {
            const QByteArray self = descriptorPath(fd);
            if (!self.isEmpty()) {
                fd_ = fd;
                temp_ = QFile::decodeName(self);
                return;
            }
            ::close(fd); // nothing could link it into place
        } else if (errno != EOPNOTSUPP) {
            failWithErrno(errno);
        }
    }
    createNamed(mode);
}

// Tries fresh names in the folder until claim takes one; claim leaves errno set when it fails.
template<typename Claim>
void FileReplacement::claimTemporaryName(Claim&& claim)
{
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        const QString name = temporaryNameFor(final_);
        // Tracked before it exists: a signal in between finds nothing to remove, not a file
        // that no one removes.
        nameTicket_ = trackTemporaryName(encoded(name));
        if (claim(name)) {
            named_ = name;
            return;
        }
        const int error = errno;
        forgetName();
        if (error != EEXIST)
            failWithErrno(error);
    }
    failWithErrno(EEXIST);
}

void FileReplacement::createNamed(unsigned mode)
{
    claimTemporaryName([this, mode](const QString& name) {
        const int fd = ::open(encoded(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0)
            return false;
        fd_ = fd;
        temp_ = name;
        return true;
    });
}

void FileReplacement::nameUnnamed()
{
    claimTemporaryName([this](const QString& name) { return linkUnnamedFile(fd_, encoded(name)); });
}

void FileReplacement::forgetName() noexcept
{
    untrackTemporaryName(nameTicket_);
    nameTicket_ = -1;
    named_.clear();
}

void FileReplacement::useNamedTemporaries(bool named) { namedOnly.store(named); }

FileReplacement::~FileReplacement() { discard(); }

QString FileReplacement::folder() const { return QFileInfo(final_).absolutePath(); }

void FileReplacement::write(const char* data, qint64 size)
{
    if (fd_ < 0)
        throw Exception(QStringLiteral("FileReplacement::write after commit"));
    writeAll(data, size, -1);
    appended_ += size;
    if (appended_ >= WriteBehindBytes)
        writeBehind();
}

void FileReplacement::writeBehind()
{
    appended_ = 0;
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_size - behind_ < WriteBehindBytes)
        return;
    // Only a hint to the kernel: where it cannot, commit()'s sync does it all.
    ::sync_file_range(fd_, behind_, st.st_size - behind_, SYNC_FILE_RANGE_WRITE);
    behind_ = st.st_size;
}

void FileReplacement::writeAt(qint64 offset, const char* data, qint64 size)
{
    if (fd_ < 0)
        throw Exception(QStringLiteral("FileReplacement::writeAt after commit"));
    writeAll(data, size, offset);
}

void FileReplacement::writeAll(const char* data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = offset < 0 ? ::write(fd_, data, static_cast<size_t>(size))
                                     : ::pwrite(fd_, data, static_cast<size_t>(size), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failWithErrno(errno);
        }
        if (n == 0)
            failWithErrno(EIO);
        data += n;
        size -= n;
        if (offset >= 0)
            offset += n;
    }
}

void FileReplacement::commit()
{
    if (fd_ < 0)
        throw Exception(QStringLiteral("FileReplacement::commit called twice"));
    if (replacesFile_) {
        // Owner first: a change of owner clears set-id bits that the mode then restores. Only
        // a privileged process may give a file away, so a refusal leaves it ours.
        if (targetUid_ != ::geteuid() || targetGid_ != ::getegid())
            (void)::fchown(fd_, targetUid_, targetGid_);
        if (::fchmod(fd_, targetMode_) != 0)
            failWithErrno(errno);
    }
    if (::fsync(fd_) != 0)
        failWithErrno(errno);
    // A name only now, and only for as long as the rename takes (link() cannot replace a file).
    if (named_.isEmpty())
        nameUnnamed();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        failWithErrno(errno);
    // rename() replaces the target in one step: readers see the old file or the new one.
    if (std::rename(encoded(named_).constData(), encoded(final_).constData()) != 0)
        failWithErrno(errno);
    committed_ = true;
    forgetName();
    // The new name is only durable once the folder is on disk too. File systems that cannot
    // sync a folder say so with EINVAL; that is no failure of ours.
    const int folderFd = ::open(encoded(folder()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    const int synced = ::fsync(folderFd);
    const int error = errno;
    ::close(folderFd);
    if (synced != 0 && error != EINVAL && error != ENOTSUP)
        failWithErrno(error);
}

void FileReplacement::discard() noexcept
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!committed_ && !named_.isEmpty())
        ::unlink(encoded(named_).constData());
    forgetName();
}

void FileReplacement::fail(const QString& reason) const
{
    throw Exception(QString::fromUtf8("无法写入文件") + target_ + QString::fromUtf8("：") + reason);
}

QString FileReplacement::reasonOf(int error)
{
    switch (error) {
    case ENOSPC: return QString::fromUtf8("磁盘空间不足");
    case EDQUOT: return QString::fromUtf8("超出磁盘配额");
    case EFBIG: return QString::fromUtf8("文件超过了允许的大小");
    case EACCES:
    case EPERM: return QString::fromUtf8("权限不够");
    case EROFS: return QString::fromUtf8("文件系统是只读的");
    case ENOENT: return QString::fromUtf8("文件夹不存在");
    case ENOTDIR: return QString::fromUtf8("路径中有一部分不是文件夹");
    case EISDIR: return QString::fromUtf8("目标是一个文件夹");
    case ENAMETOOLONG: return QString::fromUtf8("文件名过长");
    case ELOOP: return QString::fromUtf8("符号链接层次过多");
    case EIO: return QString::fromUtf8("输入输出错误");
    case EMFILE:
    case ENFILE: return QString::fromUtf8("打开的文件过多");
    case ENOMEM: return QString::fromUtf8("内存不足");
    case EBUSY:
    case ETXTBSY: return QString::fromUtf8("文件正被使用");
    case EEXIST: return QString::fromUtf8("无法创建临时文件");
    default: return QString::fromUtf8("系统错误%1").arg(error);
    }
}

} // namespace kx
