#pragma once

#include "kxExportToSun/export/TRepExportAction.h"

#include <QString>

#include "kxexportwindow_export.h"

class QWidget;

namespace kx {

// Exports the view to a spreadsheet file through the report library. Asks for the file name
// when SaveFileDlg is set or DefaultFile is empty; the library's failures are shown.
class KXEXPORTWINDOW_EXPORT TRepExportExcel : public TRepExportAction {
    Q_OBJECT
    Q_PROPERTY(QString DefaultFile READ defaultFile WRITE setDefaultFile)
    Q_PROPERTY(bool SaveFileDlg READ saveFileDlg WRITE setSaveFileDlg)
    Q_PROPERTY(QString ReportTitle READ reportTitle WRITE setReportTitle)
    Q_PROPERTY(bool ShowTitle READ showTitle WRITE setShowTitle)
public:
    // The save dialog's settings.
    static const QString kFilter; // "Excel 工作簿97-2003（*.xls）|*.xls|Excel 工作簿（*.xlsx）|*.xlsx"
    static const QString kDefaultExt; // "*.xls"

    explicit TRepExportExcel(QObject* owner = nullptr);

    const QString& defaultFile() const { return FDefaultFile; }
    void setDefaultFile(const QString& value) { FDefaultFile = value; }
    bool saveFileDlg() const { return FSaveFileDlg; }
    void setSaveFileDlg(bool value) { FSaveFileDlg = value; }
    const QString& reportTitle() const { return FReportTitle; }
    void setReportTitle(const QString& value) { FReportTitle = value; }
    bool showTitle() const { return FShowTitle; }
    void setShowTitle(bool value) { FShowTitle = value; }

    // Where the save dialog opens, and the entry of its filter chosen at first (1-based).
    // Without a folder it opens in the user's documents folder (the home folder when there is
    // none). An accepted name takes both over: its folder, and the entry it was saved as.
    const QString& initialDir() const { return FInitialDir; }
    void setInitialDir(const QString& dir) { FInitialDir = dir; }
    int filterIndex() const { return FFilterIndex; }
    void setFilterIndex(int index) { FFilterIndex = index; }

    // Of the last export that the library reported written: the file, and the lines and
    // worksheets it wrote (the dynamic properties "ExportedRows" and "ExportedSheets" the
    // library sets on the action; 0 when it set none).
    const QString& exportedFile() const { return FExportedFile; }
    qlonglong exportedRows() const;
    int exportedSheets() const;

    void DoExport() override;

    // Shows the save dialog; true when a name was accepted, which is then in FileName. An
    // accepted file that exists and is read-only is made writable. Invokable by name, for a
    // batch export that asks for its file as "导出" does.
    Q_INVOKABLE bool AskFileName(QString& FileName);

    // Raised with the action before the file name is asked for: a handler that clears proceed
    // gives the export up, nothing asked or written.
    Event<void(QObject* sender, bool& proceed)> OnQueryExport;
    // Raised with the action once the dialog accepted a name (before anything is written),
    // and once the library reported the file written.
    TNotifyEvent OnFileChosen;
    TNotifyEvent OnExported;

private:
    QString FInitialDir;
    int FFilterIndex = 1;
    QString FExportedFile;
    QString FDefaultFile;
    bool FSaveFileDlg = false;
    bool FShowTitle = false;
    QString FReportTitle;
};

} // namespace kx
