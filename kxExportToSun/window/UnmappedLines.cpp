// Lines without a target code: how they are told, marked in the grid, stepped to and asked
// about before "导出".
#include "kxExportToSun/window/UnmappedLines.h"

#include "kxExportToSun/export/TRepExportExcel.h"
#include "kxExportToSun/listframe/Base_ListFrame.h"
#include "kxExportToSun/services/kxLibServices.h"
#include "kxExportToSun/window/FrmExpVouchersToSun.h"
#include "kxExportToSun/window/VoucherSummary.h"
#include "kxExportToSun/window/VoucherTally.h"
#include "platform/components/TAction.h"
#include "platform/components/TActionList.h"
#include "platform/components/TMenuItem.h"
#include "platform/components/TPopupMenu.h"
#include "platform/core/recordset/Recordset.h"
#include "platform/data/TADODataSet.h"
#include "platform/grid/TDBGridEh.h"

namespace kx {

// Tests each record at most once, in circular order, and returns the first whose code is missing.
// With 5 records and recNo 3, the 0-based positions run 3, 4, 0, 1, 2, so record 4 is tried first
// and record 3 last.
int NextUnmappedLine(const Recordset& lines, int recNo)
{
    const int code = lines.fieldIndex(VoucherCodeField);
    const int count = lines.recordCount();
    if (code < 0 || count <= 0)
        return 0;
    // The field's type is the same for the whole scan, so it is looked up once and passed to each
    // test.
    const bool text = lines.field(code).type == FieldType::String;
    // A recNo outside 1..count starts the scan at the first record. recNo equal to count is kept,
    // and the modulo below turns it into position 0.
    const int start = recNo >= 1 && recNo <= count ? recNo : 0; // 0-based position after recNo
    for (int step = 0; step < count; ++step) {
        const int pos = (start + step) % count;
        if (IsMissingCodeAt(lines, pos, code, text))
            return pos + 1;
    }
    return 0;
}

QColor UnmappedCellColour() { return QColor(255, 214, 143); }

QString UnmappedCellHint() { return QStringLiteral("此科目没有对应的Sun科目"); }

QString UnmappedExportQuestion(qint64 lines)
{
    return QStringLiteral("有 %1 行没有对应的Sun科目，目标总账将拒绝这些行。仍要导出吗？").arg(StatusCount(lines));
}

// ---- the window's part ----------------------------------------------------------------------

void TFrmExpVouchersToSun::createUnmappedLineMarks()
{
    // BaseListFrame1 must exist before this runs, since its popup menu and NacFindNext are used
    // below.
    alVouchers = new TActionList(this);
    alVouchers->setObjectName(QStringLiteral("alVouchers"));
    acNextUnmapped = new TAction(this);
    acNextUnmapped->setObjectName(QStringLiteral("acNextUnmapped"));
    acNextUnmapped->setCaption(QStringLiteral("下一个未对应行"));
    acNextUnmapped->setHint(UnmappedCellHint());
    acNextUnmapped->setShortCut(QKeySequence(Qt::CTRL | Qt::Key_U));
    acNextUnmapped->OnExecute = TNotifyEvent::bind(this, &TFrmExpVouchersToSun::acNextUnmappedExecute);
    acNextUnmapped->OnUpdate = TNotifyEvent::bind(this, &TFrmExpVouchersToSun::acNextUnmappedUpdate);
    acNextUnmapped->setActionList(alVouchers);

    // Beside the list's own finding.
    TPopupMenu* menu = BaseListFrame1->PopupMenu1;
    NacNextUnmapped = new TMenuItem(this);
    NacNextUnmapped->setObjectName(QStringLiteral("NacNextUnmapped"));
    NacNextUnmapped->setAction(acNextUnmapped);
    TMenuItem* root = menu->items();
    root->insert(root->indexOf(BaseListFrame1->NacFindNext) + 1, NacNextUnmapped);
}

void TFrmExpVouchersToSun::bindUnmappedCodeColumn(TColumnEh* column)
{
    // The column's own handler runs after the list's row colours, which stay the frame's.
    column->OnGetCellParams = TColCellParamsEventEh::bind(this, &TFrmExpVouchersToSun::unmappedCodeCellParams);
}

void TFrmExpVouchersToSun::unmappedCodeCellParams(QObject* /*Sender*/, bool /*EditMode*/, TColCellParamsEh& Params)
{
    // A record number below 1 belongs to no line, so such a cell keeps its colour and hint even
    // when its text is empty.
    if (Params.recNo < 1 || !IsMissingCode(QStringView(Params.text)))
        return;
    Params.background = UnmappedCellColour();
    Params.hint = UnmappedCellHint();
}

void TFrmExpVouchersToSun::acNextUnmappedUpdate(QObject* /*Sender*/)
{
    // The count comes from the last "生成" and goes back to 0 in clearVouchers, so no scan of the
    // records is needed here.
    acNextUnmapped->setEnabled(FUnmappedLines > 0 && dsHylb->active() && dsHylb->recordset());
}

void TFrmExpVouchersToSun::acNextUnmappedExecute(QObject* /*Sender*/)
{
    const RecordsetPtr& lines = dsHylb->recordset();
    // The status line's callback executes this action as well as the menu and the shortcut, so the
    // data is checked again here.
    if (!dsHylb->active() || !lines)
        return;
    // The search starts after the current record, so repeated use walks through the unmapped lines
    // and wraps round. When the current line is the only one, it is found again.
    const int next = NextUnmappedLine(*lines, dsHylb->recNo());
    if (next <= 0)
        return;
    dsHylb->setRecNo(next);
    TDBGridEh* grid = BaseListFrame1->DBGridEh1;
    // The cell that lacks the code becomes the current one, where it is shown.
    for (int i = 0; i < grid->columns()->count(); ++i) {
        TColumnEh* column = grid->columns()->items(i);
        if (column->visible() && column->fieldName().compare(VoucherCodeField, Qt::CaseInsensitive) == 0) {
            // The index counts hidden columns too. If the code column is hidden, the record still
            // changes but the selected column does not.
            grid->setSelectedIndex(i);
            break;
        }
    }
    grid->setFocus(Qt::ShortcutFocusReason);
}

void TFrmExpVouchersToSun::exportQuery(QObject* /*Sender*/, bool& proceed)
{
    // With nothing unmapped, proceed keeps the value the caller gave it and no question appears.
    if (FUnmappedLines <= 0)
        return;
    // "No" is the default button, and any answer other than IDYES sets proceed to false.
    proceed = kxMsgBox(UnmappedExportQuestion(FUnmappedLines), caption(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
              == IDYES;
}

} // namespace kx
