#pragma once

#include "platform/core/Recordset.h"
#include "platform/data/TDataSet.h"

#include "kxplatform_export.h"

namespace kx {

// The data type a dataset gives a recordset's field: exact numerics with scale > 4 are ftBCD,
// others ftFMTBcd/ftCurrency.
KXPLATFORM_EXPORT TFieldType adoFieldType(const FieldInfo& info);

// A dataset over an ADO-like Recordset: the dataset's cursor is the recordset's, its sort and
// filter are the recordset's. Field definitions map exact numerics with scale > 4 to ftBCD,
// others to ftFMTBcd/ftCurrency, and carry the recordset's hidden attribute.
class KXPLATFORM_EXPORT TCustomADODataSet : public TDataSet {
    Q_OBJECT
public:
    explicit TCustomADODataSet(QObject* owner = nullptr);

    // Takes over the recordset and opens on it (a null pointer closes the dataset).
    void setRecordset(RecordsetPtr recordset);
    const RecordsetPtr& recordset() const { return recordset_; }

    QString sort() const;
    void setSort(const QString& sortText); // raises for an unknown field
    QString filter() const;
    void setFilter(const QString& criteria);

    int recordCount() const override; // 0 while closed
    int recNo() const override; // the recordset's absolute position
    void setRecNo(int value) override; // a number outside 1..recordCount() is ignored

protected:
    void doOpen() override;
    void doClose() override;
    void doFirst() override;
    void doLast() override;
    void doNext() override;
    void doPrior() override;
    bool doEof() const override;
    bool doBof() const override;
    Variant valueAt(int recNo, int fieldIndex) const override;
    TBookmark bookmarkOf(int recNo) const override;
    int recNoOf(TBookmark bookmark) const override;

private:
    RecordsetPtr recordset_;
};

class KXPLATFORM_EXPORT TADODataSet : public TCustomADODataSet {
    Q_OBJECT
public:
    using TCustomADODataSet::TCustomADODataSet;
};

} // namespace kx
