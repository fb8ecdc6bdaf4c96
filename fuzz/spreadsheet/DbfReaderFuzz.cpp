// The .dbf reader on arbitrary bytes written to a temporary table file, every cell then read.
#include "platform/core/Exception.h"
#include "platform/spreadsheet/DbfReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.dbf"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    try {
        const auto book = kx::spreadsheet::openDbfWorkbook(path);
        const auto& s = book->sheet(0);
        for (int r = s.firstRow(); r < s.firstRow() + std::min(s.rowCount(), 256); ++r)
            for (int c = s.firstColumn(); c < s.firstColumn() + std::min(s.columnCount(), 64); ++c)
                (void)s.cell(r, c).toString();
    } catch (const kx::Exception&) {
    }
    return 0;
}
