#pragma once

#include "kxExportToSun/export/TRepExportAction.h"

#include <QString>

#include "kxExportToSun_export.h"

class QWidget;

namespace kx {

// Exports the view to a spreadsheet file through the report library. Asks for the file name
// when SaveFileDlg is set or DefaultFile is empty; the library's failures are shown.
class KXEXPORTTOSUN_EXPORT TRepExportExcel : public TRepExportAction {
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

    void DoExport() override;

    // Shows the save dialog; true when a name was accepted, which is then in FileName. An
    // accepted file that exists and is read-only is made writable. Invokable by name, for a
    // batch export that asks for its file as "导出" does.
    Q_INVOKABLE bool AskFileName(QString& FileName);

private:
    QString FDefaultFile;
    bool FSaveFileDlg = false;
    bool FShowTitle = false;
    QString FReportTitle;
};

} // namespace kx
