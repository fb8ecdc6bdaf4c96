#pragma once

#include <QObject>
#include <QPointer>

#include "kxplatform_export.h"

namespace kx {

class TDataSet;

// Links controls to a dataset: forwards the dataset's data-change and state-change
// notifications, and tells when the dataset itself is exchanged.
class KXPLATFORM_EXPORT TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* owner = nullptr);
    TDataSet* dataSet() const { return dataSet_; }
    void setDataSet(TDataSet* dataSet);

signals:
    void dataChanged();
    void stateChanged(); // also sent when another dataset is bound

private:
    QPointer<TDataSet> dataSet_;
};

} // namespace kx
