#pragma once

#include "platform/core/Recordset.h"

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kxcore_export.h"

namespace kx {

class Column;

// Rows of a rowset as its producer gave them, gathered to be read into values elsewhere (on
// another thread, in a batch at a time): each value's text as UTF-8, or Null. Reading applies
// what the rowset's XML would do to it on the way (a character XML cannot carry becomes
// U+FFFD), so the producer's thread only copies the bytes.
class KXCORE_EXPORT RowsetBatch {
public:
    void reserve(std::size_t width, std::uint32_t rows);
    // One row: a text per field in the fields' written form; a null pointer is Null.
    void addRow(const std::vector<const QString*>& values);
    // The same as UTF-8 (a view without data is Null), as RowsetSink::addRowUtf8 gives it.
    void addRowUtf8(const std::vector<std::string_view>& values);

    std::uint32_t rows() const { return rows_; }
    // A batch holds less than 2 GiB of text: the producer hands it over long before.
    std::size_t textBytes() const { return bytes_.size(); }

    // The rows as a recordset of fields as rowsetFieldsAsRead gives them, every value read by
    // the rowset reader's rule, so that it holds what the rowset's XML would have given.
    // Raises kx::Exception, naming row and field, for a value reading would refuse.
    RecordsetPtr toRecordset(const std::vector<FieldInfo>& fields) const;
    // The same into columns of those fields (one each, empty); inside the core.
    void readInto(std::vector<Column>& columns, const std::vector<FieldInfo>& fields) const;

private:
    static constexpr std::uint32_t NullMark = 0x80000000u;
    void addText(std::string_view utf8);
    void addNull() { ends_.push_back(static_cast<std::uint32_t>(bytes_.size()) | NullMark); }

    std::string bytes_;
    std::vector<std::uint32_t> ends_; // of each value in bytes_; NullMark set for Null
    std::uint32_t rows_ = 0;
};

// The fields as reading their written schema gives them back (generated names, scales only for
// exact numbers, sizes only when positive, ...): one rule, the reader's.
KXCORE_EXPORT std::vector<FieldInfo> rowsetFieldsAsRead(const std::vector<FieldInfo>& fields);

} // namespace kx
