#include "host/BatchRun.h"

#include "host/ExitCodes.h"
#include "kxExportToSun/window/VoucherTally.h"
#include "kxExportToSun/window/VoucherTallySink.h"
#include "kxExportToSun/window/VoucherSelection.h"
#include "libraries/kxReport/ReportRowsToExcel.h"
#include "packages/kxLib/kxLib.h"
#include "packages/kxmoLib/BussinessMethod.h"
#include "packages/kxmoLib/LibraryLoader.h"
#include "platform/components/TForm.h"
#include "platform/core/base/Exception.h"
#include "platform/core/files/FileReplacement.h"
#include "platform/data/TDataSet.h"
#include "platform/widgets/TDatePicker.h"
#include "platform/widgets/TFilenameEdit.h"
#include "platform/widgets/TSaveDialog.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPixmap>
#include <QWidget>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kx::host {

namespace {
struct MessageRecord {
    QString text;
    QString caption;
    int flags;
};

// A box's text as lines of a terminal: the window's texts break lines with LF CR.
std::string terminalLines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text.toStdString();
}

// Prints every message box and remembers it, for the length of one batch command: a plain box
// (an outcome, such as the import's final message) to out as its text, any other box to err as
// "caption: text".
class MessageBoxPrinter {
public:
    MessageBoxPrinter(std::ostream& out, std::ostream& err)
        : previous_(setMsgBoxHandler([this, &out, &err](const QString& text, const QString& caption, int flags) {
              records.push_back({text, caption, flags});
              if ((flags & 0xF0) == 0)
                  out << terminalLines(text) << std::endl;
              else
                  err << (caption.isEmpty() ? QStringLiteral("kxhost") : caption).toStdString() << ": "
                      << terminalLines(text) << std::endl;
          }))
    {
    }
    ~MessageBoxPrinter() { setMsgBoxHandler(std::move(previous_)); }
    std::vector<MessageRecord> records;

private:
    MsgBoxHandler previous_;
};

template<typename T>
T* component(TForm& window, const char* name, std::ostream& err)
{
    // Matches both object name and type: a component of the right name but another class also
    // gives null. Callers look up everything before testing, so one run reports all missing
    // components.
    T* c = window.findChild<T*>(QString::fromLatin1(name));
    if (!c)
        err << "kxhost: the window has no component " << name << std::endl;
    return c;
}

} // namespace

int runBatchImport(TForm& window, const HostOptions& options, std::ostream& out, std::ostream& err)
{
    auto* path = component<TFilenameEdit>(window, "fedtPath1", err);
    auto* import = component<QAbstractButton>(window, "btn1", err);
    if (!path || !import)
        return ExitOther;
    const QFileInfo file(options.importFile);
    if (!file.exists()) {
        err << "kxhost: " << QStringLiteral("文件不存在：").toStdString()
            << QDir::toNativeSeparators(options.importFile).toStdString() << std::endl;
        return ExitUsage;
    }
    MessageBoxPrinter messages(out, err);
    path->setFileName(QDir::toNativeSeparators(file.absoluteFilePath()));
#ifdef __GLIBC__
    // A worksheet's cells and request are megabytes, freed sheet after sheet: mapped on their
    // own, they go back to the system at once; in the heap (where glibc moves them once the
    // first is freed) their holes raised the peak by a sheet's worth now and then.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    import->click();
    // Stopped early: a back-office call failed. Reaching the final message after a warning
    // (the workbook could not be read) is no success either, though the window goes on to
    // its final message, and neither is a workbook of which no worksheet was imported.
    if (!window.property("LastImportCompleted").toBool())
        return ExitBackOffice;
    for (const MessageRecord& m : messages.records)
        if (m.flags == 48)
            return ExitOther;
    if (window.property("LastImportedSheets").toStringList().isEmpty())
        return ExitNoRows;
    out << QStringLiteral("导入完成").toStdString() << std::endl;
    return ExitOk;
}

