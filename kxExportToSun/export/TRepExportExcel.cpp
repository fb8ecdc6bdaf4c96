#include "kxExportToSun/export/TRepExportExcel.h"

#include "kxExportToSun/services/kxLibServices.h"
#include "kxExportToSun/services/kxmoLibServices.h"
#include "libraries/kxReport/ReportToExcel.h"
#include "platform/widgets/BusyPainting.h"
#include "platform/widgets/FileDialogFilter.h"
#include "platform/widgets/TSaveDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVariant>
#include <memory>

namespace kx {

const QString TRepExportExcel::kFilter =
    QStringLiteral("Excel 工作簿97-2003（*.xls）|*.xls|Excel 工作簿（*.xlsx）|*.xlsx");
const QString TRepExportExcel::kDefaultExt = QStringLiteral("*.xls");

namespace {
const QString kCaption = QStringLiteral("导出Excel");

// A file whose owner may not write it is what the read-only attribute is elsewhere.
void clearReadOnly(const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        return;
    const QFileDevice::Permissions permissions = QFile::permissions(fileName);
    if (permissions & QFileDevice::WriteOwner)
        return;
    QFile::setPermissions(fileName, permissions | QFileDevice::WriteOwner | QFileDevice::WriteUser);
}
// A folder that is the same in every run, unlike the working folder.
QString steadyFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}
// The type the file is written as (its extension decides), so that the next dialog offers that
// one; the dialog's choice when the name is of none of the types.
int writtenType(const QString& fileName, int chosen)
{
    const FileDialogFilter filter(TRepExportExcel::kFilter);
    for (int i = 0; i < static_cast<int>(filter.entries().size()); ++i)
        if (filter.matches(i, fileName))
            return i + 1;
    return chosen;
}
} // namespace

qlonglong TRepExportExcel::exportedRows() const { return property(ReportExportedRowsProperty).toLongLong(); }

int TRepExportExcel::exportedSheets() const { return property(ReportExportedSheetsProperty).toInt(); }

TRepExportExcel::TRepExportExcel(QObject* owner) : TRepExportAction(owner)
{
    setCaption(kCaption);
}

bool TRepExportExcel::AskFileName(QString& FileName)
{
    FileName.clear();
    // Owned by the action while it lives, freed right after the question.
    std::unique_ptr<TSaveDialog> dialog(new TSaveDialog(this));
    dialog->setFilter(kFilter);
    dialog->setDefaultExt(kDefaultExt);
    dialog->setTitle(caption());
    dialog->setOptions(ofHideReadOnly | ofOverwritePrompt);
    dialog->setFileName(FDefaultFile);
    dialog->setFilterIndex(FFilterIndex);
    dialog->setInitialDir(FInitialDir.isEmpty() ? steadyFolder() : FInitialDir);
    QWidget* parent = reportView() ? reportView()->window() : nullptr;
    const bool accepted = dialog->execute(parent);
    if (accepted) {
        FileName = dialog->fileName();
        clearReadOnly(FileName);
        FInitialDir = QFileInfo(FileName).absolutePath();
        FFilterIndex = writtenType(FileName, dialog->filterIndex());
        if (OnFileChosen)
            OnFileChosen(this);
    }
    return accepted;
}

void TRepExportExcel::DoExport()
{
    TRepExportAction::DoExport();
    bool proceed = true;
    if (OnQueryExport)
        OnQueryExport(this, proceed);
    if (!proceed) {
        FCancelled = true;
        return;
    }
    QString fileName = FDefaultFile;
    if (FSaveFileDlg || fileName.isEmpty()) {
        fileName.clear();
        if (!AskFileName(fileName))
            return;
    }
    const auto reportToExcel = reinterpret_cast<ReportToExcelFunc>(
        GetLibProcAddress(QStringLiteral("kxReport.dll"), QStringLiteral("ReportToExcel")));
    if (!reportToExcel) {
        kxMsgBox(QStringLiteral("无法载入动态库kxReport.dll中的ReportToExcel函数"), kCaption, 16);
        return;
    }
    QString error;
    const QByteArray name = fileName.toUtf8();
    FExportedFile.clear();
    setProperty(ReportExportedRowsProperty, QVariant());
    setProperty(ReportExportedSheetsProperty, QVariant());
    bool written = false;
    {
        // The window keeps painting while the file is written; input meanwhile is dropped.
        const BusyPainting painting;
        written = reportToExcel(this, reportView(), name.constData(), &error);
    }
    if (!written) {
        kxMsgBox(error, kCaption, 48);
        return;
    }
    FExportedFile = fileName;
    if (OnExported)
        OnExported(this);
}

} // namespace kx
