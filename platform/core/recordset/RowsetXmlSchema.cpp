/*
 * Translates between field types and the type names of the rowset XML, and decides which field
 * names may serve as XML attribute names. Two functions give the names to write for a type, and a
 * third turns such a pair back into the type. Every function here is a pure lookup or test with no
 * shared state.
 */
#include "platform/core/recordset/RowsetXmlSchema.h"

namespace kx::rowsetxml {

const char* dataTypeName(FieldType type)
{
    switch (type) {
    case FieldType::String: return "string";
    case FieldType::Boolean: return "boolean";
    case FieldType::Int8: return "i1";
    case FieldType::Int16: return "i2";
    case FieldType::Int32: return "int";
    case FieldType::Int64: return "i8";
    case FieldType::UInt8: return "ui1";
    case FieldType::UInt16: return "ui2";
    case FieldType::UInt32: return "ui4";
    case FieldType::UInt64: return "ui8";
    case FieldType::Single: return "r4";
    case FieldType::Double: return "float";
    // Three types share this name, so it does not identify the type alone; dbTypeName gives the
    // second name that tells them apart.
    case FieldType::Numeric:
    case FieldType::Decimal:
    case FieldType::Currency: return "number";
    case FieldType::Date: return "date";
    case FieldType::DateTime: return "dateTime";
    case FieldType::DateTimeTz: return "dateTime.tz";
    }
    return "string";
}

const char* dbTypeName(FieldType type)
{
    switch (type) {
    case FieldType::Numeric: return "numeric";
    case FieldType::Decimal: return "decimal";
    case FieldType::Currency: return "currency";
    // Null tells the schema writer to leave rs:dbtype out.
    default: return nullptr;
    }
}

std::optional<FieldType> fieldTypeOf(std::string_view dt, std::string_view db)
{
    // Several names may lead to one type: "int" and "i4" both give Int32, "float" and "r8" both
    // give Double. The comparison is case-sensitive.
    static constexpr struct {
        std::string_view name;
        FieldType type;
    } types[] = {
        {"string", FieldType::String},
        {"boolean", FieldType::Boolean},
        {"int", FieldType::Int32},
        {"i1", FieldType::Int8},
        {"i2", FieldType::Int16},
        {"i4", FieldType::Int32},
        {"i8", FieldType::Int64},
        {"ui1", FieldType::UInt8},
        {"ui2", FieldType::UInt16},
        {"ui4", FieldType::UInt32},
        {"ui8", FieldType::UInt64},
        {"float", FieldType::Double},
        {"r8", FieldType::Double},
        {"r4", FieldType::Single},
        {"date", FieldType::Date},
        {"dateTime", FieldType::DateTime},
        {"dateTime.tz", FieldType::DateTimeTz},
    };
    // Handled before the table because the answer depends on db as well. An empty or unknown db
    // falls back to Numeric.
    if (dt == "number") {
        if (db == "decimal") return FieldType::Decimal;
        if (db == "currency") return FieldType::Currency;
        return FieldType::Numeric;
    }
    for (const auto& t : types)
        if (t.name == dt) return t.type;
    return std::nullopt;
}

bool isFixedLength(FieldType type)
{
    return type != FieldType::String;
}

namespace {

// Letters outside ASCII that every XML 1.0 parser accepts in names (the oldest edition's
// classes, which Expat follows): Latin-1 letters, kana, CJK ideographs and Hangul. Other
// names are written through rs:name, which always reads back.
bool isSafeNameLetter(char16_t u)
{
    // The gaps at 0xD7 and 0xF7 are the multiplication and division signs, which are not letters.
    return (u >= 0xC0 && u <= 0xD6) || (u >= 0xD8 && u <= 0xF6) || (u >= 0xF8 && u <= 0xFF)
           || (u >= 0x3041 && u <= 0x3094) || (u >= 0x30A1 && u <= 0x30FA) || (u >= 0x4E00 && u <= 0x9FA5)
           || (u >= 0xAC00 && u <= 0xD7A3);
}

} // namespace

bool isXmlName(const QString& name)
{
    if (name.isEmpty()) return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // This is a UTF-16 unit, not a whole character. Surrogates lie outside every accepted
        // range, so a name with a character beyond 0xFFFF is refused.
        const char16_t u = name[i].unicode();
        if (u < 0x80) {
            const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
            const bool other = (u >= '0' && u <= '9') || u == '-' || u == '.';
            // Digits, hyphen and dot may not come first: "a-1" passes, "1a" does not. A space or
            // colon fails anywhere.
            if (!letter && !(i > 0 && other)) return false;
        } else if (!isSafeNameLetter(u)) {
            return false;
        }
    }
    // Names beginning with "xml" are reserved.
    return !name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive);
}

} // namespace kx::rowsetxml
