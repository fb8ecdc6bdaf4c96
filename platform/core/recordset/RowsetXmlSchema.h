#pragma once

#include "platform/core/recordset/Recordset.h"

#include <optional>
#include <string_view>

namespace kx::rowsetxml {

// Namespaces of the rowset persistence format, with the prefixes it is always written with.
inline constexpr const char* SchemaNamespace = "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882";
inline constexpr const char* DataTypeNamespace = "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882";
inline constexpr const char* RowsetNamespace = "urn:schemas-microsoft-com:rowset";
inline constexpr const char* RowNamespace = "#RowsetSchema";

// dt:type and rs:dbtype of a field type (dbtype null when the format writes none).
const char* dataTypeName(FieldType type);
const char* dbTypeName(FieldType type);
// The field type of a dt:type (and rs:dbtype for "number"); nullopt when unknown.
std::optional<FieldType> fieldTypeOf(std::string_view dataType, std::string_view dbType);
// Types whose values have one size (rs:fixedlength).
bool isFixedLength(FieldType type);

// True when the name can stand as an XML attribute name as it is; other names are written
// under a generated name with the real one in rs:name.
bool isXmlName(const QString& name);

} // namespace kx::rowsetxml
