/*
 * Runs a caller's row producer against a workbook report and turns whatever happened into one
 * result. The C entry checks the producer, hands over to exportRows and catches what it throws.
 * exportRows resolves the request, lets the producer fill the report as its sink, then tests the
 * report's state in a fixed order before it calls finish(). A return before finish() destroys the
 * report unfinished, which leaves the target as it was.
 */
#include "libraries/kxReport/ReportRowsToExcel.h"

#include "libraries/kxReport/ExportFailureText.h"
#include "libraries/kxReport/ExportFeedback.h"
#include "libraries/kxReport/ExportRequest.h"
#include "libraries/kxReport/RowsReport.h"
#include "platform/core/base/Exception.h"
#include "platform/widgets/Screen.h"

namespace {

using Outcome = ReportRowsResult::Outcome;

ReportRowsResult exportRows(QObject* action, QWidget* view, const char* fileName, const ReportRowsProducer& produce)
{
    QString refusal;
    const std::optional<kx::report::ExportRequest> request = kx::report::exportRequest(action, view, fileName, refusal);
    if (!request)
        return {Outcome::NotWritten, 0, refusal};

    const kx::ScopedWaitCursor wait;
    kx::report::ExportProgress progress;
    kx::report::RowsReport report(*request->grid, request->path, request->sheetName, request->title,
                                  [&progress](qint64 written, qint64 total) { progress(written, total); });
    QString error;
    const int status = produce(report, error);
    // The report's own failure also came back from the producer, as its failure.
    if (!report.failure().isEmpty())
        return {Outcome::NotWritten, report.rows(), report.failure()};
    // Tested before the status, because a refused value is raised into the producer and may come
    // back as the producer's own failure.
    if (report.unreadable())
        return {Outcome::ProducerFailed, report.rows(), QString::fromUtf8("后台返回的数据无法读取")};
    if (status < 0)
        return {Outcome::ProducerFailed, report.rows(), error};
    // A status of 0 or more is not enough: without end() or addXml() the last partial batch may
    // still be waiting in the report.
    if (!report.ended())
        return {Outcome::ProducerFailed, report.rows(), QString::fromUtf8("后台返回的数据不完整")};
    if (report.rows() == 0)
        return {Outcome::NoRows, 0, QString()};
    try {
        report.finish();
    } catch (const kx::Exception& e) {
        // The rows the writer's threads read last may be what failed.
        if (report.unreadable())
            return {Outcome::ProducerFailed, report.rows(), e.message()};
        return {Outcome::NotWritten, report.rows(), e.message()};
    }
    kx::report::setExported(action, report.rows(), report.sheets());
    return {Outcome::Written, report.rows(), QString(), report.sheets()};
}

} // namespace

extern "C" bool ReportRowsToExcel(QObject* action, QWidget* view, const char* fileName,
                                  const ReportRowsProducer* produce, ReportRowsResult* result)
{
    ReportRowsResult outcome;
    // Nothing may leave this C entry as an exception.
    try {
        // Tests the pointer and the function behind it, as calling an empty std::function throws.
        if (!produce || !*produce)
            outcome = {Outcome::ProducerFailed, 0, QString::fromUtf8("没有数据来源")};
        else
            outcome = exportRows(action, view, fileName, *produce);
    } catch (...) {
        outcome = {Outcome::NotWritten, 0, kx::report::exportFailureText(std::current_exception())};
    }
    // Taken before outcome is moved into result.
    const bool written = outcome.outcome == Outcome::Written;
    if (result)
        *result = std::move(outcome);
    return written;
}
