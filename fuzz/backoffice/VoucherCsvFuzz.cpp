// Voucher CSV files come from outside: the record reader and the amount parser must refuse bad
// bytes with a clear error, never crash; an amount that parses must format back to a number
// that parses to the same units.
#include "backoffice/vouchers/CsvReader.h"
#include "platform/core/base/Exception.h"
#include "platform/core/values/Decimal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        kx::backoffice::CsvReader reader(text);
        QStringList fields;
        int records = 0;
        while (reader.next(fields) && ++records < 10000) {
            for (const QString& field : fields) {
                for (const int scale : {2, 6}) {
                    const auto amount = kx::Decimal::parseAtScale(field, scale);
                    if (amount && kx::Decimal::parseAtScale(amount->toString(), scale) != amount) {
                        std::fprintf(stderr, "amount does not round-trip: %s\n", field.toUtf8().constData());
                        std::abort();
                    }
                }
            }
        }
    } catch (const kx::Exception&) {
    }
    return 0;
}
