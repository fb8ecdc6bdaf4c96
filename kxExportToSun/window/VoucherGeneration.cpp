// "生成": remembers the ledger-set choice, sets up the export for the period and fetches the
// voucher lines into the grid.
#include "kxExportToSun/window/FrmExpVouchersToSun.h"

#include "kxExportToSun/export/TRepExportExcel.h"
#include "kxExportToSun/services/kxLibServices.h"
#include "kxExportToSun/services/kxmoLibServices.h"
#include "kxExportToSun/window/VoucherRequest.h"
#include "kxExportToSun/window/VoucherSelection.h"
#include "kxExportToSun/window/VoucherSummary.h"
#include "platform/components/TAction.h"
#include "platform/data/TADODataSet.h"
#include "platform/widgets/BusyPainting.h"
#include "platform/widgets/Screen.h"
#include "platform/widgets/TDatePicker.h"
#include "platform/widgets/TGlyphButton.h"
#include "platform/widgets/TStatusLine.h"

#include <QFrame>
#include <QLabel>

namespace kx {

QString TFrmExpVouchersToSun::SetUpVoucherExport()
{
    // Written before the request, whatever its outcome.
    FFundGroup = cbbztbh->CheckedValues();
    WriteIniValue(IniFilename, QStringLiteral("CwExport"), QStringLiteral("FundGroup_Sun"),
                  Variant(FFundGroup));

    // A choice that cannot name any line is refused before anything is asked or changed: the
    // grid, the period and the export stay as the last "生成" left them.
    if (const QString refusal = VoucherSelectionRefusal(cbbztbh->CheckedValues(), dtpBegin->date(), dtpEnd->date());
        !refusal.isEmpty()) {
        sbStatus->setText(refusal, StatusPart::Tone::Warning);
        kxMsgBox(refusal, caption(), 48);
        return QString();
    }

    lb6->setText(VoucherPeriodText(dtpBegin->date(), dtpEnd->date()));

    FExportAction->setObjectName(QStringLiteral("actExportExcel"));
    FExportAction->setCaption(QStringLiteral("导出"));
    FExportAction->setHint(QStringLiteral("导出到Excel"));
    FExportAction->setImageIndex(22);
    FExportAction->setDefaultFile(QStringLiteral("凭证数据导出[") + lb6->text() + u']');
    FExportAction->setReportView(pnl2);
    FExportAction->setSaveFileDlg(true);
    FExportAction->setReportTitle(QStringLiteral("凭证数据导出"));
    FExportAction->setShowTitle(true);
    setButtonAction(btn3, FExportAction);

    return VoucherRequestXml(cbbztbh->CheckedValues(), dtpBegin->date(), dtpEnd->date());
}

void TFrmExpVouchersToSun::btn2Click(QObject* /*Sender*/)
{
    const QString request = SetUpVoucherExport();
    if (request.isEmpty())
        return;
    // The recordset is built while the back office produces the lines: the result never
    // exists as text beside it.
    RecordsetPtr recordset;
    QString error;
    int status = 0;
    VoucherTotals totals;
    {
        // The back office may take a while for a long period: the window keeps painting, and
        // what the user clicks or types meanwhile is not carried out afterwards.
        const ScopedWaitCursor hourglass;
        const BusyPainting painting;
        status = BussinessMethod(QStringLiteral("Get_Vouchers"), request, recordset, error);
        if (status >= 0 && recordset)
            totals = SumVouchers(*recordset);
    }
    if (status >= 0) {
        // A result without records empties the grid too (its fields stay), so that the grid
        // never shows another period than the label and the default file name.
        if (recordset)
            dsHylb->setRecordset(std::move(recordset));
        else
            clearVouchers();
        FUnmappedLines = totals.unmapped;
        sbStatus->setParts(GenerationStatus(totals, [this] { acNextUnmapped->execute(); }));
        return;
    }
    clearVouchers();
    sbStatus->setText(error.isEmpty() ? QStringLiteral("生成失败") : QStringLiteral("生成失败：") + error,
                      StatusPart::Tone::Warning);
    if (!error.isEmpty())
        kxMsgBox(error, caption(), 48);
}

void TFrmExpVouchersToSun::clearVouchers()
{
    dsHylb->setRecordset(nullptr);
    FUnmappedLines = 0;
}

} // namespace kx
