/*
 * Builds a ZIP package through minizip, whose file callbacks all work on the one descriptor owned
 * by the FileReplacement. An entry is opened, filled and closed before the next begins: addPart
 * does this in one call, while beginRawPart, writeRaw and endRawPart split it up for data already
 * deflated. The raw path records where each local header lies, so that setRawPartCrc can patch a
 * finished entry. close lets minizip write the central directory, then rereads it to patch the
 * same CRCs there. Failed calls end in FileReplacement::fail.
 */
#include "platform/spreadsheet/writers/ZipPartWriter.h"

#include "platform/core/FileReplacement.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace kx::spreadsheet {

struct ZipPartWriter::Io {
    // Borrowed, never closed here; -1 until the constructor fills it in.
    int fd = -1;
    // The last errno a callback met. It is never cleared, so once set, errorOfDescriptor keeps
    // reporting it.
    int error = 0;
};

namespace {
constexpr int SmallPartLevel = 6;
constexpr std::size_t MaxWrite = 1u << 30; // minizip takes an unsigned int
// Offsets of the CRC-32 in a local file header and in a central directory header.
constexpr qint64 LocalCrcAt = 14;
constexpr std::size_t CentralCrcAt = 16;
constexpr std::size_t CentralHeaderSize = 46;
constexpr std::size_t EndRecordSize = 22; // the end of central directory record, no comment
constexpr std::size_t Zip64LocatorSize = 20;

// minizip's file access, on the temporary file's descriptor: the writer knows where each part's
// data lies and may write into it later. The descriptor stays with the FileReplacement.
using Descriptor = ZipPartWriter::Io;

// The Io passed as opaque becomes minizip's stream handle, so the other callbacks can cast stream
// back to it. The file name is ignored.
voidpf openDescriptor(voidpf opaque, const void*, int) { return opaque; }

uLong readDescriptor(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* d = static_cast<Descriptor*>(stream);
    const ssize_t n = ::read(d->fd, buffer, size);
    if (n < 0)
        d->error = errno;
    return n < 0 ? 0 : static_cast<uLong>(n);
}

// Repeats short and interrupted writes until all is written. A write of zero bytes counts as EIO,
// otherwise the loop could spin forever. On failure the short count tells minizip, and errno is
// left set for check to read.
uLong writeDescriptor(voidpf, voidpf stream, const void* buffer, uLong size)
{
    auto* d = static_cast<Descriptor*>(stream);
    const char* p = static_cast<const char*>(buffer);
    uLong done = 0;
    while (done < size) {
        const ssize_t n = ::write(d->fd, p + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            d->error = n < 0 ? errno : EIO;
            errno = d->error;
            break;
        }
        done += static_cast<uLong>(n);
    }
    return done;
}

ZPOS64_T tellDescriptor(voidpf, voidpf stream)
{
    const off_t at = ::lseek(static_cast<Descriptor*>(stream)->fd, 0, SEEK_CUR);
    return at < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(at);
}

long seekDescriptor(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    const int whence = origin == ZLIB_FILEFUNC_SEEK_SET ? SEEK_SET : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END
                                                                                                      : SEEK_CUR;
    auto* d = static_cast<Descriptor*>(stream);
    if (::lseek(d->fd, static_cast<off_t>(offset), whence) < 0) {
        d->error = errno;
        return -1;
    }
    return 0;
}

// Leaves the descriptor open, because patchCentralDirectory still reads and writes through it
// after zipClose.
int closeDescriptor(voidpf, voidpf) { return 0; }

int errorOfDescriptor(voidpf, voidpf stream) { return static_cast<Descriptor*>(stream)->error; }

} // namespace

ZipPartWriter::ZipPartWriter(FileReplacement& file)
    : file_(file), io_(std::make_unique<Io>())
{
    // minizip keeps this pointer until zipClose, so the Io sits on the heap at a fixed address.
    Io* d = io_.get();
    d->fd = file.descriptor();
    zlib_filefunc64_def io {};
    io.zopen64_file = openDescriptor;
    io.zread_file = readDescriptor;
    io.zwrite_file = writeDescriptor;
    io.ztell64_file = tellDescriptor;
    io.zseek64_file = seekDescriptor;
    io.zclose_file = closeDescriptor;
    io.zerror_file = errorOfDescriptor;
    io.opaque = d;
    errno = 0;
    zip_ = zipOpen2_64(nullptr, APPEND_STATUS_CREATE, nullptr, &io);
    if (!zip_)
        file_.fail(FileReplacement::reasonOf(errno != 0 ? errno : EIO));
}

