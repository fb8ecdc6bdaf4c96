// Any text as the parameter of each business method: parsing either yields a request whose
// invariants hold or raises kx::Exception; it never crashes, hangs or leaks.
#include "backoffice/session/Requests.h"
#include "backoffice/contract/TextRules.h"
#include "platform/core/Exception.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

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
    // The mapping request as the window hands it over (text, read where it stands when it has
    // the window's form) and as bytes (the XML parser) read alike.
    const QString text = QString::fromUtf8(xml.data(), static_cast<qsizetype>(size));
    if (text.toUtf8() == QByteArray(xml.data(), static_cast<qsizetype>(size))) {
        std::optional<MappingImportRequest> fromText, fromBytes;
        try {
            fromText = parseMappingImportRequest(QStringView(text));
        } catch (const kx::Exception&) {
        }
        try {
            fromBytes = parseMappingImportRequest(xml);
        } catch (const kx::Exception&) {
        }
        if (fromText.has_value() != fromBytes.has_value())
            std::abort();
        if (fromText) {
            if (fromText->ledgerSetId != fromBytes->ledgerSetId || fromText->items.size() != fromBytes->items.size())
                std::abort();
            for (std::size_t i = 0; i < fromText->items.size(); ++i) {
                const MappingEntry& a = fromText->items[i];
                const MappingEntry& b = fromBytes->items[i];
                if (a.kxCode != b.kxCode || a.sunCode != b.sunCode || a.t != b.t)
                    std::abort();
            }
        }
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
