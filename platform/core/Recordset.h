#pragma once

#include "platform/core/Variant.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "kxcore_export.h"

class QIODevice;

namespace kx {

// Field types of the ADO rowset persistence format.
enum class FieldType {
    String, // dt:type string
    Boolean, // boolean
    Int8,
    Int16,
    Int32,
    Int64, // i1 i2 i4 (int) i8
    UInt8,
    UInt16,
    UInt32,
    UInt64, // ui1 .. ui8
    Single,
    Double, // r4, r8 / float
    Numeric,
    Decimal,
    Currency, // number with rs:dbtype numeric / decimal / currency
    Date,
    DateTime,
    DateTimeTz // date, dateTime, dateTime.tz
};

KXCORE_EXPORT bool isExactNumeric(FieldType type); // Numeric, Decimal, Currency
KXCORE_EXPORT bool isIntegral(FieldType type);
KXCORE_EXPORT bool isFloating(FieldType type);

struct KXCORE_EXPORT FieldInfo {
    QString name;
    FieldType type = FieldType::String;
    int definedSize = 0; // dt:maxLength, 0 when not given
    int precision = 0; // rs:precision
    int numericScale = 0; // rs:scale: digits after the decimal point
    bool hidden = false; // rs:hidden
    bool nullable = true; // rs:nullable
};

// An ADO-like in-memory recordset. Rows are stored column by column and shared between
// clones; sort and filter are indexes over the rows, never copies. Positions are 1-based.
// Every failure (unknown field, bad filter or sort text, position out of range, reading at
// EOF/BOF, writing a read-only clone) raises kx::Exception with a clear text.
class KXCORE_EXPORT Recordset {
public:
    // The row's index in storage: stable across sort and filter, shared by clones.
    using Bookmark = std::int64_t;
    static constexpr int PositionUnknown = -1;
    static constexpr int PositionBOF = -2;
    static constexpr int PositionEOF = -3;

    explicit Recordset(std::vector<FieldInfo> fields);
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Appends one row (one value per field, converted to the field's type) and leaves the
    // cursor where it was; raises for a read-only clone.
    void addRow(const VariantArray& values);

    int fieldCount() const;
    const FieldInfo& field(int index) const;
    // Case-insensitive look-up; -1 when absent.
    int fieldIndex(QStringView name) const;
    // As fieldIndex, raising kx::Exception naming the field when absent.
    int requireField(QStringView name) const;

    // Rows visible through the current filter.
    int recordCount() const;
    // 1-based position of the cursor in the current order; PositionBOF/PositionEOF off the ends.
    int absolutePosition() const;
    void setAbsolutePosition(int position);
    bool eof() const;
    bool bof() const;
    void moveFirst();
    void moveNext();
    void movePrevious();
    void moveLast();
    Bookmark bookmark() const;
    void setBookmark(Bookmark bookmark); // raises when the row is not visible through the filter

    // Values of the current record.
    Variant value(int fieldIndex) const;
    Variant value(QStringView fieldName) const;
    bool isNull(int fieldIndex) const;

    // Values by 0-based position in the current order, without moving the cursor: for painting
    // and exporting.
    Variant valueAt(int position0, int fieldIndex) const;
    bool isNullAt(int position0, int fieldIndex) const;
    // A text field's value as the recordset holds it, UTF-8, without making a QString (which
    // would also drop a leading byte-order mark); empty for Null. Raises for another field.
    std::string_view textAt(int position0, int fieldIndex) const;
    Bookmark bookmarkAt(int position0) const;
    // Position (0-based) of a bookmark in the current order, -1 when filtered out.
    int positionOf(Bookmark bookmark) const;

    // Bytes the rows' values take in memory, without room reserved for more (shared by clones).
    std::size_t memoryBytes() const;

    // Read-only, shares the rows, own cursor on the first record, no filter and no sort.
    std::shared_ptr<Recordset> clone() const;
    bool isReadOnly() const;

    // ADO criteria: field, operator (= <> < > <= >= LIKE), quoted or numeric value, AND/OR,
    // parentheses. Empty text shows every row. The cursor moves to the first record.
    QString filter() const;
    void setFilter(const QString& criteria);
    // "field ASC|DESC" keys separated by commas; stable; text without regard to ASCII case;
    // Null is the lowest value (first ascending, last descending). Empty text restores
    // storage order. The cursor moves to the first record.
    QString sort() const;
    void setSort(const QString& sortText);

    // The ADO rowset XML persistence format. The reader streams into the columns.
    static std::shared_ptr<Recordset> fromXml(std::string_view xml);
    void writeXml(QIODevice& out) const; // every visible row, in the current order
    QByteArray toXml() const;

    struct Impl;
    // Wraps rows built by a reader of this layer.
    static std::shared_ptr<Recordset> adopt(std::shared_ptr<Impl> rows);

private:
    explicit Recordset(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_; // rows shared between clones
    struct View;
    std::unique_ptr<View> view_; // this recordset's filter, sort and cursor
};

using RecordsetPtr = std::shared_ptr<Recordset>;

} // namespace kx