// zipClose still writes through the callbacks, so the descriptor must be open at this point; io_
// is alive because members are destroyed after this body. Its result is dropped, as a destructor
// has nobody to report to. After close, zip_ is null and nothing happens.
ZipPartWriter::~ZipPartWriter()
{
    // Abandoned: release minizip's state; the temporary file goes with its FileReplacement.
    if (zip_)
        zipClose(static_cast<zipFile>(zip_), nullptr);
}

// Callers set errno to 0 before the minizip call, so a nonzero value here comes from that call and
// not from an older failure.
void ZipPartWriter::check(int result) const
{
    if (result == ZIP_OK)
        return;
    // These codes are minizip's own and have no system reason behind them, so errno is not
    // consulted.
    if (result == ZIP_INTERNALERROR || result == ZIP_PARAMERROR)
        file_.fail(FileReplacement::reasonOf(EIO));
    file_.fail(FileReplacement::reasonOf(errno != 0 ? errno : EIO));
}

void ZipPartWriter::openEntry(const char* name, bool raw, bool large)
{
    zip_fileinfo info {};
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    // tm_year counts from 1900 and minizip takes the full year: 125 becomes 2025. The month stays
    // zero-based in both.
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    errno = 0;
    // Negative window bits give bare deflate data without a zlib header, as ZIP entries need. With
    // raw set, minizip stores the bytes as they come but still marks the entry as deflated. With
    // large set, the local header reserves room for 64-bit sizes, which cannot be added once data
    // follows it.
    check(zipOpenNewFileInZip4_64(static_cast<zipFile>(zip_), name, &info, nullptr, 0, nullptr, 0, nullptr,
                                  Z_DEFLATED, SmallPartLevel, raw ? 1 : 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                                  nullptr, 0, 0, 0, large ? 1 : 0));
}

void ZipPartWriter::addPart(const char* name, const std::string& content)
{
    openEntry(name, false, content.size() >= 0xFFFFFFFFull);
    // Content of 2.5 GiB goes out as 1, 1 and 0.5 GiB. Empty content skips the loop and still
    // yields an entry.
    for (std::size_t at = 0; at < content.size(); at += MaxWrite) {
        const std::size_t n = std::min(MaxWrite, content.size() - at);
        errno = 0;
        check(zipWriteInFileInZip(static_cast<zipFile>(zip_), content.data() + at, static_cast<unsigned>(n)));
    }
    errno = 0;
    check(zipCloseFileInZip(static_cast<zipFile>(zip_)));
}

std::uint64_t ZipPartWriter::beginRawPart(const char* name)
{
    // Must be read before openEntry, which writes the local header and moves the position past it.
    const off_t headerAt = ::lseek(file_.descriptor(), 0, SEEK_CUR);
    if (headerAt < 0)
        file_.fail(FileReplacement::reasonOf(errno));
    rawParts_.push_back({name, static_cast<std::uint64_t>(headerAt), 0, false});
    openEntry(name, true, true);
    // The local header is written as the entry opens; its data follows.
    const off_t at = ::lseek(file_.descriptor(), 0, SEEK_CUR);
    if (at < 0)
        file_.fail(FileReplacement::reasonOf(errno));
    return static_cast<std::uint64_t>(at);
}

void ZipPartWriter::writeRaw(const char* data, std::size_t size)
{
    for (std::size_t at = 0; at < size; at += MaxWrite) {
        const std::size_t n = std::min(MaxWrite, size - at);
        errno = 0;
        check(zipWriteInFileInZip(static_cast<zipFile>(zip_), data + at, static_cast<unsigned>(n)));
    }
}

// minizip has seen only compressed bytes, so the uncompressed size and the CRC of the uncompressed
// data must come from the caller.
void ZipPartWriter::endRawPart(std::uint64_t uncompressedSize, std::uint32_t crc)
{
    errno = 0;
    check(zipCloseFileInZipRaw64(static_cast<zipFile>(zip_), uncompressedSize, crc));
}

