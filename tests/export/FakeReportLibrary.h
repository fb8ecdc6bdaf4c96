#pragma once

// The stand-in report library's record of its last call and the answer it gives.
#include <QObject>
#include <QString>
#include <QWidget>

struct FakeReportState {
    int calls = 0;
    QObject* action = nullptr;
    QWidget* view = nullptr;
    QString fileName;
    QString errorOnEntry; // the error text as the caller handed it in
    QString reportTitle; // the action's properties as the library reads them
    bool showTitle = false;
    bool fileWritableOnEntry = false;
    // The answer.
    bool result = true;
    QString errorText;
};

using FakeReportStateProc = FakeReportState* (*)();
