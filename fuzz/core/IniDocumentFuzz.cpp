// Feeds arbitrary bytes to the INI parser: parsing and writing back must give the same bytes,
// and an edit must leave a file that parses to the edited value.
#include "platform/core/files/IniDocument.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    kx::IniDocument doc = kx::IniDocument::parse(bytes);
    if (doc.toBytes() != bytes) {
        std::fprintf(stderr, "parse/write changed the bytes\n");
        std::abort();
    }

    const QString section = QStringLiteral("CwExport");
    const QString key = QStringLiteral("Path_Sun");
    const QString value = QString::fromUtf8(bytes.left(64)).remove(u'\n').remove(u'\r');
    if (doc.setValue(section, key, value)) {
        const kx::IniDocument again = kx::IniDocument::parse(doc.toBytes());
        if (again.value(section, key) != value) {
            std::fprintf(stderr, "edited value did not read back: [%s] gave [%s]\n",
                         value.toUtf8().constData(),
                         again.value(section, key).value_or(QString()).toUtf8().constData());
            std::abort();
        }
    }
    return 0;
}
