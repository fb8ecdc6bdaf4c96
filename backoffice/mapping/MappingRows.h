#pragma once

#include <array>
#include <string_view>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// One mapping row as UTF-8 texts, in the order the mapping's columns have them: kx_code,
// sun_code, t1 .. t6, t8. The texts are valid UTF-8 that XML can carry.
struct KXBACKOFFICEENGINE_EXPORT MappingRowTexts {
    std::string_view kxCode;
    std::string_view sunCode;
    std::array<std::string_view, 7> t;
};

// The rows of a replacement, given one at a time, so that a worksheet's rows need not be held
// as entries beside the text they came in. A replacement may read them more than once (a write
// run again after another writer was in the way): restart goes back to the first.
class KXBACKOFFICEENGINE_EXPORT MappingRowSource {
public:
    virtual ~MappingRowSource() = default;
    virtual void restart() = 0;
    // The next row, its texts valid until the next call; false after the last.
    virtual bool next(MappingRowTexts& row) = 0;
};

} // namespace kx::backoffice