// Call it after endRawPart, which writes its own CRC into the local header, and before close,
// which reads the flag set here. With a header at 1000 the four bytes go to 1014. An unknown part
// number throws std::out_of_range.
void ZipPartWriter::setRawPartCrc(int part, std::uint32_t crc)
{
    RawPart& p = rawParts_.at(static_cast<std::size_t>(part));
    p.crc = crc;
    p.crcReplaced = true;
    char bytes[4];
    qToLittleEndian<quint32>(crc, bytes);
    file_.writeAt(static_cast<qint64>(p.headerAt) + LocalCrcAt, bytes, sizeof bytes);
}

void ZipPartWriter::close()
{
    zipFile zip = static_cast<zipFile>(zip_);
    // Cleared before the check, so that a failure raised there does not make the destructor close
    // the same handle again.
    zip_ = nullptr;
    errno = 0;
    check(zipClose(zip, nullptr));
    patchCentralDirectory();
}

// minizip keeps the central directory to itself until it writes it at the end: the replaced
// CRCs go into it there, found through the end record (or its ZIP64 form).
void ZipPartWriter::patchCentralDirectory()
{
    bool any = false;
    for (const RawPart& p : rawParts_)
        any = any || p.crcReplaced;
    if (!any)
        return;
    const int fd = file_.descriptor();
    // pread leaves the file position alone. Reaching the end of the file early counts as EIO.
    const auto readAt = [&](std::uint64_t at, char* into, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pread(fd, into + done, size - done, static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                file_.fail(FileReplacement::reasonOf(n < 0 ? errno : EIO));
            done += static_cast<std::size_t>(n);
        }
    };
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < static_cast<off_t>(EndRecordSize + Zip64LocatorSize))
        file_.fail(FileReplacement::reasonOf(EIO));
    char record[EndRecordSize];
    // The end record is exactly the last 22 bytes, because zipClose was given no comment.
    readAt(static_cast<std::uint64_t>(end) - EndRecordSize, record, sizeof record);
    std::uint64_t directoryAt = qFromLittleEndian<quint32>(record + 16);
    std::uint64_t directorySize = qFromLittleEndian<quint32>(record + 12);
    // All ones in a 32-bit field means the real value is in the ZIP64 end record, whose offset is
    // in the locator just before the end record.
    if (directoryAt == 0xFFFFFFFFu || directorySize == 0xFFFFFFFFu) {
        char locator[Zip64LocatorSize];
        readAt(static_cast<std::uint64_t>(end) - EndRecordSize - Zip64LocatorSize, locator, sizeof locator);
        char record64[56];
        readAt(qFromLittleEndian<quint64>(locator + 8), record64, sizeof record64);
        directorySize = qFromLittleEndian<quint64>(record64 + 40);
        directoryAt = qFromLittleEndian<quint64>(record64 + 48);
    }
    std::string directory(directorySize, '\0');
    readAt(directoryAt, directory.data(), directory.size());
    for (std::size_t at = 0; at + CentralHeaderSize <= directory.size();) {
        const char* h = directory.data() + at;
        const std::size_t nameLength = qFromLittleEndian<quint16>(h + 28);
        const std::size_t extraLength = qFromLittleEndian<quint16>(h + 30);
        const std::size_t commentLength = qFromLittleEndian<quint16>(h + 32);
        const std::string name(h + CentralHeaderSize, std::min(nameLength, directory.size() - at - CentralHeaderSize));
        // Records are matched by name, so raw parts need distinct names.
        for (const RawPart& p : rawParts_) {
            if (!p.crcReplaced || p.name != name)
                continue;
            char bytes[4];
            qToLittleEndian<quint32>(p.crc, bytes);
            file_.writeAt(static_cast<qint64>(directoryAt + at + CentralCrcAt), bytes, sizeof bytes);
        }
        // The name, extra field and comment vary in length: a 24-byte name with neither of the
        // others puts the next header 70 bytes on.
        at += CentralHeaderSize + nameLength + extraLength + commentLength;
    }
}

} // namespace kx::spreadsheet
