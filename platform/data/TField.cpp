/*
 * Gives typed and formatted access to one column. A field stores no value: each read asks the
 * dataset for its active record through fieldValue(), and so raises when the dataset is closed or
 * has no record. displayText() picks a formatter by the type of the value, not by the declared
 * field type.
 */
#include "platform/data/TField.h"

#include "platform/data/DisplayFormat.h"
#include "platform/data/TDataSet.h"

namespace kx {

bool isNumericFieldType(TFieldType type)
{
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return true;
    default:
        return false;
    }
}

TField::TField(TDataSet* dataSet, int index, const TFieldDef& def)
    : dataSet_(dataSet), index_(index), def_(def)
{
}

QString TField::displayLabel() const
{
    return displayLabel_.isEmpty() ? def_.name : displayLabel_;
}

Variant TField::value() const
{
    return dataSet_->fieldValue(index_);
}

bool TField::isNull() const
{
    return value().isNull();
}

QString TField::asString() const
{
    return value().toString();
}

std::int64_t TField::asInteger() const
{
    const Variant v = value();
    // The value is fetched once, and Null is caught before the conversion.
    return v.isNull() ? 0 : v.toInt64();
}

QString TField::displayText() const
{
    const Variant v = value();
    if (v.isNull() || displayFormat_.isEmpty())
        return v.toString();
    switch (v.type()) {
    case Variant::Type::Int32:
    case Variant::Type::Int64:
        // Going through Decimal keeps large integers exact, which a double would not above 2^53.
        return formatDecimal(Decimal(v.toInt64(), 0), displayFormat_);
    case Variant::Type::Decimal:
        return formatDecimal(v.toDecimal(), displayFormat_);
    case Variant::Type::Double:
        return formatDouble(v.toDouble(), displayFormat_);
    case Variant::Type::DateTime:
        return formatDateTime(v.toDateTime(), displayFormat_);
    // Text and other remaining types ignore the display format.
    default:
        return v.toString();
    }
}

} // namespace kx
