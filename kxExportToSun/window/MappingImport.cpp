#include "kxExportToSun/window/MappingImport.h"

#include "kxExportToSun/window/FrmExpVouchersToSun.h"
#include "packages/kxLib/IniFile.h"
#include "packages/kxLib/MsgBox.h"
#include "packages/kxmoLib/BussinessMethod.h"
#include "packages/kxmoLib/TpsADOData.h"
#include "packages/kxmoLib/WaitForm.h"
#include "platform/automation/OleServer.h"
#include "platform/core/base/Exception.h"
#include "platform/core/base/KeepAlive.h"
#include "platform/core/values/ShownValue.h"
#include "platform/core/xml/XmlAttributeText.h"
#include "platform/widgets/BusyPainting.h"
#include "platform/widgets/Screen.h"
#include "platform/widgets/TFilenameEdit.h"

#include <QStringEncoder>

#include <algorithm>
#include <exception>
#include <new>
#include <string_view>

namespace kx {

namespace mapping_import {

QString fundIdRequest(const QString& sheetName)
{
    return QStringLiteral("<Param fundName=\"%1\" />").arg(XmlAttributeText(sheetName));
}

namespace {

// Characters that stand in an attribute value as they are; the others take XmlAttributeText.
bool plainInAttribute(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == u'&' || u == u'<' || u == u'>' || u == u'"' || u == u'\'' || (u >= 0xD800 && u <= 0xDFFF) || u >= 0xFFFE)
            return false;
    }
    return true;
}

QStringEncoder utf8Encoder()
{
    return QStringEncoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
}

// Written in place: the longest form of the item is made room for at once and cut to what
// was written.
void appendItem(QByteArray& items, const QStringView* cells, QStringEncoder& encoder)
{
    static constexpr std::string_view heads[ColumnCount] = {
        "<Item kxCode=\"", "\" T1=\"", "\" T2=\"", "\" T3=\"", "\" sunCode=\"", "\" T4=\"", "\" T5=\"", "\" T6=\"", "\" T8=\""};
    static constexpr std::string_view tail = "\"/>";
    QString escaped[ColumnCount];
    QStringView texts[ColumnCount];
    qsizetype room = static_cast<qsizetype>(tail.size());
    for (int i = 0; i < ColumnCount; ++i) {
        texts[i] = cells[i];
        if (!plainInAttribute(texts[i])) {
            escaped[i] = XmlAttributeText(texts[i]);
            texts[i] = escaped[i];
        }
        room += static_cast<qsizetype>(heads[i].size()) + encoder.requiredSpace(texts[i].size());
    }
    const qsizetype at = items.size();
    items.resize(at + room);
    char* p = items.data() + at;
    for (int i = 0; i < ColumnCount; ++i) {
        p = std::copy(heads[i].begin(), heads[i].end(), p);
        p = encoder.appendToBuffer(p, texts[i]);
    }
    p = std::copy(tail.begin(), tail.end(), p);
    items.resize(p - items.constData());
}

} // namespace

QString importRequestHead(const QString& fundId)
{
    return QStringLiteral("<Param fZtbh = \"%1\" >").arg(XmlAttributeText(fundId));
}

namespace {

// Nothing but blanks and control characters (up to U+0020).
bool blankOrControls(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0x20; });
}

// The last row of the worksheet's used range, asked afresh each time.
int lastUsedRow(const OleVariant& sheet)
{
    // The used range need not start at row 1: a range starting at row 3 with 10 rows ends at 3 +
    // 10 - 1 = 12.
    const OleVariant used = sheet.get(QStringLiteral("UsedRange"));
    return used.get(QStringLiteral("Row")).toInt() + used.get(QStringLiteral("Rows")).get(QStringLiteral("Count")).toInt() - 1;
}

} // namespace

