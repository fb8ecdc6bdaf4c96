// Any text as the parameter of each business method: parsing either yields a request whose
// invariants hold or raises kx::Exception; it never crashes, hangs or leaks.
#include "backoffice/Requests.h"
#include "backoffice/TextRules.h"
#include "platform/core/Exception.h"

#include <cstdint>
#include <cstdlib>

using namespace kx::backoffice;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    try {
        const FundIdRequest r = parseFundIdRequest(xml);
        if (r.fundName != r.fundName.trimmed())
            std::abort();
    } catch (const kx::Exception&) {
    }
    try {
        const MappingImportRequest r = parseMappingImportRequest(xml);
        if (r.ledgerSetId <= 0)
            std::abort();
        for (const MappingEntry& e : r.items) {
            const QString code = trimCode(e.kxCode);
            if (!code.isEmpty() && (trimCode(code) != code))
                std::abort();
        }
    } catch (const kx::Exception&) {
    }
    try {
        const VoucherRequest r = parseVoucherRequest(xml);
        if (!r.begin.isValid() || !r.end.isValid())
            std::abort();
        for (const QString& code : r.ledgerSetCodes)
            if (code.isEmpty() || code.trimmed() != code || code.contains(u','))
                std::abort();
    } catch (const kx::Exception&) {
    }
    return 0;
}
