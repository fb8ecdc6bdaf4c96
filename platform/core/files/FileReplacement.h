#pragma once

#include <QByteArray>
#include <QString>

#include "kxcore_export.h"

namespace kx {

// Writes a file in place without ever showing a half-written file under the target's name.
// The constructor creates a temporary file in the target's folder (so that the final rename
// stays on one file system); the writer fills it through descriptor(), write() or, for
// libraries that open files by name, path(). commit() flushes it to disk, gives it the
// target's permissions when it replaces a file, renames it over the target in one step and
// syncs the folder. Until then, and when anything fails or the object is destroyed without
// commit(), the target stays as it was and the temporary file is removed.
//
// The temporary file has no name where the file system allows it, so that even a killed
// process leaves nothing behind; commit() names it only for the rename. Elsewhere it is named
// after its machine and process: SIGTERM, SIGHUP and SIGINT remove it, and the next write to
// the same target removes those left by processes that are gone.
//
// A symbolic link as target is followed: the file it points to is replaced, the link stays. A
// target that exists must be a regular file.
// Every failure raises kx::Exception "无法写入文件<target>：<reason>".
class KXCORE_EXPORT FileReplacement {
public:
    explicit FileReplacement(const QString& targetPath);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The absolute name the user gave, as failures name it.
    const QString& targetPath() const { return target_; }
    // The folder the file is written in, for a writer's own scratch files.
    QString folder() const;
    // The temporary file, open for reading and writing until commit().
    int descriptor() const { return fd_; }
    // A name for it, for writers that open it themselves (they truncate and write the same
    // file). Not in the folder while the file has no name of its own.
    const QString& path() const { return temp_; }

    // Appends to the temporary file through descriptor(); a short write is a failure.
    void write(const char* data, qint64 size);
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }
    // Overwrites bytes at an offset, for headers known only at the end; the append position
    // stays where it is.
    void writeAt(qint64 offset, const char* data, qint64 size);
    // Starts writing to disk, without waiting, what the file holds beyond what was started
    // before, once that is some megabytes: commit()'s sync then has little left to wait for.
    // write() does it by itself; a writer that writes through descriptor() calls it as it goes.
    void writeBehind();

    void commit();
    bool committed() const { return committed_; }

    // Raises this target's failure with a reason of the writer's own.
    [[noreturn]] void fail(const QString& reason) const;
    // The user's words for an errno value.
    static QString reasonOf(int error);

    // Tests of file systems without unnamed files: every later replacement uses a named one.
    static void useNamedTemporaries(bool named);

private:
    [[noreturn]] void failWithErrno(int error) const { fail(reasonOf(error)); }
    // All of data at offset, or at the file's position when offset is negative; a short
    // write goes on, a write of nothing is a failure.
    void writeAll(const char* data, qint64 size, qint64 offset);
    void discard() noexcept;
    template<typename Claim>
    void claimTemporaryName(Claim&& claim);
    void createNamed(unsigned mode);
    void nameUnnamed();
    void forgetName() noexcept;

    QString target_;
    QString final_; // the file actually replaced: target_ or where its link points
    QString temp_;
    QString named_; // the temporary's name in the folder, while it has one
    int nameTicket_ = -1;
    int fd_ = -1;
    bool replacesFile_ = false;
    unsigned targetMode_ = 0;
    unsigned targetUid_ = 0;
    unsigned targetGid_ = 0;
    bool committed_ = false;
    qint64 behind_ = 0; // the bytes whose writing to disk has been started
    qint64 appended_ = 0; // by write() since writeBehind() last looked
};

} // namespace kx
