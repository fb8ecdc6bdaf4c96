/*
 * Serves made-up records to grid tests without storing any: a value is worked out from the record
 * number and field index when it is asked for. Working it out also notes the record number and
 * bumps a counter, so a test clears the counts, paints, and then looks at what was read. Moving
 * the cursor or changing the record count notifies the controls, which is how a bound grid
 * follows.
 */
#pragma once

#include "platform/data/TDataSet.h"

#include <QString>
#include <set>

// A dataset of n generated records (ID = record number, NAME = "row <n>", FLAG = odd records
// true) that remembers which records were read, so tests can see what painting touched.
class CountingDataSet : public kx::TDataSet {
    Q_OBJECT
public:
    explicit CountingDataSet(int records, QObject* owner = nullptr)
        : kx::TDataSet(owner), records_(records) {}

    int recordCount() const override { return active() ? records_ : 0; }
    int recNo() const override { return active() && records_ > 0 ? recNo_ : -1; }
    void setRecNo(int value) override
    {
        if (!active() || records_ == 0)
            return;
        // With 5 records, 9 becomes 5 and 0 becomes 1. Landing on the current record returns
        // without a notification.
        value = std::clamp(value, 1, records_);
        if (value == recNo_)
            return;
        recNo_ = value;
        notifyDataChanged();
    }

    // Changes the number of records (as a reload would) and tells the controls.
    void resize(int records)
    {
        records_ = records;
        // The cursor stays in range: at record 50, a resize to 3 leaves it on 3, and growing from
        // empty lifts 0 to 1.
        recNo_ = records > 0 ? std::min(std::max(recNo_, 1), records) : 0;
        notifyDataChanged();
    }

    const std::set<int>& touched() const { return touched_; }
    long reads() const { return reads_; }
    void resetCounts()
    {
        touched_.clear();
        reads_ = 0;
    }

protected:
    void doOpen() override
    {
        std::vector<kx::TFieldDef> defs(3);
        defs[0].name = QStringLiteral("ID");
        defs[0].dataType = kx::TFieldType::ftInteger;
        defs[1].name = QStringLiteral("NAME");
        defs[1].dataType = kx::TFieldType::ftWideString;
        defs[2].name = QStringLiteral("FLAG");
        defs[2].dataType = kx::TFieldType::ftBoolean;
        setFieldDefs(std::move(defs));
        recNo_ = records_ > 0 ? 1 : 0;
    }
    void doClose() override { recNo_ = 0; }
    kx::Variant valueAt(int recNo, int fieldIndex) const override
    {
        touched_.insert(recNo);
        ++reads_;
        switch (fieldIndex) {
        case 0: return kx::Variant(static_cast<std::int32_t>(recNo));
        case 1: return kx::Variant(QStringLiteral("row %1").arg(recNo));
        default: return kx::Variant(recNo % 2 == 1);
        }
    }
    TBookmark bookmarkOf(int recNo) const override { return recNo; }
    int recNoOf(TBookmark bookmark) const override
    {
        return bookmark >= 1 && bookmark <= records_ ? static_cast<int>(bookmark) : -1;
    }

private:
    int records_;
    int recNo_ = 0;
    // Mutable because valueAt is const. The set is ordered, so its ends are the lowest and highest
    // record read.
    mutable std::set<int> touched_;
    mutable long reads_ = 0;
};