void appendMappingItems(const OleVariant& sheet, const QString& sheetName, QByteArray& request)
{
    constexpr int RowsPerBlock = 1024;
    const qsizetype start = request.size();
    QStringEncoder encoder = utf8Encoder();
    QStringView cells[ColumnCount];
    QString formed[ColumnCount]; // the text of a value that is no text
    for (int row = FirstDataRow, last = lastUsedRow(sheet); row <= last; last = lastUsedRow(sheet)) {
        const int end = std::min(last, row + RowsPerBlock - 1);
        const OleVariant block = sheet.get(QStringLiteral("Range"), {QStringLiteral("A%1:I%2").arg(row).arg(end)}).get(QStringLiteral("Value"));
        const Variant& rows = block.value();
        if (rows.count() != end - row + 1)
            throw Exception(QStringLiteral("工作表[%1]第%2行到第%3行无法读取").arg(shownValue(sheetName)).arg(row).arg(end));
        for (int r = 0; r < rows.count(); ++r, ++row) {
            if (r % 64 == 0)
                keepAlive();
            const Variant& values = rows.at(r);
            auto textOf = [&](int column) {
                const Variant& v = values.at(column - 1);
                if (v.isString())
                    return QStringView(v.stringRef());
                formed[column - 1] = v.toString();
                return QStringView(formed[column - 1]);
            };
            cells[0] = textOf(1);
            if (blankOrControls(cells[0]))
                continue;
            for (int column = 2; column <= ColumnCount; ++column)
                cells[column - 1] = textOf(column);
            // A character the request cannot carry (NUL and the other control characters) would
            // reach the back office changed; the import stops and names the cell instead.
            for (int column = 1; column <= ColumnCount; ++column) {
                if (!xmlCanCarry(cells[column - 1]))
                    throw Exception(QStringLiteral("工作表[%1]第%2行第%3列含有不能导入的控制字符").arg(shownValue(sheetName)).arg(row).arg(column));
            }
            appendItem(request, cells, encoder);
        }
        // After the first block the rest is foreseen, so that the text grows once, not by
        // doubling (a large worksheet's request is the import's largest piece of memory).
        if (row == FirstDataRow + RowsPerBlock && row <= last)
            request.reserve(request.size() + (request.size() - start) * (last - row + 1) / RowsPerBlock * 21 / 20 + 64);
    }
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
    // References to the caller's variables, which must be declared before the guard so that they
    // are still alive when it runs.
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
        // Marking the workbook as saved keeps Excel from asking about changes when it is closed, a
        // question that would block the run.
        ignoring([&] { excel.get(QStringLiteral("ActiveWorkBook")).set(QStringLiteral("Saved"), true); });
        ignoring([&] { excel.get(QStringLiteral("WorkBooks")).call(QStringLiteral("Close")); });
        ignoring([&] { excel.call(QStringLiteral("Quit")); });
        // The references are dropped too, the sheet before its application, since Excel can stay
        // in memory while a client still holds one.
        sheet.clear();
        excel.clear();
    }
};

// What one worksheet's import ended with.
enum class SheetOutcome { Imported,
                          NoLedgerSet,
                          NoRows,
                          // The import call failed, or the id call failed with a message; the
                          // remaining sheets are not tried.
                          LeaveAtOnce };

SheetOutcome importSheet(TFrmExpVouchersToSun& form, OleVariant& excel, OleVariant& sheet, int index,
                         QString& sheetName)
{
    sheet = excel.get(QStringLiteral("WorkBooks"), {1}).get(QStringLiteral("Sheets"), {index});
    sheetName = sheet.get(QStringLiteral("Name")).toString();

    QString fundId, error;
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
    // The request is written as the rows are read, in one UTF-8 text, which the back office
    // reads where it stands.
    QByteArray request = importRequestHead(fundId).toUtf8();
    const qsizetype headSize = request.size();
    appendMappingItems(sheet, sheetName, request);
    if (request.size() == headSize)
        return SheetOutcome::NoRows;

    QByteArray reply;
    error.clear();
    request += QByteArrayView(ImportRequestTail.data(), ImportRequestTail.size());
    status = BussinessMethodUtf8(QStringLiteral("Sunkmdz_Import"), request, reply, error);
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

        // Only columns 1 to 9 are read, and one worksheet at a time: nothing else of a large
        // workbook is held.
        excel.set(QStringLiteral("ReadColumns"), ColumnCount);
        excel.set(QStringLiteral("ReadSheetsOnDemand"), true);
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
    } catch (const std::bad_alloc&) {
        trapped(QStringLiteral("内存不足：工作簿太大，无法读取"));
    } catch (const std::exception&) {
        // A library's own text is no message for the user.
        trapped(QStringLiteral("程序内部错误"));
    }

    result.completed = true;
    kxMsgBox(finalMessage(result), QString(), MB_OK);
    return result;
}

} // namespace kx
