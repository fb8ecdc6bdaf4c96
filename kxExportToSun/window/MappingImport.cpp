#include "kxExportToSun/window/MappingImport.h"

#include "kxExportToSun/window/FrmExpVouchersToSun.h"
#include "packages/kxLib/IniFile.h"
#include "packages/kxLib/MsgBox.h"
#include "packages/kxmoLib/BussinessMethod.h"
#include "packages/kxmoLib/TpsADOData.h"
#include "packages/kxmoLib/WaitForm.h"
#include "platform/automation/OleServer.h"
#include "platform/core/Exception.h"
#include "platform/core/KeepAlive.h"
#include "platform/core/XmlAttributeText.h"
#include "platform/widgets/BusyPainting.h"
#include "platform/widgets/Screen.h"
#include "platform/widgets/TFilenameEdit.h"

#include <exception>

namespace kx {

namespace mapping_import {

QString trimControls(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

QString fundIdRequest(const QString& sheetName)
{
    return QStringLiteral("<Param fundName=\"%1\" />").arg(XmlAttributeText(sheetName));
}

QString mappingItem(const QStringList& cells)
{
    static const char* const names[ColumnCount] = {"kxCode", "T1", "T2", "T3", "sunCode", "T4", "T5", "T6", "T8"};
    QString item = QStringLiteral("<Item");
    for (int i = 0; i < ColumnCount; ++i) {
        item += QLatin1Char(' ');
        item += QLatin1String(names[i]);
        item += QStringLiteral("=\"");
        item += XmlAttributeText(i < cells.size() ? cells.at(i) : QString());
        item += QLatin1Char('"');
    }
    item += QStringLiteral("/>");
    return item;
}

QString importRequest(const QString& fundId, const QString& items)
{
    return QStringLiteral("<Param fZtbh = \"%1\" >").arg(XmlAttributeText(fundId)) + items + QStringLiteral("</Param>");
}

QString sheetList(const QStringList& names)
{
    QString list;
    for (const QString& name : names)
        list += (list.isEmpty() ? QStringLiteral("[") : QStringLiteral("，[")) + name + QStringLiteral("]");
    return list;
}

QString finalMessage(const MappingImportResult& result)
{
    // Lines end as the heading's does; the message box shows each as a line of its own.
    const QString lineBreak = QStringLiteral("\n\r");
    QString text = QStringLiteral("以下账套导入对照数据成功：") + lineBreak + sheetList(result.imported);
    if (result.imported.isEmpty())
        text += QStringLiteral("（无）");
    if (!result.noLedgerSet.isEmpty())
        text += lineBreak + QStringLiteral("以下工作表没有对应的账套，未导入：") + lineBreak + sheetList(result.noLedgerSet);
    if (!result.noRows.isEmpty())
        text += lineBreak + QStringLiteral("以下工作表没有对照数据，未导入：") + lineBreak + sheetList(result.noRows);
    return text;
}

} // namespace mapping_import

namespace {

using namespace mapping_import;

const QString kImportCaption = QStringLiteral("导入对照数据");

// Restores the cursor and closes the wait window however the run ends.
struct OuterGuard {
    ~OuterGuard()
    {
        Screen::setCursor(Qt::ArrowCursor);
        CloseWaitForm();
    }
};

// Closes the spreadsheet application however the run ends; every error on the way is
// ignored, and each step is tried on its own so that the application is quit even when
// no workbook was opened.
struct InnerGuard {
    OleVariant& excel;
    OleVariant& sheet;
    ~InnerGuard()
    {
        auto ignoring = [](auto&& step) {
            try {
                step();
            } catch (...) {
            }
        };
        ignoring([&] { excel.get(QStringLiteral("ActiveWorkBook")).set(QStringLiteral("Saved"), true); });
        ignoring([&] { excel.get(QStringLiteral("WorkBooks")).call(QStringLiteral("Close")); });
        ignoring([&] { excel.call(QStringLiteral("Quit")); });
        sheet.clear();
        excel.clear();
    }
};

// The last row of the worksheet's used range, asked afresh each time.
int lastUsedRow(const OleVariant& sheet)
{
    const OleVariant used = sheet.get(QStringLiteral("UsedRange"));
    return used.get(QStringLiteral("Row")).toInt() + used.get(QStringLiteral("Rows")).get(QStringLiteral("Count")).toInt() - 1;
}

QString cellText(const OleVariant& sheet, int row, int column)
{
    return sheet.call(QStringLiteral("cells"), {row, column}).toString();
}

// What one worksheet's import ended with.
enum class SheetOutcome { Imported,
                          NoLedgerSet,
                          NoRows,
                          LeaveAtOnce };

SheetOutcome importSheet(TFrmExpVouchersToSun& form, OleVariant& excel, OleVariant& sheet, int index,
                         QString& sheetName)
{
    sheet = excel.get(QStringLiteral("WorkBooks"), {1}).get(QStringLiteral("Sheets"), {index});
    sheetName = sheet.get(QStringLiteral("Name")).toString();

    QString items, fundId, error;
    Variant result;
    int status = BussinessMethod(QStringLiteral("Get_fundid"), fundIdRequest(sheetName), result, error);
    if (status >= 0) {
        const QByteArray xml = result.toString().toUtf8();
        const RecordsetPtr records = XmlToRecordSet(xml.constData());
        if (records && records->recordCount() > 0)
            fundId = TpsADOData::GetFieldValue(*records, u"l_id").toString();
    } else if (!error.isEmpty()) {
        kxMsgBox(error, form.caption(), MB_ICONWARNING);
        return SheetOutcome::LeaveAtOnce;
    }
    if (fundId.isEmpty())
        return SheetOutcome::NoLedgerSet;

    ShowWaitForm(QStringLiteral("导入[") + sheetName + QStringLiteral("]账套对照数据开始，请稍候..."));
    QStringList cells;
    cells.reserve(ColumnCount);
    for (int row = FirstDataRow; row <= lastUsedRow(sheet); ++row) {
        keepAlive();
        const QString code = cellText(sheet, row, 1);
        if (trimControls(code).isEmpty())
            continue;
        cells.clear();
        cells.append(code);
        for (int column = 2; column <= ColumnCount; ++column)
            cells.append(cellText(sheet, row, column));
        // A character the request cannot carry (NUL and the other control characters) would
        // reach the back office changed; the import stops and names the cell instead.
        for (int column = 1; column <= ColumnCount; ++column) {
            if (!xmlCanCarry(cells.at(column - 1)))
                throw Exception(QStringLiteral("工作表[%1]第%2行第%3列含有不能导入的控制字符").arg(sheetName).arg(row).arg(column));
        }
        items += mappingItem(cells);
    }
    if (items.isEmpty())
        return SheetOutcome::NoRows;

    result = Variant();
    error.clear();
    status = BussinessMethod(QStringLiteral("Sunkmdz_Import"), importRequest(fundId, items), result, error);
    if (status < 0) {
        if (!error.isEmpty())
            kxMsgBox(error, kImportCaption, MB_ICONWARNING);
        return SheetOutcome::LeaveAtOnce;
    }
    ShowWaitForm(QStringLiteral("导入[") + sheetName + QStringLiteral("]账套对照数据成功"));
    return SheetOutcome::Imported;
}

} // namespace

MappingImportResult ImportMappingWorkbook(TFrmExpVouchersToSun& form)
{
    MappingImportResult result;
    form.FPath = form.fedtPath1->fileName();
    if (form.FPath.isEmpty()) {
        kxMsgBox(QStringLiteral("请选择需要导入的科目对照关系文件"), QString(), MB_OK);
        return result;
    }
    WriteIniValue(IniFilename, QStringLiteral("CwExport"), QStringLiteral("Path_Sun"), Variant(form.FPath));

    ShowWaitForm(QStringLiteral("导入对照数据开始，请稍候..."));
    Screen::setCursor(Qt::WaitCursor);
    OuterGuard outer;
    // The window keeps painting while the workbook is read and sent; what the user clicks or
    // types meanwhile is dropped (the boxes of the run still take their answers).
    const BusyPainting painting;

    auto trapped = [](const QString& message) {
        ShowWaitForm(QStringLiteral("导入对照数据失败"));
        kxMsgBox(QStringLiteral("导入对照数据失败!\n\r") + message, kImportCaption, MB_ICONWARNING);
    };
    try {
        OleVariant excel = CreateOleObject(QStringLiteral("Excel.application"));
        OleVariant sheet;
        InnerGuard inner {excel, sheet};

        excel.get(QStringLiteral("WorkBooks")).call(QStringLiteral("open"), {form.FPath});
        const int sheetCount = excel.get(QStringLiteral("WorkBooks"), {1}).get(QStringLiteral("Sheets")).get(QStringLiteral("count")).toInt();
        for (int i = 1; i <= sheetCount; ++i) {
            QString name;
            switch (importSheet(form, excel, sheet, i, name)) {
            case SheetOutcome::LeaveAtOnce:
                return result;
            case SheetOutcome::NoLedgerSet:
                result.noLedgerSet << name;
                break;
            case SheetOutcome::NoRows:
                result.noRows << name;
                break;
            case SheetOutcome::Imported:
                result.imported << name;
                break;
            }
        }
    } catch (const Exception& e) {
        trapped(e.message());
    } catch (const std::exception& e) {
        trapped(QString::fromUtf8(e.what()));
    }

    result.completed = true;
    kxMsgBox(finalMessage(result), QString(), MB_OK);
    return result;
}

} // namespace kx
