#pragma once

#include "platform/components/TAction.h"

#include <QPointer>
#include <QWidget>

#include "kxexportwindow_export.h"

namespace kx {

// An action that exports a view (a control, usually a panel holding a grid) to a file. The
// constructor installs ExportExecute as the execute handler; it checks that a view is set and
// runs DoExport. The view is not owned.
class KXEXPORTWINDOW_EXPORT TRepExportAction : public TAction {
    Q_OBJECT
    Q_PROPERTY(QWidget* ReportView READ reportView WRITE setReportView)
public:
    explicit TRepExportAction(QObject* owner = nullptr);

    QWidget* reportView() const { return FReportView; }
    void setReportView(QWidget* view) { FReportView = view; }

    bool cancelled() const { return FCancelled; }

    // The execute handler: without a view, the class-name message; else DoExport.
    void ExportExecute(QObject* Sender);

    // The export step; this class's version only clears the cancelled flag.
    virtual void DoExport();
    virtual void Cancel();

    // The class name as the messages show it, without namespace ("TRepExportExcel").
    QString className() const;

private:
    QPointer<QWidget> FReportView;

protected:
    bool FCancelled = false;
};

} // namespace kx
