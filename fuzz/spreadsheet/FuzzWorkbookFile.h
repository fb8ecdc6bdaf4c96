#pragma once

// Input for the single-file readers: the bytes are written to a temporary file as a user's
// file would be, opened, and every cell of every sheet read back.
#include "platform/core/base/Exception.h"
#include "platform/spreadsheet/Workbook.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kx::fuzzing {

template<typename Open>
void readFileInput(const std::uint8_t* data, std::size_t size, const char* fileName, Open open)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(fileName));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    try {
        const std::unique_ptr<spreadsheet::Workbook> book = open(path);
        for (int i = 0; i < book->sheetCount(); ++i) {
            const auto& s = book->sheet(i);
            for (int r = s.firstRow(); r < s.firstRow() + std::min(s.rowCount(), 256); ++r)
                for (int c = s.firstColumn(); c < s.firstColumn() + std::min(s.columnCount(), 64); ++c)
                    (void)s.cell(r, c).toString();
        }
    } catch (const kx::Exception&) {
    }
}

} // namespace kx::fuzzing
