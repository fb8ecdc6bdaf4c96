/*
 * Relays a dataset's signals to the controls bound to this source, and reports a state change when
 * the dataset is replaced or destroyed.
 */
#include "platform/data/TDataSource.h"

#include "platform/data/TDataSet.h"

namespace kx {

TDataSource::TDataSource(QObject* owner) : QObject(owner) {}

void TDataSource::setDataSet(TDataSet* dataSet)
{
    if (dataSet == dataSet_)
        return;
    // Drops the destroyed handler too, so the old dataset's later end is not reported.
    if (dataSet_)
        disconnect(dataSet_, nullptr, this, nullptr);
    dataSet_ = dataSet;
    if (dataSet) {
        connect(dataSet, &TDataSet::dataChanged, this, &TDataSource::dataChanged);
        connect(dataSet, &TDataSet::stateChanged, this, &TDataSource::stateChanged);
        // A dataset freed while bound leaves the source without one.
        connect(dataSet, &QObject::destroyed, this, [this] { emit stateChanged(); });
    }
    emit stateChanged();
}

} // namespace kx
