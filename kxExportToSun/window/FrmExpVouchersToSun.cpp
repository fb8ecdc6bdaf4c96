#include "kxExportToSun/window/FrmExpVouchersToSun.h"

#include "kxExportToSun/export/TRepExportExcel.h"
#include "kxExportToSun/listframe/Base_ListFrame.h"
#include "kxExportToSun/services/kxLibServices.h"
#include "kxExportToSun/services/kxPubUtils.h"
#include "kxExportToSun/window/MappingImport.h"
#include "kxExportToSun/window/VoucherSummary.h"
#include "platform/core/Clock.h"
#include "platform/data/TADODataSet.h"
#include "platform/widgets/FileDialogFilter.h"
#include "platform/widgets/TDatePicker.h"
#include "platform/widgets/TFilenameEdit.h"
#include "platform/widgets/TStatusLine.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

namespace kx {

const QString TFrmExpVouchersToSun::kCaption = QStringLiteral("凭证导出-Sun");

namespace {
const QString kSection = QStringLiteral("CwExport");
const QString kPathKey = QStringLiteral("Path_Sun");
const QString kFundGroupKey = QStringLiteral("FundGroup_Sun");
const QString kTitleSortKey = QStringLiteral("TitleSort_Sun");
const QString kColumnMenuKey = QStringLiteral("ColumnMenu_Sun");
// The save dialog's folder and the file type ("xls", "xlsx") of the last export.
const QString kExportDirKey = QStringLiteral("ExportDir_Sun");
const QString kExportTypeKey = QStringLiteral("ExportType_Sun");

// A switch of the window: on for 1, true or yes (any case), off for anything else or absent.
bool readIniSwitch(const QString& key)
{
    QString value;
    if (!ReadIniValue(IniFilename, kSection, key, value))
        return false;
    return value == u"1" || value.compare(u"true", Qt::CaseInsensitive) == 0
           || value.compare(u"yes", Qt::CaseInsensitive) == 0;
}
} // namespace

TFrmExpVouchersToSun::TFrmExpVouchersToSun(QObject* owner) : TForm(owner)
{
    createComponents();
    FormCreate(this);
}

TFrmExpVouchersToSun::~TFrmExpVouchersToSun() = default;

void TFrmExpVouchersToSun::FormCreate(QObject* /*Sender*/)
{
    FillDictionary(QStringLiteral("用户账套"), cbbztbh->ValueList(), cbbztbh->TextList());
    ReadIniValue(IniFilename, kSection, kPathKey, FPath);
    ReadIniValue(IniFilename, kSection, kFundGroupKey, FFundGroup);
    fedtPath1->setFileName(FPath);
    // After the fill, so that the entries to check exist.
    cbbztbh->setCheckedValues(FFundGroup);
    const QDate today = Clock::today();
    dtpBegin->setDate(today);
    dtpEnd->setDate(today);
    FExportAction = new TRepExportExcel(this);
    restoreExportChoice();
    FExportAction->OnFileChosen = TNotifyEvent::bind(this, &TFrmExpVouchersToSun::exportFileChosen);
    FExportAction->OnExported = TNotifyEvent::bind(this, &TFrmExpVouchersToSun::exportDone);
    FExportAction->OnQueryExport = decltype(FExportAction->OnQueryExport)::bind(this, &TFrmExpVouchersToSun::exportQuery);
    lb6->setFixedHeight(0);
    // The export writes the grid's rows in their current order and only its visible columns,
    // so sorting by a title and the "显示" menu shape the file; both are the user's choice.
    BaseListFrame1->setSortEnabled(readIniSwitch(kTitleSortKey));
    BaseListFrame1->setColVisibility(readIniSwitch(kColumnMenuKey));
}

void TFrmExpVouchersToSun::restoreExportChoice()
{
    QString dir, type;
    ReadIniValue(IniFilename, kSection, kExportDirKey, dir);
    ReadIniValue(IniFilename, kSection, kExportTypeKey, type);
    // A folder since removed is no place to open in; the dialog then opens where it would.
    if (!dir.isEmpty() && QFileInfo(dir).isDir())
        FExportAction->setInitialDir(dir);
    const FileDialogFilter filter(TRepExportExcel::kFilter);
    for (int i = 0; i < static_cast<int>(filter.entries().size()); ++i) {
        if (!type.isEmpty() && filter.plainExtension(i).compare(u'.' + type, Qt::CaseInsensitive) == 0)
            FExportAction->setFilterIndex(i + 1);
    }
}

void TFrmExpVouchersToSun::exportFileChosen(QObject* /*Sender*/)
{
    // Written before the export, whatever its outcome.
    WriteIniValue(IniFilename, kSection, kExportDirKey, Variant(FExportAction->initialDir()));
    const FileDialogFilter filter(TRepExportExcel::kFilter);
    const QString ext = filter.plainExtension(FExportAction->filterIndex() - 1);
    if (!ext.isEmpty())
        WriteIniValue(IniFilename, kSection, kExportTypeKey, Variant(ext.mid(1)));
}

void TFrmExpVouchersToSun::exportDone(QObject* /*Sender*/)
{
    sbStatus->setText(ExportStatus(FExportAction->exportedRows(), FExportAction->exportedSheets(),
                                   QDir::toNativeSeparators(FExportAction->exportedFile())));
}

void TFrmExpVouchersToSun::btn1Click(QObject* /*Sender*/)
{
    lastImport_ = ImportMappingWorkbook(*this);
}

} // namespace kx
