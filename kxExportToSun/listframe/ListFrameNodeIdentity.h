#pragma once

#include "kxExportToSun/listframe/ListFrameTypes.h"
#include "platform/core/values/Variant.h"

#include <QString>

namespace kx {

class Recordset;
class TBaseListFrame;
class TDataSet;
class TStringList;

// The frame's dataset, none while its data source has none.
TDataSet* listDataSet(const TBaseListFrame& frame);

// Which record a row is and the reload every node action ends with: the key fields named by
// LookField, the NodeID read from the dataset or a recordset clone, and the refresh through
// OnRefresh that keeps the sort and finds the node again.
class ListFrameNodeIdentity {
public:
    explicit ListFrameNodeIdentity(TBaseListFrame& frame);
    ~ListFrameNodeIdentity();
    ListFrameNodeIdentity(const ListFrameNodeIdentity&) = delete;
    ListFrameNodeIdentity& operator=(const ListFrameNodeIdentity&) = delete;

    const QString& lookField() const { return lookField_; }
    void setLookField(const QString& text);
    const TStringList& keyFields() const { return *keyFields_; }
    bool keysFromRecordset() const { return keysFromRecordset_; }
    const TRefreshEvent& onRefresh() const { return onRefresh_; }
    void setOnRefresh(TRefreshEvent e) { onRefresh_ = std::move(e); }

    Variant nodeID();
    Variant recordNodeID(TDataSet* dataSet, Recordset* recordset);
    Variant readKeyValue(TDataSet* dataSet, Recordset* recordset, const QString& name);
    bool keysNeedRecordset(TDataSet* dataSet);
    // Makes the record with nodeID current; false when there is none.
    bool locate(TDataSet* dataSet, const Variant& nodeID);
    void refreshData(Variant nodeID);

private:
    TBaseListFrame& frame_;
    QString lookField_;
    TStringList* keyFields_;
    bool keysFromRecordset_ = false;
    TRefreshEvent onRefresh_;
};

} // namespace kx
