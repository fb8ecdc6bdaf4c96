#pragma once

#include "platform/core/recordset/Recordset.h"

#include <QStringList>

namespace kx::test {

inline FieldInfo fieldOf(const char* name, FieldType type, int scale = 0)
{
    FieldInfo f;
    f.name = QString::fromUtf8(name);
    f.type = type;
    f.numericScale = scale;
    return f;
}

// Voucher-like lines: id, code (text), amount (decimal, 2 places), rate (double), day (date).
inline std::shared_ptr<Recordset> vouchers(const std::vector<VariantArray>& rows)
{
    auto rs = std::make_shared<Recordset>(std::vector<FieldInfo> {
        fieldOf("id", FieldType::Int32), fieldOf("code", FieldType::String), fieldOf("amount", FieldType::Numeric, 2),
        fieldOf("rate", FieldType::Double), fieldOf("day", FieldType::Date)});
    for (const VariantArray& r : rows)
        rs->addRow(r);
    return rs;
}

// The values of one field in the recordset's current order, as text ("<null>" for Null).
inline QStringList column(const Recordset& rs, const char* field)
{
    QStringList out;
    const int f = rs.requireField(QString::fromUtf8(field));
    for (int p = 0; p < rs.recordCount(); ++p)
        out << (rs.isNullAt(p, f) ? QStringLiteral("<null>") : rs.valueAt(p, f).toString());
    return out;
}

inline QStringList ids(const Recordset& rs) { return column(rs, "id"); }

inline QStringList list(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* i : items)
        out << QString::fromUtf8(i);
    return out;
}

} // namespace kx::test
