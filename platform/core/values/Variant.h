#pragma once

#include "platform/core/values/DateTime.h"
#include "platform/core/values/Decimal.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "kxcore_export.h"

namespace kx {

class Variant;
using VariantArray = std::vector<Variant>;

// The platform's tagged value: Null, Boolean, integers, double, exact decimal, text, date-time
// and arrays of Variants (bounds 0..n-1). Compared by value: numbers of different kinds compare
// as numbers, texts exactly, arrays element by element.
class KXCORE_EXPORT Variant {
public:
    enum class Type { Null,
                      Bool,
                      Int32,
                      Int64,
                      Double,
                      Decimal,
                      String,
                      DateTime,
                      Array };

    Variant() = default;
    Variant(std::nullptr_t) {}
    Variant(bool v) : v_(v) {}
    Variant(std::int32_t v) : v_(v) {}
    Variant(std::int64_t v) : v_(v) {}
    Variant(double v) : v_(v) {}
    Variant(const Decimal& v) : v_(v) {}
    Variant(const QString& v) : v_(v) {}
    Variant(QString&& v) : v_(std::move(v)) {}
    Variant(const char* utf8) : v_(QString::fromUtf8(utf8)) {}
    Variant(const DateTime& v) : v_(v) {}
    Variant(VariantArray elements);

    static Variant null() { return {}; }

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isNumber() const;

    // Conversions; a value that does not convert raises kx::Exception ("Null" converts to
    // false, 0, empty text).
    bool toBool() const;
    std::int64_t toInt64() const;
    std::int32_t toInt() const;
    double toDouble() const;
    Decimal toDecimal() const;
    DateTime toDateTime() const;

    // The standard conversion to text: integers without decimals, decimals with their scale,
    // doubles in their shortest exact form (1001 gives "1001", 0.1 gives "0.1"), Booleans as
    // "True"/"False", dates as yyyy-mm-dd and, when the time is not zero, " hh:mm:ss";
    // Null gives empty text; arrays their elements joined by ",".
    QString toString() const;

    // Array access; count() is 0 for a non-array.
    int count() const;
    const Variant& at(int index) const;
    const VariantArray& elements() const;

    // Typed access without conversion; undefined unless the type matches.
    const QString& stringRef() const { return std::get<QString>(v_); }

    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const { return !(*this == other); }
    // Total order for sorting: Null first, then Booleans, numbers by value, texts, dates,
    // arrays element by element.
    int compare(const Variant& other) const;
    bool operator<(const Variant& other) const { return compare(other) < 0; }

    // Consistent with operator==: equal values have equal hashes (1 and 1.0 and Decimal 1.00).
    std::size_t hash() const;

private:
    std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, Decimal, QString,
                 DateTime, std::shared_ptr<const VariantArray>>
        v_;
};

struct KXCORE_EXPORT VariantHash {
    std::size_t operator()(const Variant& v) const { return v.hash(); }
};

} // namespace kx
