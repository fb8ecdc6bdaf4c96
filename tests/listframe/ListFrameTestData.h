/*
 * Supplies the rows and recordsets that the list frame tests display. A test takes rows from
 * numberedRows() or writes its own, and makeRecordset() turns them into a new recordset, leaving
 * the rows as they were.
 */
#pragma once

#include "platform/core/values/Decimal.h"
#include "platform/core/recordset/Recordset.h"
#include "platform/data/TADODataSet.h"

#include <QString>
#include <memory>
#include <vector>

// Rows of the test lists: an integer key, a code, a text and an exact amount.
struct TestRow {
    int id;
    QString code;
    QString name;
    kx::Decimal amount;
};

// Row i gets the ID i * 10 and the amount i * 1.000001, so row 3 is 30, "C3", "name 3", 3.000003.
// With n below 1 the result is empty.
inline std::vector<TestRow> numberedRows(int n)
{
    std::vector<TestRow> rows;
    for (int i = 1; i <= n; ++i)
        rows.push_back({i * 10, QStringLiteral("C%1").arg(i), QStringLiteral("name %1").arg(i),
                        kx::Decimal(i * 1000001LL, 6)});
    return rows;
}

// A recordset ID, CODE, NAME, AMT; AMT has the given numeric scale; ID may be hidden.
inline kx::RecordsetPtr makeRecordset(const std::vector<TestRow>& rows, int amountScale = 6,
                                      bool hideId = false, bool amountFirst = false)
{
    std::vector<kx::FieldInfo> fields(4);
    fields[0].name = QStringLiteral("ID");
    fields[0].type = kx::FieldType::Int32;
    fields[0].hidden = hideId;
    fields[1].name = QStringLiteral("CODE");
    fields[1].type = kx::FieldType::String;
    fields[1].definedSize = 10;
    fields[2].name = QStringLiteral("NAME");
    fields[2].type = kx::FieldType::String;
    fields[2].definedSize = 50;
    fields[3].name = QStringLiteral("AMT");
    fields[3].type = kx::FieldType::Numeric;
    fields[3].precision = 19;
    fields[3].numericScale = amountScale;
    // Rotating through reverse iterators moves the last element to the front: ID, CODE, NAME, AMT
    // becomes AMT, ID, CODE, NAME.
    if (amountFirst)
        std::rotate(fields.rbegin(), fields.rbegin() + 1, fields.rend());
    auto rs = std::make_shared<kx::Recordset>(fields);
    for (const TestRow& r : rows) {
        kx::VariantArray values {kx::Variant(static_cast<std::int32_t>(r.id)), kx::Variant(r.code),
                                 kx::Variant(r.name), kx::Variant(r.amount.rescaled(amountScale))};
        // Values belong to fields by position, so they need the same rotation as the fields above.
        if (amountFirst)
            std::rotate(values.rbegin(), values.rbegin() + 1, values.rend());
        rs->addRow(values);
    }
    return rs;
}
