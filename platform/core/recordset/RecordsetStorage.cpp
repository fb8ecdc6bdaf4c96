/*
 * Stores recordset values by column: a field type maps to one of three stores, a shared byte
 * buffer with end offsets for text, 64-bit integers, or doubles. Exact numerics are kept as
 * unscaled integers under one scale per column, dates as packed integers, booleans as 0 or 1.
 * Appends put a value or a placeholder at the next row and then record the null bit and the size,
 * so one row number indexes both the store and the null words. Reading goes back from the stored
 * form to a Variant by field type. The recordset part builds one column per field and finds fields
 * by lower-cased name.
 */
#include "platform/core/recordset/RecordsetStorage.h"

#include "platform/core/base/Exception.h"

#include <algorithm>
#include <limits>

namespace kx {

bool isExactNumeric(FieldType type)
{
    return type == FieldType::Numeric || type == FieldType::Decimal || type == FieldType::Currency;
}

bool isIntegral(FieldType type)
{
    switch (type) {
    case FieldType::Int8:
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
    case FieldType::UInt8:
    case FieldType::UInt16:
    case FieldType::UInt32:
    case FieldType::UInt64: return true;
    default: return false;
    }
}

bool isFloating(FieldType type)
{
    return type == FieldType::Single || type == FieldType::Double;
}

bool integerFits(FieldType type, std::int64_t v)
{
    switch (type) {
    case FieldType::Int8: return v >= -128 && v <= 127;
    case FieldType::Int16: return v >= -32768 && v <= 32767;
    case FieldType::Int32: return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
    case FieldType::UInt8: return v >= 0 && v <= 255;
    case FieldType::UInt16: return v >= 0 && v <= 65535;
    case FieldType::UInt32: return v >= 0 && v <= std::int64_t(std::numeric_limits<std::uint32_t>::max());
    // Values are held as signed 64-bit integers, so the upper half of the unsigned range cannot be
    // stored.
    case FieldType::UInt64: return v >= 0;
    // Int64 needs no check, as the argument already has its range.
    default: return true;
    }
}

namespace {

Column::Kind kindOf(FieldType type)
{
    if (type == FieldType::String) return Column::Kind::Text;
    if (isFloating(type)) return Column::Kind::Real;
    return Column::Kind::Integer;
}

} // namespace

// The scale is clamped to 0..MaxScale for exact numerics and is 0 for other types, so scale
// comparisons between two non-decimal columns never trigger a widening.
Column::Column(FieldType type, int scale)
    : type_(type), kind_(kindOf(type)), scale_(isExactNumeric(type) ? std::max(0, std::min(scale, Decimal::MaxScale)) : 0)
{
}

void Column::reserve(std::size_t rows, std::size_t textBytes)
{
    nulls_.reserve(rows / 64 + 1);
    switch (kind_) {
    case Kind::Text:
        ends_.reserve(rows);
        bytes_.reserve(textBytes);
        break;
    case Kind::Integer: ints_.reserve(rows); break;
    case Kind::Real: reals_.reserve(rows); break;
    }
}

void Column::pushNullBit(bool isNull)
{
    // A new word starts at each multiple of 64: row 64 adds the second word and uses its bit 0.
    if ((size_ & 63) == 0) nulls_.push_back(0);
    if (isNull) nulls_.back() |= std::uint64_t(1) << (size_ & 63);
    if (size_ == std::numeric_limits<std::int32_t>::max())
        throw Exception(QStringLiteral("A recordset holds at most %1 rows").arg(size_));
    ++size_;
}

void Column::appendNull()
{
    // A Null still takes a slot, or later rows would shift against their null bits. For text it
    // repeats the last end: "ab", Null, "cde" give the ends 2, 2, 5.
    switch (kind_) {
    case Kind::Text: ends_.push_back(static_cast<std::uint32_t>(bytes_.size())); break;
    case Kind::Integer: ints_.push_back(0); break;
    case Kind::Real: reals_.push_back(0); break;
    }
    pushNullBit(true);
}

void Column::appendText(const char* data, std::size_t length)
{
    // Ends are 32-bit offsets into the shared bytes, so the total is checked before anything is
    // appended.
    if (bytes_.size() + length > std::numeric_limits<std::uint32_t>::max())
        throw Exception(QStringLiteral("The texts of one field exceed 4 GB"));
    bytes_.append(data, length);
    ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    pushNullBit(false);
}

void Column::appendInteger(std::int64_t v)
{
    ints_.push_back(v);
    pushNullBit(false);
}

void Column::appendReal(double v)
{
    // A Single is rounded to float precision on the way in, so reading gives the value a float can
    // hold, not the double passed.
    reals_.push_back(type_ == FieldType::Single ? double(float(v)) : v);
    pushNullBit(false);
}

void Column::widenScale(int scale)
{
    // All or nothing: a value that overflows at the wider scale leaves the column as it was.
    std::vector<std::int64_t> wider(ints_.size());
    // Raises the scale of stored values without changing their worth: 150 at scale 2 (1.50)
    // becomes 15000 at scale 4. Null slots stay 0.
    for (std::uint32_t i = 0; i < size_; ++i)
        wider[i] = isNull(i) ? 0 : Decimal(ints_[i], scale_).rescaled(scale).unscaled();
    ints_.swap(wider);
    scale_ = scale;
}

void Column::appendDecimal(const Decimal& d)
{
    // Digits the column cannot hold widen the whole column instead of being rounded off: 1.2345
    // sent to a column of scale 2 moves it to scale 4. Normalizing first keeps trailing zeros from
    // forcing a wider scale. Widening must precede the push, since stored integers share one
    // scale.
    if (d.scale() > scale_ && !d.fitsScale(scale_)) {
        const Decimal exact = d.normalized();
        if (exact.scale() > scale_) widenScale(exact.scale());
    }
    ints_.push_back(d.rescaled(scale_).unscaled());
    pushNullBit(false);
}

void Column::appendVariant(const Variant& v)
{
    if (v.isNull()) {
        appendNull();
        return;
    }
    switch (type_) {
    case FieldType::String: {
        const QByteArray utf8 = v.toString().toUtf8();
        appendText(utf8.constData(), std::size_t(utf8.size()));
        return;
    }
    case FieldType::Boolean: appendInteger(v.toBool() ? 1 : 0); return;
    case FieldType::Single:
    case FieldType::Double: appendReal(v.toDouble()); return;
    case FieldType::Numeric:
    case FieldType::Decimal:
    case FieldType::Currency: appendDecimal(v.toDecimal()); return;
    case FieldType::Date:
    case FieldType::DateTime:
    case FieldType::DateTimeTz: appendInteger(v.toDateTime().packed()); return;
    // The integer types land here; the range is checked before the append, so a refused value
    // leaves the column unchanged.
    default: {
        const std::int64_t i = v.toInt64();
        if (!integerFits(type_, i))
            throw Exception(QStringLiteral("The value %1 is out of the range of the field").arg(i));
        appendInteger(i);
        return;
    }
    }
}

// Moves the rows of the other column to the end of this one and leaves the other empty. Both must
// be of the same kind, since the store is chosen by this column's kind alone.
void Column::appendColumn(Column& other)
{
    // Unscaled integers are copied as they are, so both sides must first have the wider of the two
    // scales.
    if (other.scale_ > scale_) widenScale(other.scale_);
    if (other.scale_ < scale_) other.widenScale(scale_);
    if (std::uint64_t(size_) + other.size_ > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        throw Exception(QStringLiteral("A recordset holds at most %1 rows").arg(std::numeric_limits<std::int32_t>::max()));
    switch (kind_) {
    case Kind::Text: {
        if (bytes_.size() + other.bytes_.size() > std::numeric_limits<std::uint32_t>::max())
            throw Exception(QStringLiteral("The texts of one field exceed 4 GB"));
        // The other column's ends count from its own first byte and are shifted by the bytes
        // already here: with 5 bytes present, ends 2 and 3 become 7 and 8.
        const auto base = static_cast<std::uint32_t>(bytes_.size());
        bytes_.append(other.bytes_);
        // Grown by half at least, so that appending many small columns stays linear.
        if (ends_.capacity() < ends_.size() + other.ends_.size())
            ends_.reserve(std::max(ends_.size() + other.ends_.size(), ends_.capacity() + ends_.capacity() / 2));
        for (const std::uint32_t e : other.ends_)
            ends_.push_back(e + base);
        break;
    }
    case Kind::Integer: ints_.insert(ints_.end(), other.ints_.begin(), other.ints_.end()); break;
    case Kind::Real: reals_.insert(reals_.end(), other.reals_.begin(), other.reals_.end()); break;
    }
    // Null bits: whole words when aligned, else each word split over two.
    std::uint32_t remaining = other.size_;
    // With 70 rows here and 64 arriving, the shift is 6: the low 58 bits fill the last word and
    // the high 6 start a new one. With 10 arriving, 6 + 10 fits and no word is added. This relies
    // on bits past the size being zero.
    for (const std::uint64_t w : other.nulls_) {
        const std::uint32_t bits = remaining < 64 ? remaining : 64;
        const std::uint32_t shift = size_ & 63;
        if (shift == 0) {
            nulls_.push_back(w);
        } else {
            nulls_.back() |= w << shift;
            if (shift + bits > 64) nulls_.push_back(w >> (64 - shift));
        }
        size_ += bits;
        remaining -= bits;
    }
    other = Column(other.type_, other.scale_);
}

void Column::popBack()
{
    if (size_ == 0) return;
    --size_;
    switch (kind_) {
    case Kind::Text:
        ends_.pop_back();
        // The previous end is where the removed text began; leftover bytes would otherwise become
        // part of the next text.
        bytes_.resize(ends_.empty() ? 0 : ends_.back());
        break;
    case Kind::Integer: ints_.pop_back(); break;
    case Kind::Real: reals_.pop_back(); break;
    }
    // The last word goes when its only row does. Otherwise the bit is cleared, because appending a
    // value never clears it and the next row would read as Null.
    if ((size_ & 63) == 0)
        nulls_.pop_back();
    else
        nulls_.back() &= ~(std::uint64_t(1) << (size_ & 63));
}

Variant Column::value(std::uint32_t row) const
{
    if (isNull(row)) return Variant();
    switch (type_) {
    case FieldType::String: {
        const std::string_view t = text(row);
        return Variant(QString::fromUtf8(t.data(), qsizetype(t.size())));
    }
    case FieldType::Boolean: return Variant(ints_[row] != 0);
    case FieldType::Int8:
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::UInt8:
    case FieldType::UInt16: return Variant(static_cast<std::int32_t>(ints_[row]));
    case FieldType::Int64:
    // UInt32 can exceed a signed 32-bit integer, so it is returned as 64-bit with the larger
    // types.
    case FieldType::UInt32:
    case FieldType::UInt64: return Variant(ints_[row]);
    case FieldType::Single:
    case FieldType::Double: return Variant(reals_[row]);
    case FieldType::Numeric:
    case FieldType::Decimal:
    // The column's current scale applies, so a value may come back with more decimals than it was
    // appended with.
    case FieldType::Currency: return Variant(Decimal(ints_[row], scale_));
    case FieldType::Date:
    case FieldType::DateTime:
    case FieldType::DateTimeTz: return Variant(DateTime::fromPacked(ints_[row]));
    }
    return Variant();
}

Recordset::Impl::Impl(std::vector<FieldInfo> f) : fields(std::move(f))
{
    columns.reserve(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        FieldInfo& fi = fields[i];
        // A Currency field with scale 0 gets 4 decimals, written back to the field info so that it
        // agrees with the column.
        if (fi.type == FieldType::Currency && fi.numericScale == 0) fi.numericScale = 4;
        columns.emplace_back(fi.type, fi.numericScale);
        const QString key = fi.name.toLower();
        // Names differing only in case count as duplicates, because lookups ignore case.
        if (byName.contains(key))
            throw Exception(QStringLiteral("The field name '%1' occurs twice").arg(fi.name));
        byName.insert(key, int(i));
    }
}

int Recordset::Impl::fieldIndex(QStringView name) const
{
    // Lower-cases the name as the constructor did for its keys; -1 means no such field.
    return byName.value(name.toString().toLower(), -1);
}

void Recordset::Impl::commitRow()
{
    // Counts the row only; the column values are appended separately, and their sizes are not
    // compared here.
    ++rows;
}

} // namespace kx
