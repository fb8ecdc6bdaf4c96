#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

namespace kx::report {

// Rows written (of rows, when the total is known), in the wait window; closed however the
// export ends. A batch run prints it only to a terminal.
class ExportProgress {
public:
    ExportProgress();
    ~ExportProgress();
    ExportProgress(const ExportProgress&) = delete;
    ExportProgress& operator=(const ExportProgress&) = delete;

    // total below 0: not known.
    void operator()(qint64 written, qint64 total);

private:
    bool enabled_;
    bool shown_ = false;
    QElapsedTimer clock_;
};

} // namespace kx::report
