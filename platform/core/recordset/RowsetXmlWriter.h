#pragma once

#include "platform/core/recordset/Recordset.h"

#include <QIODevice>
#include <memory>
#include <string_view>
#include <vector>

#include "kxcore_export.h"

namespace kx {

// Streams a result in the ADO rowset XML persistence format: the schema first (each field's
// type, size, precision, scale, nullable and hidden attributes), then one z:row per addRow,
// a Null value leaving its attribute out. Attribute text is escaped as XML requires. Nothing
// is kept in memory but the schema.
class KXCORE_EXPORT RowsetXmlWriter {
public:
    RowsetXmlWriter(QIODevice& out, std::vector<FieldInfo> fields);
    ~RowsetXmlWriter(); // finishes when finish() was not called

    // One value per field, in field order.
    void addRow(const VariantArray& values);
    // Texts already in the field's written form (decimals with their scale, dates as
    // yyyy-mm-dd or yyyy-mm-ddThh:mm:ss); a null pointer is Null. The fast path for producers
    // that hold text, such as a database cursor.
    void addRowTexts(const std::vector<const QString*>& values);
    // The lowest level: a row built value by value from UTF-8 texts in written form; fields
    // not given are Null.
    void beginRow();
    void addValueUtf8(int fieldIndex, std::string_view writtenForm);
    void endRow();
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kx
