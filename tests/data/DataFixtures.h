/*
 * Supplies the data set tests with a small recordset of known rows and with a minimal TDataSet
 * subclass that keeps its rows in memory. The recordset is chosen so that look-ups, sorting and
 * filtering have distinct, predictable answers. The subclass implements the storage side, such as
 * values, record numbers and bookmarks, and leaves walking and locating to the base class.
 */
#pragma once

#include "platform/core/recordset/Recordset.h"
#include "platform/data/TDataSet.h"

#include <vector>

namespace kx::test {

// Five voucher-like rows: id, code, name, amount (2 decimals), rate (6 decimals), a hidden
// key column and a date.
inline RecordsetPtr makeVouchers()
{
    // The order of the fields is the order of the values in each addRow call below, so a new field
    // needs a value in every row.
    std::vector<FieldInfo> fields(7);
    fields[0].name = "id";
    fields[0].type = FieldType::Int32;
    fields[1].name = "code";
    fields[1].type = FieldType::String;
    fields[1].definedSize = 20;
    fields[2].name = "name";
    fields[2].type = FieldType::String;
    fields[3].name = "amount";
    fields[3].type = FieldType::Decimal;
    fields[3].precision = 18;
    fields[3].numericScale = 2;
    fields[4].name = "rate";
    fields[4].type = FieldType::Numeric;
    fields[4].precision = 19;
    fields[4].numericScale = 6;
    fields[5].name = "rowkey";
    fields[5].type = FieldType::Int64;
    fields[5].hidden = true;
    fields[6].name = "d_make";
    fields[6].type = FieldType::Date;
    auto rs = std::make_shared<Recordset>(fields);
    const QDate day(2024, 3, 1);
    // The rows overlap on purpose: A01 occurs twice, B0 is a prefix of b02, Bank and bank differ
    // in case, and row 4 has a Null rate. Decimals are given unscaled, so Decimal(15000, 2) is
    // 150.00. Tests rely on these values and on ids matching row positions.
    rs->addRow({1, "A01", "Cash", Decimal(15000, 2), Decimal(1000000, 6), std::int64_t(101), DateTime(day)});
    rs->addRow({2, "b02", "Bank", Decimal(-250, 2), Decimal(7123456, 6), std::int64_t(102), DateTime(day.addDays(1))});
    rs->addRow({3, "B0", "bank", Decimal(99999, 2), Decimal(1000000, 6), std::int64_t(103), DateTime(day.addDays(2))});
    rs->addRow({4, "C10", "Fees", Decimal(200, 2), Variant(), std::int64_t(104), DateTime(day.addDays(3))});
    rs->addRow({5, "A01", "Cash2", Decimal(100, 2), Decimal(1000000, 6), std::int64_t(105), DateTime(day.addDays(4))});
    return rs;
}

// A dataset that is not an ADO dataset: rows in a vector, its own cursor. Uses the default
// cursor movement of TDataSet.
class VectorDataSet : public TDataSet {
public:
    VectorDataSet(std::vector<QString> names, std::vector<VariantArray> rows)
        : names_(std::move(names)), rows_(std::move(rows)) {}

    int recordCount() const override { return active() ? static_cast<int>(rows_.size()) : 0; }
    int recNo() const override { return active() && !rows_.empty() ? current_ : -1; }
    void setRecNo(int value) override
    {
        // Record numbers start at 1. A number out of range or equal to the current one is ignored
        // without a notification, so listeners hear about real moves only.
        if (value >= 1 && value <= static_cast<int>(rows_.size()) && value != current_) {
            current_ = value;
            notifyDataChanged();
        }
    }

protected:
    void doOpen() override
    {
        std::vector<TFieldDef> defs;
        for (const QString& n : names_) {
            TFieldDef d;
            d.name = n;
            d.dataType = TFieldType::ftWideString;
            defs.push_back(d);
        }
        setFieldDefs(std::move(defs));
        current_ = 1;
    }
    void doClose() override {}
    Variant valueAt(int recNo, int fieldIndex) const override
    {
        // Turns the 1-based record number into a vector index. at() throws std::out_of_range for a
        // bad row or field.
        return rows_.at(static_cast<std::size_t>(recNo - 1)).at(static_cast<std::size_t>(fieldIndex));
    }
    // Bookmarks are ten times the record number, so a test that confuses the two fails: record 3
    // has bookmark 30.
    TBookmark bookmarkOf(int recNo) const override { return recNo * 10; }
    int recNoOf(TBookmark bookmark) const override
    {
        // Reverses bookmarkOf: 30 gives 3, while 7 is no multiple of ten and gives -1, as does a
        // row past the end.
        const int n = static_cast<int>(bookmark / 10);
        return bookmark % 10 == 0 && n >= 1 && n <= static_cast<int>(rows_.size()) ? n : -1;
    }

private:
    std::vector<QString> names_;
    std::vector<VariantArray> rows_;
    int current_ = 1;
};

} // namespace kx::test
