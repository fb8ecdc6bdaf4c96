// The .csv reader on arbitrary bytes: decoding, the shared tokenizer and the sheet it fills.
// The tokenizer must also give back the same records from its own fields written out again
// (every field quoted, quotes doubled, CR LF line ends): nothing it reads may be lost.
#include "fuzz/spreadsheet/FuzzWorkbookFile.h"
#include "platform/core/files/CsvTokenizer.h"
#include "platform/core/files/TextEncoding.h"
#include "platform/spreadsheet/readers/CsvReader.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::vector<QStringList> records(std::string_view text)
{
    kx::CsvTokenizer tokenizer(text);
    std::vector<QStringList> out;
    QStringList fields;
    while (tokenizer.next(fields))
        out.push_back(fields);
    return out;
}

QByteArray written(const std::vector<QStringList>& rows)
{
    QByteArray out;
    for (const QStringList& fields : rows) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i)
                out += ',';
            out += '"' + fields[i].toUtf8().replace("\"", "\"\"") + '"';
        }
        out += "\r\n";
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kx::fuzzing::readFileInput(data, size, "input.csv", [](const QString& p) { return kx::spreadsheet::openCsvWorkbook(p); });

    std::vector<QStringList> first;
    try {
        const QByteArray utf8 = kx::utf8OrGb18030(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
        first = records({utf8.constData(), static_cast<std::size_t>(utf8.size())});
    } catch (const kx::Exception&) {
        return 0;
    }
    // A lone empty field writes as "" and reads back as one empty field: no exception there.
    const QByteArray again = written(first);
    if (records({again.constData(), static_cast<std::size_t>(again.size())}) != first) {
        std::fprintf(stderr, "records do not survive being written again\n");
        std::abort();
    }
    return 0;
}
