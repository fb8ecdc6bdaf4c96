/*
 * Runs a save dialog, or an installed answerer in its place, on the settings held in request_, and
 * writes the accepted name and filter index back there. Both paths end in completeFileName, so the
 * extension rule is the same for either. A cancelled run returns false and leaves request_ as it
 * was.
 */
#include "platform/widgets/TSaveDialog.h"

#include "platform/widgets/FileDialogFilter.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace kx {

namespace {
TSaveDialog::Answerer& answererSlot()
{
    static TSaveDialog::Answerer a;
    return a;
}
// The suffix follows the filter chosen when the name is accepted, so that the overwrite
// prompt asks about the name that will be written.
class SuffixFollowingDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    // Not owned; the filter must outlive the dialog, which execute ensures by declaring it first.
    const FileDialogFilter* filter = nullptr;
    QString defaultExt;

    void accept() override
    {
        QString ext = filter ? filter->plainExtension(filter->indexOfQtEntry(selectedNameFilter()))
                             : QString();
        if (ext.isEmpty())
            ext = defaultExt;
        // Qt takes the suffix without its dot, so ".xls" is passed as "xls". It must be set before
        // the base accept, which completes the name with it.
        setDefaultSuffix(ext.mid(1));
        QFileDialog::accept();
    }
};
} // namespace

TSaveDialog::TSaveDialog(QObject* owner) : QObject(owner) {}

TSaveDialog::Answerer TSaveDialog::setAnswerer(Answerer answerer)
{
    Answerer previous = std::move(answererSlot());
    answererSlot() = std::move(answerer);
    return previous;
}

const TSaveDialog::Answerer& TSaveDialog::answerer() { return answererSlot(); }

// With "excel|*.xls|dbf|*.dbf" and index 1, "report" becomes "report.xls" and "report.v2" becomes
// "report.v2.xls", while "report.dbf" stays because it matches the second entry.
QString TSaveDialog::completeFileName(const QString& chosen, const QString& filter,
                                      int filterIndex, const QString& defaultExt)
{
    if (chosen.isEmpty())
        return chosen;
    const FileDialogFilter f(filter);
    const int index = filterIndex - 1;
    if (f.matches(index, chosen))
        return chosen;
    // A name already carrying the extension of another entry of the filter keeps it: the user
    // typed it on purpose.
    for (int i = 0; i < static_cast<int>(f.entries().size()); ++i)
        if (i != index && !f.plainExtension(i).isEmpty() && f.matches(i, chosen))
            return chosen;
    QString ext = f.plainExtension(index);
    if (ext.isEmpty())
        ext = normalizedExtension(defaultExt);
    // With no extension to add, or one already there in either case, the name is returned
    // unchanged.
    if (ext.isEmpty() || QFileInfo(chosen).fileName().endsWith(ext, Qt::CaseInsensitive))
        return chosen;
    return chosen + ext;
}

bool TSaveDialog::execute(QWidget* parent)
{
    if (const Answerer& a = answererSlot()) {
        const std::optional<SaveDialogAnswer> answer = a(request_);
        if (!answer || answer->fileName.isEmpty())
            return false;
        const int index = answer->filterIndex > 0 ? answer->filterIndex : request_.filterIndex;
        request_.filterIndex = index;
        request_.fileName =
            completeFileName(answer->fileName, request_.filter, index, request_.defaultExt);
        return true;
    }

    const FileDialogFilter f(request_.filter);
    SuffixFollowingDialog dialog(parent, request_.title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's option is the negative of ofOverwritePrompt, so without that flag an existing file is
    // accepted without a question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(request_.options & ofOverwritePrompt));
    if (!f.isEmpty()) {
        dialog.setNameFilter(f.toQtFilter());
        // An index outside the list picks the nearest entry: with two entries, 0 selects the first
        // and 5 the second.
        const int index = qBound(1, request_.filterIndex, static_cast<int>(f.entries().size()));
        dialog.selectNameFilter(f.qtEntry(index - 1));
    }
    dialog.filter = &f;
    dialog.defaultExt = normalizedExtension(request_.defaultExt);
    const QFileInfo proposed(request_.fileName);
    // An explicit initialDir wins over the folder of the proposed name.
    if (!request_.initialDir.isEmpty())
        dialog.setDirectory(request_.initialDir);
    else if (proposed.isAbsolute())
        dialog.setDirectory(proposed.absolutePath());
    if (!request_.fileName.isEmpty())
        dialog.selectFile(proposed.isAbsolute() ? request_.fileName : proposed.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // The index is stored before the name is completed, because the call below reads it; an
    // unknown filter text keeps the requested index.
    const int chosenIndex = f.indexOfQtEntry(dialog.selectedNameFilter());
    if (chosenIndex >= 0)
        request_.filterIndex = chosenIndex + 1;
    request_.fileName = completeFileName(QDir::toNativeSeparators(dialog.selectedFiles().first()),
                                         request_.filter, request_.filterIndex, request_.defaultExt);
    return true;
}

} // namespace kx
