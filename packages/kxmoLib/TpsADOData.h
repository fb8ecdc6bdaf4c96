#pragma once

#include "platform/core/recordset/Recordset.h"
#include "platform/core/values/Variant.h"

#include <QString>
#include <QStringView>

#include "kxmoLib_export.h"

namespace kx {

// Field values of a recordset as Variants, exactly as stored: exact numbers keep their
// decimal scale, NULL gives Null.
class KXMOLIB_EXPORT TpsADOData {
public:
    // The value of field fieldIndex at the recordset's cursor. Raises kx::Exception at EOF/BOF
    // or for an index out of range.
    static Variant GetFieldValue(const Recordset& recordset, int fieldIndex);
    // By field name, without regard to case; raises kx::Exception naming an unknown field.
    static Variant GetFieldValue(const Recordset& recordset, QStringView fieldName);
    static Variant GetFieldValue(const Recordset& recordset, const QString& fieldName)
    {
        return GetFieldValue(recordset, QStringView(fieldName));
    }
};

} // namespace kx
