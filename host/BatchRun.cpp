#include "host/BatchRun.h"

#include "host/ExitCodes.h"
#include "kxExportToSun/window/VoucherSelection.h"
#include "packages/kxLib/kxLib.h"
#include "packages/kxmoLib/LibraryLoader.h"
#include "platform/components/TForm.h"
#include "platform/core/Exception.h"
#include "platform/core/FileReplacement.h"
#include "platform/data/TDataSet.h"
#include "platform/widgets/TDatePicker.h"
#include "platform/widgets/TFilenameEdit.h"
#include "platform/widgets/TSaveDialog.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCoreApplication>
#include <QPixmap>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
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
// Checks the ledger sets, sets the dates and presses "生成". Returns an exit code when that
// failed, or -1 when the grid holds the period's lines.
int generate(TForm& window, const HostOptions& options, std::ostream& err, MessageBoxPrinter& messages)
{
    auto* funds = component<TkxCheckComboBox>(window, "cbbztbh", err);
    auto* begin = component<TDatePicker>(window, "dtpBegin", err);
    auto* end = component<TDatePicker>(window, "dtpEnd", err);
    auto* generateButton = component<QAbstractButton>(window, "btn2", err);
    auto* vouchers = component<TDataSet>(window, "dsHylb", err);
    if (!funds || !begin || !end || !generateButton || !vouchers)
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

    generateButton->click();
    if (!messages.records.empty())
        return ExitBackOffice;
    if (!vouchers->active() || vouchers->recordCount() <= 0) {
        err << "kxhost: " << QStringLiteral("所选账套和期间没有凭证数据").toStdString() << std::endl;
        return ExitNoRows;
    }
    return -1;
}
} // namespace

int runBatchExport(TForm& window, const HostOptions& options, std::ostream& out, std::ostream& err)
{
    auto* exportButton = component<QAbstractButton>(window, "btn3", err);
    if (!exportButton)
        return ExitOther;
    MessageBoxPrinter messages(out, err);
    if (const int code = generate(window, options, err, messages); code >= 0)
        return code;

    const QString target = QFileInfo(options.outFile).absoluteFilePath();
    QString written;
    ScopedSaveDialogAnswerer answer([&](const SaveDialogRequest& r) -> std::optional<SaveDialogAnswer> {
        const int index = target.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? 2 : 1;
        written = TSaveDialog::completeFileName(target, r.filter, index, r.defaultExt);
        return SaveDialogAnswer {target, index};
    });
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    exportButton->click();
    if (written.isEmpty()) {
        err << "kxhost: the export did not ask for a file name" << std::endl;
        return ExitOther;
    }
    const QFileInfo result(written);
    if (!messages.records.empty() || !result.exists() || result.lastModified() < started)
        return ExitWriteFailed;
    out << QDir::toNativeSeparators(written).toStdString() << std::endl;
    return ExitOk;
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
