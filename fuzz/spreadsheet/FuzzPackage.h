#pragma once

// Input for the package readers: a zip archive goes to disk as it is; anything else becomes
// one part of a small valid package (chosen by the first byte), so that mutations reach the
// XML parsers behind the archive.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kx::fuzzing {

inline void writePackage(const QString& path, const std::vector<std::pair<const char*, QByteArray>>& parts)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return;
    for (const auto& [name, data] : parts) {
        zip_source_t* src = zip_source_buffer(z, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        if (src && zip_file_add(z, name, src, ZIP_FL_OVERWRITE) < 0)
            zip_source_free(src);
    }
    zip_close(z);
}

inline bool isZip(const std::uint8_t* data, std::size_t size)
{
    return size >= 4 && data[0] == 'P' && data[1] == 'K' && data[2] == 3 && data[3] == 4;
}

} // namespace kx::fuzzing