namespace {
// What a batch export checks before it asks the back office, in one place: the ledger sets
// named (the selector offers only those the user may use) and the period. Sets the window's
// selector and dates to them. Returns an exit code, or -1 when the choice stands.
int chooseLedgerSetsAndPeriod(TForm& window, const HostOptions& options, std::ostream& err)
{
    auto* funds = component<TkxCheckComboBox>(window, "cbbztbh", err);
    auto* begin = component<TDatePicker>(window, "dtpBegin", err);
    auto* end = component<TDatePicker>(window, "dtpEnd", err);
    if (!funds || !begin || !end)
        return ExitOther;

    // Only ledger sets the user may work on are offered; anything else the back office refuses.
    QStringList wanted;
    for (const QString& id : options.funds.split(u',', Qt::SkipEmptyParts)) {
        if (!id.trimmed().isEmpty())
            wanted << id.trimmed();
    }
    // What the window refuses to ask for is a usage error here, in the window's words.
    const QString refusal = VoucherSelectionRefusal(wanted.join(TkxCheckComboBox::Separator()), options.from, options.to);
    if (!refusal.isEmpty()) {
        err << "kxhost: " << refusal.toStdString() << std::endl;
        return ExitUsage;
    }
    const QStringList known = funds->ValueList()->items();
    // An empty selector may be a missing dictionary library, not a refused ledger set.
    if (known.isEmpty() && !GetLibProcAddress(QStringLiteral("kxCommon.dll"), QStringLiteral("FillDictionaryToItems"))) {
        err << "kxhost: " << QStringLiteral("无法载入动态库kxCommon.dll中的FillDictionaryToItems函数，无法列出账套").toStdString()
            << std::endl;
        return ExitOther;
    }
    for (const QString& id : wanted) {
        if (!known.contains(id)) {
            err << "kxhost: " << QStringLiteral("账套 %1 不存在或当前用户无权使用").arg(id).toStdString()
                << std::endl;
            return ExitBackOffice;
        }
    }
    funds->setCheckedValues(wanted.join(TkxCheckComboBox::Separator()));
    begin->setDate(options.from);
    end->setDate(options.to);
    return -1;
}

void printNoLines(std::ostream& err)
{
    err << "kxhost: " << QStringLiteral("所选账套和期间没有凭证数据").toStdString() << std::endl;
}

// Chooses the ledger sets and the period and presses "生成". Returns an exit code when that
// failed, or -1 when the grid holds the period's lines.
int generate(TForm& window, const HostOptions& options, std::ostream& err, MessageBoxPrinter& messages)
{
    auto* generateButton = component<QAbstractButton>(window, "btn2", err);
    auto* vouchers = component<TDataSet>(window, "dsHylb", err);
    if (!generateButton || !vouchers)
        return ExitOther;
    if (const int code = chooseLedgerSetsAndPeriod(window, options, err); code >= 0)
        return code;
    generateButton->click();
    if (!messages.records.empty())
        return ExitBackOffice;
    if (!vouchers->active() || vouchers->recordCount() <= 0) {
        printNoLines(err);
        return ExitNoRows;
    }
    return -1;
}

// What the export wrote, as the window's status line says it after "生成", on standard error:
// "kxhost: 共 201 行，其中 10 行没有对应的Sun科目，借方合计 …，贷方合计 …" (the count also when
// it is 0), with "，借方多 …" or "，贷方多 …" when debit and credit differ.
void printTally(std::ostream& err, const VoucherTotals& totals)
{
    QStringList clauses;
    for (const TallyClause& c : VoucherTallyClauses(totals, true))
        clauses << c.text;
    err << "kxhost: " << clauses.join(QStringLiteral("，")).toStdString() << std::endl;
}

// Why --require-mapped wrote nothing.
QString UnmappedRefusal(qint64 lines)
{
    return QStringLiteral("有 %1 行没有对应的Sun科目，目标总账将拒绝这些行，未导出（--require-mapped）").arg(StatusCount(lines));
}

// The caption of the export's messages, as "导出" shows them.
const QString ExportCaption = QStringLiteral("导出Excel");

// The file the export writes: the window's export action asks for it as "导出" does, the save
// dialog answered by --out (a name without extension becomes .xls, as the dialog makes it).
QString exportFileName(QObject& action, const QString& out)
{
    const QString target = QFileInfo(out).absoluteFilePath();
    ScopedSaveDialogAnswerer answer([&](const SaveDialogRequest&) -> std::optional<SaveDialogAnswer> {
        const int index = target.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? 2 : 1;
        return SaveDialogAnswer {target, index};
    });
    QString fileName;
    bool accepted = false;
    if (!QMetaObject::invokeMethod(&action, "AskFileName", Qt::DirectConnection, Q_RETURN_ARG(bool, accepted),
                                   Q_ARG(QString&, fileName)) || !accepted)
        return QString();
    return fileName;
}
} // namespace

