#pragma once

#include "platform/core/recordset/Recordset.h"

#include <QHash>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// One field's values, stored by kind: text as UTF-8 in one buffer with end offsets, every
// integral kind (integers, Booleans, exact decimals at the column's scale, dates packed as
// julian day * msecs per day + msecs) as int64, floating values as double; a bit per row
// marks Null.
class Column {
public:
    enum class Kind { Text,
                      Integer,
                      Real };

    Column(FieldType type, int scale);

    FieldType type() const { return type_; }
    Kind kind() const { return kind_; }
    // Digits after the point of the stored exact numbers; may grow beyond the field's
    // declared scale so that no value loses digits.
    int scale() const { return scale_; }
    std::uint32_t size() const { return size_; }

    bool isNull(std::uint32_t row) const { return (nulls_[row >> 6] >> (row & 63)) & 1; }
    std::string_view text(std::uint32_t row) const
    {
        const std::uint32_t begin = row ? ends_[row - 1] : 0;
        return std::string_view(bytes_.data() + begin, ends_[row] - begin);
    }
    std::int64_t integer(std::uint32_t row) const { return ints_[row]; }
    double real(std::uint32_t row) const { return reals_[row]; }

    void appendNull();
    void appendText(const char* data, std::size_t length);
    void appendInteger(std::int64_t v);
    void appendReal(double v);
    // Appends an exact number, widening the column's scale when the value has more
    // non-zero decimals; raises when it does not fit.
    void appendDecimal(const Decimal& d);
    // Appends a value of any Variant type converted to the column's type.
    void appendVariant(const Variant& v);

    // Takes back the last value appended (a row that failed half-way).
    void popBack();
    // Moves the values of a column of the same type to the end of this one, widening the
    // scale of either side as needed; the other column is left empty.
    void appendColumn(Column& other);
    std::size_t textBytes() const { return bytes_.size(); }
    // The bytes its values take (without the room reserved for more).
    std::size_t valueBytes() const
    {
        return bytes_.size() + ends_.size() * sizeof(std::uint32_t) + ints_.size() * sizeof(std::int64_t)
               + reals_.size() * sizeof(double) + nulls_.size() * sizeof(std::uint64_t);
    }

    Variant value(std::uint32_t row) const;
    void reserve(std::size_t rows, std::size_t textBytes);

private:
    void pushNullBit(bool isNull);
    void widenScale(int scale);

    FieldType type_;
    Kind kind_;
    int scale_ = 0;
    std::uint32_t size_ = 0;
    std::vector<std::uint64_t> nulls_;
    std::string bytes_;
    std::vector<std::uint32_t> ends_;
    std::vector<std::int64_t> ints_;
    std::vector<double> reals_;
};

// The rows of a recordset and its clones.
struct Recordset::Impl {
    explicit Impl(std::vector<FieldInfo> f);

    std::vector<FieldInfo> fields;
    std::vector<Column> columns;
    QHash<QString, int> byName; // lower-case names
    std::uint32_t rows = 0;

    int fieldIndex(QStringView name) const;
    // Counts the row whose columns were all appended to.
    void commitRow();
};

// Range checks of the integral field types.
bool integerFits(FieldType type, std::int64_t v);

} // namespace kx
