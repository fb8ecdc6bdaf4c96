#include "platform/spreadsheet/writers/ZipPartWriter.h"

#include "platform/core/FileReplacement.h"

#include <QFile>

#include <minizip/zip.h>
#include <zlib.h>

#include <cerrno>
#include <ctime>

namespace kx::spreadsheet {

namespace {
constexpr int SmallPartLevel = 6;
constexpr std::size_t MaxWrite = 1u << 30; // minizip takes an unsigned int
} // namespace

ZipPartWriter::ZipPartWriter(FileReplacement& file)
    : file_(file)
{
    const QByteArray name = QFile::encodeName(file.path());
    errno = 0;
    zip_ = zipOpen64(name.constData(), APPEND_STATUS_CREATE);
    if (!zip_)
        file_.fail(FileReplacement::reasonOf(errno != 0 ? errno : EIO));
}

ZipPartWriter::~ZipPartWriter()
{
    // Abandoned: release minizip's state; the temporary file goes with its FileReplacement.
    if (zip_)
        zipClose(static_cast<zipFile>(zip_), nullptr);
}

void ZipPartWriter::check(int result) const
{
    if (result == ZIP_OK)
        return;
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
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    errno = 0;
    check(zipOpenNewFileInZip4_64(static_cast<zipFile>(zip_), name, &info, nullptr, 0, nullptr, 0, nullptr,
                                  Z_DEFLATED, SmallPartLevel, raw ? 1 : 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                                  nullptr, 0, 0, 0, large ? 1 : 0));
}

void ZipPartWriter::addPart(const char* name, const std::string& content)
{
    openEntry(name, false, content.size() >= 0xFFFFFFFFull);
    for (std::size_t at = 0; at < content.size(); at += MaxWrite) {
        const std::size_t n = std::min(MaxWrite, content.size() - at);
        errno = 0;
        check(zipWriteInFileInZip(static_cast<zipFile>(zip_), content.data() + at, static_cast<unsigned>(n)));
    }
    errno = 0;
    check(zipCloseFileInZip(static_cast<zipFile>(zip_)));
}

void ZipPartWriter::beginRawPart(const char* name) { openEntry(name, true, true); }

void ZipPartWriter::writeRaw(const char* data, std::size_t size)
{
    for (std::size_t at = 0; at < size; at += MaxWrite) {
        const std::size_t n = std::min(MaxWrite, size - at);
        errno = 0;
        check(zipWriteInFileInZip(static_cast<zipFile>(zip_), data + at, static_cast<unsigned>(n)));
    }
}

void ZipPartWriter::endRawPart(std::uint64_t uncompressedSize, std::uint32_t crc)
{
    errno = 0;
    check(zipCloseFileInZipRaw64(static_cast<zipFile>(zip_), uncompressedSize, crc));
}

void ZipPartWriter::close()
{
    zipFile zip = static_cast<zipFile>(zip_);
    zip_ = nullptr;
    errno = 0;
    check(zipClose(zip, nullptr));
}

} // namespace kx::spreadsheet
