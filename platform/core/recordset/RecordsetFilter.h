#pragma once

#include "platform/core/recordset/RecordsetStorage.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace kx {

// A compiled filter criteria text: comparisons `field op value` (= <> < > <= >= LIKE, and
// IS [NOT] NULL), joined by AND and OR (AND binding tighter) and grouped by parentheses.
// Values are 'quoted text' ('' for a quote), #dates#, numbers, TRUE/FALSE or NULL.
class RecordFilter {
public:
    // Raises kx::Exception for a syntax error or an unknown field; an empty text gives null.
    static std::unique_ptr<RecordFilter> compile(const Recordset::Impl& data, const QString& criteria);
    ~RecordFilter();

    bool matches(std::uint32_t row) const;

    struct Node;

private:
    RecordFilter(const Recordset::Impl& data, std::unique_ptr<Node> root);
    const Recordset::Impl& data_;
    std::unique_ptr<Node> root_;
};

} // namespace kx
