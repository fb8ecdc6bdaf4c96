/*
 * Routes the action's execute event to the virtual DoExport(), so a subclass supplies the export
 * while the check for a view stays here.
 */
#include "kxExportToSun/export/TRepExportAction.h"

#include "kxExportToSun/services/kxLibServices.h"

namespace kx {

TRepExportAction::TRepExportAction(QObject* owner) : TAction(owner)
{
    OnExecute = TNotifyEvent::bind(this, &TRepExportAction::ExportExecute);
}

QString TRepExportAction::className() const
{
    // metaObject() is virtual, so a subclass reports its own name: "kx::TRepExportExcel" has its
    // last "::" at 2, and the text from 4 is returned.
    const QString full = QString::fromLatin1(metaObject()->className());
    const qsizetype colon = full.lastIndexOf(QStringLiteral("::"));
    return colon < 0 ? full : full.mid(colon + 2);
}

void TRepExportAction::ExportExecute(QObject* /*Sender*/)
{
    if (!FReportView) {
        kxMsgBox(className() + QStringLiteral(":未对ReportView赋值，程序调用失败。"),
                 QStringLiteral("调用失败"), 16);
        return;
    }
    DoExport();
}

void TRepExportAction::DoExport() { FCancelled = false; }

void TRepExportAction::Cancel() { FCancelled = true; }

} // namespace kx
