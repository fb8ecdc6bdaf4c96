// Feeds arbitrary bytes to the rowset XML reader: an error is fine, a crash is not. A text
// that reads is also written back and read again, which must give the same rows.

#include "platform/core/Exception.h"
#include "platform/core/Recordset.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::shared_ptr<kx::Recordset> rs;
    try {
        rs = kx::Recordset::fromXml(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const kx::Exception&) {
        return 0;
    }
    for (int p = 0; p < rs->recordCount(); ++p)
        for (int c = 0; c < rs->fieldCount(); ++c) rs->valueAt(p, c).toString();
    const QByteArray again = rs->toXml();
    std::shared_ptr<kx::Recordset> back;
    try {
        back = kx::Recordset::fromXml(std::string_view(again.constData(), std::size_t(again.size())));
    } catch (const kx::Exception& e) {
        // What was read must be writable and readable again.
        std::abort();
    }
    if (back->recordCount() != rs->recordCount() || back->fieldCount() != rs->fieldCount()) std::abort();
    for (int p = 0; p < rs->recordCount(); ++p)
        for (int c = 0; c < rs->fieldCount(); ++c)
            if (!(back->valueAt(p, c) == rs->valueAt(p, c))) std::abort();
    return 0;
}
