#pragma once

#include "kxExportToSun/window/MappingImport.h"
#include "platform/components/TForm.h"

#include <QString>
#include <QStringList>

#include "kxexportwindow_export.h"

class QFrame;
class QLabel;

namespace kx {

class TAction;
class TActionList;
class TADODataSet;
class TBaseListFrame;
class TColumnEh;
class TMenuItem;
struct TColCellParamsEh;
class TDatePicker;
class TFilenameEdit;
class TGlyphButton;
class TkxCheckComboBox;
class TRepExportExcel;
class TStatusLine;

// The voucher export window: imports an account-mapping workbook ("导入"), fetches the voucher
// lines of the chosen ledger sets and period into the grid ("生成") and exports the grid to a
// spreadsheet file ("导出"). Owned by the application object; owns every component it holds,
// the export action among them. Components carry their layout names as object names.
class KXEXPORTWINDOW_EXPORT TFrmExpVouchersToSun : public TForm {
    Q_OBJECT
    // Whether the last "导入" reached its final message, and the worksheets it imported; batch
    // mode reads them.
    Q_PROPERTY(bool LastImportCompleted READ lastImportCompleted)
    Q_PROPERTY(QStringList LastImportedSheets READ lastImportedSheets)
public:
    static const QString kCaption; // "凭证导出-Sun"

    // Loads the layout, then runs FormCreate.
    explicit TFrmExpVouchersToSun(QObject* owner = nullptr);
    ~TFrmExpVouchersToSun() override;

    // Components, in the layout's declaration order.
    TBaseListFrame* BaseListFrame1 = nullptr;
    QFrame* pnl1 = nullptr;
    TFilenameEdit* fedtPath1 = nullptr;
    TGlyphButton* btn1 = nullptr;
    QLabel* lb1 = nullptr;
    QLabel* lb2 = nullptr;
    QLabel* lb3 = nullptr;
    TDatePicker* dtpBegin = nullptr;
    QLabel* lb4 = nullptr;
    TDatePicker* dtpEnd = nullptr;
    TGlyphButton* btn2 = nullptr;
    TkxCheckComboBox* cbbztbh = nullptr;
    TGlyphButton* btn3 = nullptr;
    TADODataSet* dsHylb = nullptr;
    QFrame* pnl2 = nullptr;
    QLabel* lb6 = nullptr;
    // Along the bottom: what the last "生成" or "导出" did.
    TStatusLine* sbStatus = nullptr;
    // The window's own actions on the list: "下一个未对应行" (Ctrl+U), also in the list's
    // popup menu, steps to the next line without a target code.
    TActionList* alVouchers = nullptr;
    TAction* acNextUnmapped = nullptr;
    TMenuItem* NacNextUnmapped = nullptr;

    // Handlers.
    void FormCreate(QObject* Sender);
    void btn1Click(QObject* Sender);
    void btn2Click(QObject* Sender);
    void acNextUnmappedExecute(QObject* Sender);
    void acNextUnmappedUpdate(QObject* Sender);

    // Lines of the grid without a target code, as the last "生成" counted them.
    qint64 unmappedLines() const { return FUnmappedLines; }

    // What "生成" does before it asks the back office: remembers the ledger-set choice, shows
    // the period and sets up the export action for it, linked to "导出". Returns the
    // "Get_Vouchers" request for the chosen ledger sets and period, or an empty text when the
    // choice is refused (said in a box and on the status line; nothing else changed). A batch
    // export calls it (by name) and streams that request's lines into the workbook itself.
    Q_INVOKABLE QString SetUpVoucherExport();

    // The workbook path and the ledger-set choice as last taken or restored; the import
    // reads and sets FPath.
    QString FPath;
    QString FFundGroup;

    TRepExportExcel* exportAction() const { return FExportAction; }
    bool lastImportCompleted() const { return lastImport_.completed; }
    QStringList lastImportedSheets() const { return lastImport_.imported; }
    const MappingImportResult& lastImport() const { return lastImport_; }

private:
    void createComponents();
    void setupVoucherColumns();
    // Shows an empty grid: the dataset closed.
    void clearVouchers();
    // The export action's save dialog: the folder and type of the last export, kept in the INI.
    void restoreExportChoice();
    void exportFileChosen(QObject* Sender);
    void exportDone(QObject* Sender);
    // Before the save dialog: lines without a target code in the grid are exported only when
    // the user says so.
    void exportQuery(QObject* Sender, bool& proceed);
    // Lines without a target code: the action and its menu item, the warning cell.
    void createUnmappedLineMarks();
    void bindUnmappedCodeColumn(TColumnEh* column);
    void unmappedCodeCellParams(QObject* Sender, bool EditMode, TColCellParamsEh& Params);

    TRepExportExcel* FExportAction = nullptr;
    qint64 FUnmappedLines = 0;
    MappingImportResult lastImport_;
};

} // namespace kx
