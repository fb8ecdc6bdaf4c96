// The .xls reader on arbitrary bytes, written to a temporary file as a user's file would be.
// Input that is not a compound file becomes the "Workbook" stream of one, so that mutations
// reach the record parser; compound files go to disk as they are.
#include "fuzz/spreadsheet/ImportReading.h"
#include "platform/core/base/Exception.h"
#include "platform/spreadsheet/readers/XlsReader.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryFile>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void writeCompound(const QString& path, const std::uint8_t* data, std::size_t size)
{
    GsfOutput* sink = gsf_output_stdio_new(QFile::encodeName(path).constData(), nullptr);
    if (!sink)
        return;
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    GsfOutput* child = gsf_outfile_new_child(ole, "Workbook", FALSE);
    gsf_output_write(child, size, data);
    gsf_output_close(child);
    g_object_unref(child);
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    if (!gsf_output_is_closed(sink))
        gsf_output_close(sink);
    g_object_unref(sink);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString path = [] {
        gsf_init();
        QTemporaryFile f;
        f.setAutoRemove(false);
        f.open();
        return f.fileName();
    }();
    static const std::uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0};
    if (size >= 4 && std::memcmp(data, signature, 4) == 0) {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    } else {
        writeCompound(path, data, size);
    }
    try {
        const auto book = kx::spreadsheet::openXlsWorkbook(path);
        // Touch cells of the used range, as the import does (its first columns, its rows).
        for (int s = 0; s < book->sheetCount(); ++s) {
            const auto& sheet = book->sheet(s);
            const int lastRow = std::min(sheet.firstRow() + sheet.rowCount(), sheet.firstRow() + 2000);
            const int lastColumn = std::min(sheet.firstColumn() + sheet.columnCount(), sheet.firstColumn() + 16);
            for (int r = sheet.firstRow(); r < lastRow; ++r)
                for (int c = sheet.firstColumn(); c < lastColumn; ++c)
                    (void)sheet.cell(r, c).toString();
            (void)sheet.cell(sheet.firstRow() + sheet.rowCount() - 1, sheet.firstColumn() + sheet.columnCount() - 1);
            (void)sheet.name().size();
        }
        kx::fuzzing::compareImportReading(*book, [&](const kx::spreadsheet::ReadOptions& options) {
            return kx::spreadsheet::openXlsWorkbook(path, options);
        });
    } catch (const kx::Exception&) {
    }
    return 0;
}
