// Feeds arbitrary bytes to the rowset XML reader: an error is fine, a crash is not. Reading
// in one pass and in parallel pieces must agree, and what was read must write and read back
// to the same rows.

#include "platform/core/base/Exception.h"
#include "platform/core/recordset/Recordset.h"
#include "platform/core/recordset/RowsetXmlReader.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

std::shared_ptr<kx::Recordset> read(std::string_view text, int threads, QString& error)
{
    kx::RowsetXmlReadOptions options;
    options.parallelFromBytes = 1;
    options.threads = threads;
    try {
        return kx::readRowsetXml(text, options);
    } catch (const kx::Exception& e) {
        error = e.message();
        return nullptr;
    }
}

void expectSame(const kx::Recordset& a, const kx::Recordset& b)
{
    if (a.recordCount() != b.recordCount() || a.fieldCount() != b.fieldCount()) std::abort();
    for (int p = 0; p < a.recordCount(); ++p)
        for (int c = 0; c < a.fieldCount(); ++c)
            if (!(a.valueAt(p, c) == b.valueAt(p, c)) || a.isNullAt(p, c) != b.isNullAt(p, c)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    QString oneError, piecesError;
    const auto one = read(text, 1, oneError);
    const auto pieces = read(text, 3, piecesError);
    if (!one || !pieces) {
        if (bool(one) != bool(pieces) || oneError != piecesError) std::abort();
        return 0;
    }
    expectSame(*one, *pieces);
    for (int p = 0; p < one->recordCount(); ++p)
        for (int c = 0; c < one->fieldCount(); ++c)
            one->valueAt(p, c).toString();
    const QByteArray again = one->toXml();
    QString againError;
    const auto back = read(std::string_view(again.constData(), std::size_t(again.size())), 1, againError);
    if (!back) std::abort();
    expectSame(*one, *back);
    return 0;
}
