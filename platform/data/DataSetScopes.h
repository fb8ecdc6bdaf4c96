#pragma once

#include "platform/data/TDataSet.h"

#include <QPointer>

#include "kxplatform_export.h"

namespace kx {

// Holds a dataset's controls back while the scope lives (see TDataSet::disableControls) and
// lets them go however the scope ends.
class KXPLATFORM_EXPORT ControlsDisabledScope {
public:
    explicit ControlsDisabledScope(TDataSet* dataSet) : dataSet_(dataSet) { dataSet_->disableControls(); }
    ~ControlsDisabledScope()
    {
        if (dataSet_)
            dataSet_->enableControls();
    }
    ControlsDisabledScope(const ControlsDisabledScope&) = delete;
    ControlsDisabledScope& operator=(const ControlsDisabledScope&) = delete;

    TDataSet* dataSet() const { return dataSet_; }

private:
    QPointer<TDataSet> dataSet_;
};

// A walk over a dataset's records on its own cursor: the controls hold still and the dataset
// goes back to the record it stood on, however the walk ends.
class KXPLATFORM_EXPORT DataSetWalkScope {
public:
    explicit DataSetWalkScope(TDataSet* dataSet) : bookmark_(dataSet->bookmark()), controls_(dataSet) {}
    ~DataSetWalkScope()
    {
        TDataSet* ds = controls_.dataSet();
        if (ds && ds->active() && ds->bookmarkValid(bookmark_))
            ds->gotoBookmark(bookmark_);
    }
    DataSetWalkScope(const DataSetWalkScope&) = delete;
    DataSetWalkScope& operator=(const DataSetWalkScope&) = delete;

private:
    TDataSet::TBookmark bookmark_;
    ControlsDisabledScope controls_; // let go after the bookmark is back
};

} // namespace kx
