/*
 * Reads one field at the recordset's cursor; the name overload turns the name into an index first.
 */
#include "packages/kxmoLib/TpsADOData.h"

#include "platform/core/base/Exception.h"

namespace kx {

Variant TpsADOData::GetFieldValue(const Recordset& recordset, int fieldIndex)
{
    // With 3 fields the valid indexes are 0 to 2.
    if (fieldIndex < 0 || fieldIndex >= recordset.fieldCount())
        throw Exception(QStringLiteral("字段序号越界：%1").arg(fieldIndex));
    return recordset.value(fieldIndex);
}

Variant TpsADOData::GetFieldValue(const Recordset& recordset, QStringView fieldName)
{
    return recordset.value(recordset.requireField(fieldName));
}

} // namespace kx
