#include "kxExportToSun/window/FrmExpVouchersToSun.h"

#include "kxExportToSun/export/TRepExportExcel.h"
#include "kxExportToSun/services/kxLibServices.h"
#include "kxExportToSun/services/kxPubUtils.h"
#include "kxExportToSun/window/MappingImport.h"
#include "platform/core/Clock.h"
#include "platform/data/TADODataSet.h"
#include "platform/widgets/TDatePicker.h"
#include "platform/widgets/TFilenameEdit.h"

#include <QDate>
#include <QLabel>

namespace kx {

const QString TFrmExpVouchersToSun::kCaption = QStringLiteral("凭证导出-Sun");

namespace {
const QString kSection = QStringLiteral("CwExport");
const QString kPathKey = QStringLiteral("Path_Sun");
const QString kFundGroupKey = QStringLiteral("FundGroup_Sun");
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
    lb6->setFixedHeight(0);
}

void TFrmExpVouchersToSun::btn1Click(QObject* /*Sender*/)
{
    lastImportCompleted_ = ImportMappingWorkbook(*this);
}

} // namespace kx
