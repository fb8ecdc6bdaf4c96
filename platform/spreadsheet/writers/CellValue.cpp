/*
 * Maps a report value to the kind and content of a spreadsheet cell. A switch on the value's type
 * fills only the fields that belong to the chosen kind; the others keep their defaults, so a null
 * value comes out as the default blank cell.
 */
#include "platform/spreadsheet/writers/CellValue.h"

#include "platform/spreadsheet/DateSerial.h"

namespace kx::spreadsheet {

CellValue CellValue::of(const Variant& value)
{
    CellValue cell;
    switch (value.type()) {
    case Variant::Type::Null:
        break;
    case Variant::Type::Bool:
        cell.kind = Kind::Boolean;
        cell.boolean = value.toBool();
        break;
    case Variant::Type::Int32:
    case Variant::Type::Int64:
    case Variant::Type::Double:
    case Variant::Type::Decimal:
        // All numeric types end up as a double, so integers beyond 2^53 may be rounded.
        cell.kind = Kind::Number;
        cell.number = value.toDouble();
        break;
    case Variant::Type::DateTime: {
        const DateTime dt = value.toDateTime();
        // An empty result means the date has no serial, and the cell falls back to text.
        if (const auto serial = toExcelSerial(dt)) {
            cell.kind = Kind::Date;
            cell.number = *serial;
            cell.hasTime = dt.hasTime();
        } else {
            cell.kind = Kind::Text;
            cell.text = value.toString();
        }
        break;
    }
    case Variant::Type::String:
        cell.kind = Kind::Text;
        cell.text = value.stringRef();
        break;
    case Variant::Type::Array:
        cell.kind = Kind::Text;
        cell.text = value.toString();
        break;
    }
    return cell;
}

} // namespace kx::spreadsheet
