// Any text as the parameter of each business method: parsing either yields a request whose
// invariants hold or raises kx::Exception; it never crashes, hangs or leaks.
#include "backoffice/contract/TextRules.h"
#include "backoffice/mapping/MappingRowCheck.h"
#include "backoffice/session/Requests.h"
#include "platform/core/base/Exception.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

using namespace kx::backoffice;

// Hands the same bytes to the fund, mapping and voucher request parsers in turn. Each block
// catches kx::Exception by itself, so a refusal by one parser still lets the later ones run, while
// a broken rule ends in std::abort, which the fuzzer reports as a crash. The mapping request is
// read three ways, as bytes, as text and row by row, and the byte parser's result is the measure
// for the other two.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The view borrows the fuzzer's buffer, which has no closing zero, so the parsers have to keep
    // to its size.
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
        // Trimming has to be settled after one pass: a trimmed code that a second trim would
        // change again is a failure.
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
    // fromUtf8 puts U+FFFD in place of invalid bytes, so a lone FF comes back as EF BF BD. Such
    // input is left out, since the two readers would be given different content.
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
        // Only acceptance is compared here; the two messages of a refused request may differ.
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
    // The window's UTF-8 form read where it stands gives what the XML parser reads, and its rows
    // pass or fail the replacement's rules as the parser's entries do.
    std::optional<MappingRequestRows> rows;
    try {
        rows = MappingRequestRows::read(xml);
    } catch (const kx::Exception&) {
    }
    // Input that the row reader doesn't take ends here, even if the XML parser took it. The
    // reverse is a failure: what the reader takes, the parser must take too.
    if (rows) {
        MappingImportRequest parsed;
        try {
            parsed = parseMappingImportRequest(xml);
        } catch (const kx::Exception&) {
            std::abort();
        }
        if (parsed.ledgerSetId != rows->ledgerSetId() || parsed.items.size() != rows->items())
            std::abort();
        // Each pass stops at its first exception and keeps the message, so an empty text means
        // that every row passed. If the third row fails its check, checked holds two rows and both
        // messages must be equal.
        QString rowsFailure, entriesFailure;
        std::vector<MappingRowTexts> checked;
        try {
            MappingRowCheck check;
            MappingRowTexts row;
            for (std::size_t i = 0; rows->next(row); ++i) {
                const MappingEntry& e = parsed.items[i];
                auto same = [](std::string_view v, const QString& text) {
                    return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())) == text;
                };
                if (!same(row.kxCode, e.kxCode) || !same(row.sunCode, e.sunCode))
                    std::abort();
                for (int k = 0; k < 7; ++k)
                    if (!same(row.t[k], e.t[k]))
                        std::abort();
                check.check(row);
                checked.push_back(row);
            }
        } catch (const kx::Exception& e) {
            rowsFailure = e.message();
        }
        try {
            MappingRowCheck check;
            for (MappingEntry& e : parsed.items)
                check.check(e);
        } catch (const kx::Exception& e) {
            entriesFailure = e.message();
        }
        if (rowsFailure != entriesFailure)
            std::abort();
        // The codes are compared again as they stand after both checks, since check takes the
        // entries by non-const reference. The texts kept in checked must also still be readable
        // after next has moved on.
        if (rowsFailure.isEmpty())
            for (std::size_t i = 0; i < checked.size(); ++i)
                if (QString::fromUtf8(checked[i].kxCode.data(), static_cast<qsizetype>(checked[i].kxCode.size())) != parsed.items[i].kxCode)
                    std::abort();
    }
    try {
        const VoucherRequest r = parseVoucherRequest(xml);
        if (!r.begin.isValid() || !r.end.isValid())
            std::abort();
        // An empty list of codes passes, and the order of begin and end isn't compared.
        for (const QString& code : r.ledgerSetCodes)
            if (code.isEmpty() || code.trimmed() != code || code.contains(u','))
                std::abort();
    } catch (const kx::Exception&) {
    }
    return 0;
}
