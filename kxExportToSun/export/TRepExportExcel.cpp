/*
 * Settles on a file name, then passes the view and that name to the ReportToExcel function, which
 * is looked up by name at each export. A preset DefaultFile is used without a question unless
 * SaveFileDlg is set, and a cancelled dialog ends the export silently. A function that cannot be
 * found and a false result are both shown in message boxes.
 */
#include "kxExportToSun/export/TRepExportExcel.h"

#include "kxExportToSun/services/kxLibServices.h"
#include "kxExportToSun/services/kxmoLibServices.h"
#include "libraries/kxReport/ReportToExcel.h"
#include "platform/widgets/TSaveDialog.h"

#include <QFile>
#include <QFileInfo>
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
    // The existing permission bits are kept; only write access for the owner and the current user
    // is added.
    QFile::setPermissions(fileName, permissions | QFileDevice::WriteOwner | QFileDevice::WriteUser);
}
} // namespace

TRepExportExcel::TRepExportExcel(QObject* owner) : TRepExportAction(owner)
{
    setCaption(kCaption);
}

bool TRepExportExcel::AskFileName(QString& FileName)
{
    // Cleared first, so a cancelled dialog leaves an empty name and not the caller's earlier text.
    FileName.clear();
    // Owned by the action while it lives, freed right after the question.
    std::unique_ptr<TSaveDialog> dialog(new TSaveDialog(this));
    dialog->setFilter(kFilter);
    dialog->setDefaultExt(kDefaultExt);
    dialog->setTitle(caption());
    dialog->setOptions(ofHideReadOnly | ofOverwritePrompt);
    dialog->setFileName(FDefaultFile);
    // The view's top-level window becomes the dialog's parent; without a view the dialog has none.
    QWidget* parent = reportView() ? reportView()->window() : nullptr;
    const bool accepted = dialog->execute(parent);
    if (accepted) {
        FileName = dialog->fileName();
        clearReadOnly(FileName);
    }
    return accepted;
}

void TRepExportExcel::DoExport()
{
    // The base step resets FCancelled, so a cancel from an earlier run does not carry over.
    TRepExportAction::DoExport();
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
    // Keeps the UTF-8 bytes alive while the library works with the pointer from constData().
    const QByteArray name = fileName.toUtf8();
    if (!reportToExcel(this, reportView(), name.constData(), &error))
        kxMsgBox(error, kCaption, 48);
}

} // namespace kx
