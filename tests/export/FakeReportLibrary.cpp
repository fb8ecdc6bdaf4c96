// A stand-in for the report library: records its arguments and answers as told.
#include "FakeReportLibrary.h"

#include <QFile>
#include <QFileInfo>

namespace {
// Holds the one record through which a test and the loaded library talk: the test gets its address
// from FakeReport_state and sets the answer, and ReportToExcel notes its arguments there.
FakeReportState g_state;
}

// C linkage keeps the name unmangled, so it can be looked up by its plain text.
extern "C" __attribute__((visibility("default"))) FakeReportState* FakeReport_state() { return &g_state; }

extern "C" __attribute__((visibility("default"))) bool
ReportToExcel(QObject* action, QWidget* view, const char* fileName, QString* errorText)
{
    ++g_state.calls;
    g_state.action = action;
    g_state.view = view;
    g_state.fileName = QString::fromUtf8(fileName);
    // Must be read before the answer overwrites it.
    g_state.errorOnEntry = *errorText;
    g_state.reportTitle = action->property("ReportTitle").toString();
    g_state.showTitle = action->property("ShowTitle").toBool();
    g_state.fileWritableOnEntry = QFileInfo::exists(g_state.fileName) && (QFile::permissions(g_state.fileName) & QFileDevice::WriteOwner);
    *errorText = g_state.errorText;
    return g_state.result;
}
