#include "kxExportToSun/window/FrmExpVouchersToSun.h"

#include "kxExportToSun/export/TRepExportExcel.h"
#include "kxExportToSun/listframe/Base_ListFrame.h"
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
const QString kTitleSortKey = QStringLiteral("TitleSort_Sun");
const QString kColumnMenuKey = QStringLiteral("ColumnMenu_Sun");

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
    lb6->setFixedHeight(0);
    // The export writes the grid's rows in their current order and only its visible columns,
    // so sorting by a title and the "显示" menu shape the file; both are the user's choice.
    BaseListFrame1->setSortEnabled(readIniSwitch(kTitleSortKey));
    BaseListFrame1->setColVisibility(readIniSwitch(kColumnMenuKey));
}

void TFrmExpVouchersToSun::btn1Click(QObject* /*Sender*/)
{
    lastImport_ = ImportMappingWorkbook(*this);
}

} // namespace kx
