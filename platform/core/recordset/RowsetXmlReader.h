#pragma once

#include "platform/core/recordset/Recordset.h"

#include <cstddef>
#include <string_view>

#include "kxcore_export.h"

namespace kx {

struct KXCORE_EXPORT RowsetXmlReadOptions {
    // Texts at least this long have their rows read by several parsers at once.
    std::size_t parallelFromBytes = std::size_t(8) << 20;
    // Parsers at most; 0 takes the machine's cores (up to 8).
    int threads = 0;
    // When given, receives the number of pieces whose rows were read in parallel (1 when
    // the text was read in one pass).
    int* piecesRead = nullptr;
};

// Recordset::fromXml with its tuning exposed, so that both ways of reading can be checked
// against each other.
KXCORE_EXPORT std::shared_ptr<Recordset> readRowsetXml(std::string_view xml, const RowsetXmlReadOptions& options);

} // namespace kx