int runBatchExport(TForm& window, const HostOptions& options, std::ostream& out, std::ostream& err)
{
    MessageBoxPrinter messages(out, err);
    if (const int code = chooseLedgerSetsAndPeriod(window, options, err); code >= 0)
        return code;
    // The window sets up the export as "生成" does; the lines then go from the back office into
    // the workbook as they come, never into the grid.
    QString request;
    if (!QMetaObject::invokeMethod(&window, "SetUpVoucherExport", Qt::DirectConnection, Q_RETURN_ARG(QString, request))) {
        err << "kxhost: the window cannot set up an export" << std::endl;
        return ExitOther;
    }
    // Refused by the window in its box (already printed): a choice the checks above let pass.
    if (request.isEmpty())
        return ExitUsage;
    QObject* action = window.findChild<QObject*>(QStringLiteral("actExportExcel"));
    if (!action) {
        err << "kxhost: the window has no export action" << std::endl;
        return ExitOther;
    }
    const QString fileName = exportFileName(*action, options.outFile);
    if (fileName.isEmpty()) {
        err << "kxhost: the export did not ask for a file name" << std::endl;
        return ExitOther;
    }
    const auto reportRows = reinterpret_cast<ReportRowsToExcelFunc>(
        GetLibProcAddress(QStringLiteral("kxReport.dll"), QStringLiteral("ReportRowsToExcel")));
    if (!reportRows) {
        kxMsgBox(QStringLiteral("无法载入动态库kxReport.dll中的ReportRowsToExcel函数"), ExportCaption, 16);
        return ExitWriteFailed;
    }
    // The lines are tallied as they stream past: how many lack a target code, debit and credit.
    VoucherTotals totals;
    bool produced = false, refusedUnmapped = false;
    const ReportRowsProducer vouchers = [&](RowsetSink& rows, QString& error) {
        VoucherTallySink tally(rows);
        const int status = BussinessMethod(QStringLiteral("Get_Vouchers"), request, tally, error);
        totals = tally.totals();
        produced = status >= 0;
        // Failing the producer keeps the target as it was and leaves no temporary behind.
        if (produced && options.requireMapped && totals.unmapped > 0) {
            refusedUnmapped = true;
            error = UnmappedRefusal(totals.unmapped);
            return -1;
        }
        return status;
    };
    ReportRowsResult result;
    const QByteArray name = fileName.toUtf8();
    reportRows(action, action->property("ReportView").value<QWidget*>(), name.constData(), &vouchers, &result);
    if (refusedUnmapped) {
        printTally(err, totals);
        err << "kxhost: " << UnmappedRefusal(totals.unmapped).toStdString() << std::endl;
        return ExitUnmapped;
    }
    // What was written, or would have been had the file taken it.
    if (produced && totals.lines > 0
        && (result.outcome == ReportRowsResult::Outcome::Written || result.outcome == ReportRowsResult::Outcome::NotWritten))
        printTally(err, totals);
    switch (result.outcome) {
    case ReportRowsResult::Outcome::Written:
        out << QDir::toNativeSeparators(fileName).toStdString() << std::endl;
        return ExitOk;
    case ReportRowsResult::Outcome::NoRows:
        printNoLines(err);
        return ExitNoRows;
    case ReportRowsResult::Outcome::ProducerFailed:
        // As "生成" shows a refusal of the back office.
        if (!result.error.isEmpty())
            kxMsgBox(result.error, window.caption(), 48);
        return ExitBackOffice;
    case ReportRowsResult::Outcome::NotWritten:
        break;
    }
    kxMsgBox(result.error, ExportCaption, 48);
    return ExitWriteFailed;
}

} // namespace kx::host

namespace kx::host {

int runBatchScreenshot(TForm& window, const HostOptions& options, std::ostream& out, std::ostream& err)
{
    MessageBoxPrinter messages(out, err);
    if (const int code = generate(window, options, err, messages); code >= 0)
        return code;
    window.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QString target = QFileInfo(options.outFile).absoluteFilePath();
    // A window grab is small: encoded in memory, then written in place in one piece.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    try {
        FileReplacement file(target);
        if (!window.grab().save(&buffer, "PNG"))
            file.fail(QString::fromUtf8("无法生成PNG图像"));
        file.write(png);
        file.commit();
    } catch (const Exception& e) {
        err << "kxhost: " << e.message().toStdString() << std::endl;
        return ExitWriteFailed;
    }
    out << QDir::toNativeSeparators(target).toStdString() << std::endl;
    return ExitOk;
}

} // namespace kx::host
