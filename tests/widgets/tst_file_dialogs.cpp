// File-name edit, save dialog and the filter conversion, on real widgets.
#include "platform/widgets/FileDialogFilter.h"
#include "platform/widgets/TFilenameEdit.h"
#include "platform/widgets/TSaveDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace kx;

namespace {
// Descriptions and masks alternate, separated by pipes: this string holds two entries of two
// parts.
const QString kBrowseFilter = QStringLiteral("excel文件|*.xls|dbf文件|*.dbf");
// Here the descriptions already show their masks, in fullwidth parentheses, which the conversion
// must not repeat.
const QString kExcelFilter =
    QStringLiteral("Excel 工作簿97-2003（*.xls）|*.xls|Excel 工作簿（*.xlsx）|*.xlsx");

// Answers the next Qt file dialog that opens: types the name, picks the filter, accepts.
void answerNextFileDialog(const QString& name, const QString& nameFilter, QStringList* seenFilters,
                          QString* seenTitle, QString* seenSelected)
{
    // Must be called before the dialog is opened: the opening call blocks, and the timer fires
    // inside the dialog's event loop. The lambda captures by value because this function has
    // returned by then. The strings behind the pointers are written later, so they must live until
    // the dialog closes.
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        if (seenFilters)
            *seenFilters = dialog->nameFilters();
        if (seenTitle)
            *seenTitle = dialog->windowTitle();
        // Read before a filter is picked below, so it reports the entry the dialog opened with.
        if (seenSelected)
            *seenSelected = dialog->selectedNameFilter();
        if (!nameFilter.isEmpty())
            dialog->selectNameFilter(nameFilter);
        // An empty name plays the user who cancels.
        if (name.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(name);
        // accept() is protected in QFileDialog, so it is invoked by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}
} // namespace

// Two ways of testing the dialogs: an installed answerer takes the place of the dialog and sees
// the request, while the tests with RealDialog in their names open a QFileDialog and answer it
// from a timer.
class FileDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void filterConversion_data();
    void filterConversion();
    void filterMatching();
    void completeFileName_data();
    void completeFileName();

    void saveDialogAnswererSeesSettings();
    void saveDialogCancelled();
    void saveDialogAnswererExtension();
    void saveDialogRealDialog();
    void saveDialogRealDialogOtherFilter();
    void saveDialogRealDialogCancel();

    void filenameEditFileName();
    void filenameEditBrowseAnswered();
    void filenameEditBrowseCancelled();
    void filenameEditRealDialog();
};

void FileDialogsTest::filterConversion_data()
{
    // Each row supplies one run of filterConversion(): the pipe form and the Qt form expected from
    // it.
    QTest::addColumn<QString>("pipe");
    QTest::addColumn<QString>("qt");
    QTest::newRow("browse") << kBrowseFilter
                            << QStringLiteral("excel文件 (*.xls);;dbf文件 (*.dbf)");
    QTest::newRow("fullwidth parentheses holding the masks: shown once, in ASCII ones")
        << kExcelFilter
        << QStringLiteral("Excel 工作簿97-2003 (*.xls);;Excel 工作簿 (*.xlsx)");
    QTest::newRow("fullwidth parentheses holding something else kept")
        << QStringLiteral("表格（旧版）|*.xls") << QStringLiteral("表格（旧版） (*.xls)");
    // Masks are separated by semicolons in the pipe form and by spaces in Qt's.
    QTest::newRow("several masks") << QStringLiteral("表格|*.xls;*.xlsx")
                                   << QStringLiteral("表格 (*.xls *.xlsx)");
    QTest::newRow("description already carrying masks")
        << QStringLiteral("Text (*.txt)|*.txt") << QStringLiteral("Text (*.txt)");
    // A description without a mask accepts all files, hence the lone asterisk.
    QTest::newRow("missing pattern") << QStringLiteral("All") << QStringLiteral("All (*)");
    QTest::newRow("empty") << QString() << QString();
}

void FileDialogsTest::filterConversion()
{
    QFETCH(QString, pipe);
    QFETCH(QString, qt);
    QCOMPARE(FileDialogFilter(pipe).toQtFilter(), qt);
}

void FileDialogsTest::filterMatching()
{
    const FileDialogFilter f(kExcelFilter);
    QCOMPARE(static_cast<int>(f.entries().size()), 2);
    // Entries count from 0 here, whereas the dialogs' filterIndex counts from 1. Matching ignores
    // case and accepts a full path.
    QVERIFY(f.matches(0, QStringLiteral("/a/b/凭证.XLS")));
    // The mask has to match to the end of the name: *.xls does not take .xlsx.
    QVERIFY(!f.matches(0, QStringLiteral("/a/b/凭证.xlsx")));
    QVERIFY(f.matches(1, QStringLiteral("凭证.xlsx")));
    // An index past the last entry matches nothing and is no error.
    QVERIFY(!f.matches(2, QStringLiteral("凭证.xlsx")));
    QCOMPARE(f.plainExtension(0), QStringLiteral(".xls"));
    QCOMPARE(f.plainExtension(1), QStringLiteral(".xlsx"));
    // The mask *.* names no particular extension, so there is none to append.
    QCOMPARE(FileDialogFilter(QStringLiteral("All|*.*")).plainExtension(0), QString());
    // The default extension may be given as a mask or as a bare word. Both become .xls with its
    // dot, and an empty one stays empty.
    QCOMPARE(normalizedExtension(QStringLiteral("*.xls")), QStringLiteral(".xls"));
    QCOMPARE(normalizedExtension(QStringLiteral("xls")), QStringLiteral(".xls"));
    QCOMPARE(normalizedExtension(QString()), QString());
}

void FileDialogsTest::completeFileName_data()
{
    QTest::addColumn<QString>("chosen");
    // Counts from 1, so 1 stands for the .xls entry and 2 for the .xlsx entry.
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no extension, first filter") << "/t/凭证数据导出[2024-01-01至2024-01-31]" << 1
                                                << "/t/凭证数据导出[2024-01-01至2024-01-31].xls";
    QTest::newRow("no extension, second filter") << "/t/a" << 2 << "/t/a.xlsx";
    QTest::newRow("extension of the chosen filter") << "/t/a.xls" << 1 << "/t/a.xls";
    // An extension known to any entry of the filter is kept, even if another entry is chosen;
    // otherwise this would become a.xlsx.xls.
    QTest::newRow("extension of the other filter kept") << "/t/a.xlsx" << 1 << "/t/a.xlsx";
    QTest::newRow("upper case extension") << "/t/a.XLS" << 1 << "/t/a.XLS";
    // .2024 belongs to no entry, so it counts as part of the name and .xls is appended, not put in
    // its place.
    QTest::newRow("unknown extension gets one") << "/t/report.2024" << 1 << "/t/report.2024.xls";
    // A dot in a folder's name must not be taken for the start of an extension.
    QTest::newRow("dot in the folder only") << "/t.d/a" << 1 << "/t.d/a.xls";
    QTest::newRow("empty stays empty") << "" << 1 << "";
}

void FileDialogsTest::completeFileName()
{
    QFETCH(QString, chosen);
    QFETCH(int, filterIndex);
    QFETCH(QString, expected);
    // The default extension is *.xls in every row, yet the row with filter 2 expects .xlsx: the
    // chosen filter goes before the default.
    QCOMPARE(TSaveDialog::completeFileName(chosen, kExcelFilter, filterIndex, QStringLiteral("*.xls")),
             expected);
}

void FileDialogsTest::saveDialogAnswererSeesSettings()
{
    // Declared before the answerer, which writes to it by reference and so must be gone first.
    SaveDialogRequest seen;
    ScopedSaveDialogAnswerer scope([&](const SaveDialogRequest& r) -> std::optional<SaveDialogAnswer> {
        seen = r;
        // The name already ends in an extension the filter knows, so execute() has nothing to add
        // to it.
        return SaveDialogAnswer {QStringLiteral("/导出/x.xlsx"), 0};
    });
    TSaveDialog dlg;
    dlg.setTitle(QStringLiteral("导出"));
    dlg.setFilter(kExcelFilter);
    dlg.setDefaultExt(QStringLiteral("*.xls"));
    dlg.setOptions(ofOverwritePrompt | ofHideReadOnly);
    dlg.setFileName(QStringLiteral("凭证数据导出[2024-01-01至2024-01-31]"));
    QVERIFY(dlg.execute());
    QCOMPARE(seen.title, QStringLiteral("导出"));
    QCOMPARE(seen.filter, kExcelFilter);
    // No index was set on the dialog, so the request carries the default, the first entry.
    QCOMPARE(seen.filterIndex, 1);
    QCOMPARE(seen.defaultExt, QStringLiteral("*.xls"));
    QVERIFY(seen.options & ofOverwritePrompt);
    QCOMPARE(seen.fileName, QStringLiteral("凭证数据导出[2024-01-01至2024-01-31]"));
    QCOMPARE(dlg.fileName(), QStringLiteral("/导出/x.xlsx"));
}

void FileDialogsTest::saveDialogCancelled()
{
    // An empty optional stands for cancelling: execute() returns false and the proposed name
    // remains.
    ScopedSaveDialogAnswerer scope([](const SaveDialogRequest&) { return std::optional<SaveDialogAnswer>(); });
    TSaveDialog dlg;
    dlg.setFileName(QStringLiteral("proposed"));
    QVERIFY(!dlg.execute());
    QCOMPARE(dlg.fileName(), QStringLiteral("proposed"));
}

void FileDialogsTest::saveDialogAnswererExtension()
{
    ScopedSaveDialogAnswerer scope([](const SaveDialogRequest&) {
        // The name comes without an extension and with the second entry chosen, so it must end in
        // .xlsx in spite of the default *.xls. The chosen index is also stored in the dialog.
        return std::optional<SaveDialogAnswer>(SaveDialogAnswer {QStringLiteral("/导出/out"), 2});
    });
    TSaveDialog dlg;
    dlg.setFilter(kExcelFilter);
    dlg.setDefaultExt(QStringLiteral("*.xls"));
    QVERIFY(dlg.execute());
    QCOMPARE(dlg.fileName(), QStringLiteral("/导出/out.xlsx"));
    QCOMPARE(dlg.filterIndex(), 2);
}

void FileDialogsTest::saveDialogRealDialog()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList filters;
    QString title, selected;
    // Queued before execute(), which blocks. The empty filter leaves the dialog's own initial
    // choice in place, so the name ends in .xls.
    answerNextFileDialog(dir.filePath(QStringLiteral("凭证")), QString(), &filters, &title, &selected);
    TSaveDialog dlg;
    dlg.setTitle(QStringLiteral("导出"));
    dlg.setFilter(kExcelFilter);
    dlg.setDefaultExt(QStringLiteral("*.xls"));
    dlg.setOptions(ofOverwritePrompt);
    dlg.setFileName(QStringLiteral("proposed"));
    QVERIFY(dlg.execute());
    QCOMPARE(title, QStringLiteral("导出"));
    // Qt separates filter entries with two semicolons, so splitting the converted string there
    // gives the list the dialog should show.
    QCOMPARE(filters, FileDialogFilter(kExcelFilter).toQtFilter().split(QStringLiteral(";;")));
    QCOMPARE(selected, filters.value(0));
    QCOMPARE(dlg.fileName(), dir.filePath(QStringLiteral("凭证.xls")));
    QCOMPARE(dlg.filterIndex(), 1);
}

void FileDialogsTest::saveDialogRealDialogOtherFilter()
{
    QTemporaryDir dir;
    const FileDialogFilter f(kExcelFilter);
    // qtEntry() counts from 0, so 1 is the .xlsx entry, which the dialog then reports as
    // filterIndex 2.
    answerNextFileDialog(dir.filePath(QStringLiteral("b")), f.qtEntry(1), nullptr, nullptr, nullptr);
    TSaveDialog dlg;
    dlg.setFilter(kExcelFilter);
    dlg.setDefaultExt(QStringLiteral("*.xls"));
    QVERIFY(dlg.execute());
    QCOMPARE(dlg.filterIndex(), 2);
    QCOMPARE(dlg.fileName(), dir.filePath(QStringLiteral("b.xlsx")));
}

void FileDialogsTest::saveDialogRealDialogCancel()
{
    // The empty name makes the helper reject the dialog.
    answerNextFileDialog(QString(), QString(), nullptr, nullptr, nullptr);
    TSaveDialog dlg;
    dlg.setFilter(kExcelFilter);
    dlg.setFileName(QStringLiteral("kept"));
    QVERIFY(!dlg.execute());
    QCOMPARE(dlg.fileName(), QStringLiteral("kept"));
}

void FileDialogsTest::filenameEditFileName()
{
    TFilenameEdit edit;
    QSignalSpy spy(&edit, &TFilenameEdit::fileNameChanged);
    edit.setFileName(QStringLiteral("/数据/对应.xls"));
    QCOMPARE(edit.fileName(), QStringLiteral("/数据/对应.xls"));
    QCOMPARE(edit.lineEdit()->text(), QStringLiteral("/数据/对应.xls"));
    edit.setFileName(QStringLiteral("/数据/对应.xls"));
    // Setting the same name again emits nothing, so two calls give one signal. The count is
    // checked before the typing below.
    QCOMPARE(spy.count(), 1);
    // The text cursor stands at the end, so the typed x turns .xls into .xlsx. fileName() follows
    // what is typed as well as what is set.
    QTest::keyClicks(edit.lineEdit(), QStringLiteral("x"));
    QCOMPARE(edit.fileName(), QStringLiteral("/数据/对应.xlsx"));
}

void FileDialogsTest::filenameEditBrowseAnswered()
{
    TFilenameEdit edit;
    edit.setFilter(kBrowseFilter);
    edit.setFileName(QStringLiteral("/old.xls"));
    OpenDialogRequest seen;
    // The answerer is static, shared by all file-name edits, and this one refers to a local
    // variable. The previous one is therefore put back right after the click, before any check can
    // leave the function.
    const auto previous = TFilenameEdit::setBrowseAnswerer([&](const OpenDialogRequest& r) {
        seen = r;
        return std::optional<QString>(QStringLiteral("/新/对应.dbf"));
    });
    QTest::mouseClick(edit.browseButton(), Qt::LeftButton);
    TFilenameEdit::setBrowseAnswerer(previous);
    // The answerer receives the filter already converted to Qt's form, along with the current
    // name.
    QCOMPARE(seen.qtFilter, QStringLiteral("excel文件 (*.xls);;dbf文件 (*.dbf)"));
    QCOMPARE(seen.fileName, QStringLiteral("/old.xls"));
    QCOMPARE(edit.fileName(), QStringLiteral("/新/对应.dbf"));
}

void FileDialogsTest::filenameEditBrowseCancelled()
{
    TFilenameEdit edit;
    edit.setFileName(QStringLiteral("/old.xls"));
    const auto previous = TFilenameEdit::setBrowseAnswerer(
        [](const OpenDialogRequest&) { return std::optional<QString>(); });
    // Cancelling makes browse() return false and leaves the old name in the edit.
    QVERIFY(!edit.browse());
    TFilenameEdit::setBrowseAnswerer(previous);
    QCOMPARE(edit.fileName(), QStringLiteral("/old.xls"));
}

void FileDialogsTest::filenameEditRealDialog()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("对应.xls"));
    // An empty file is created so that the dialog for opening has an existing file to accept.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    TFilenameEdit edit;
    edit.setFilter(kBrowseFilter);
    QStringList filters;
    answerNextFileDialog(path, QString(), &filters, nullptr, nullptr);
    QVERIFY(edit.browse());
    QCOMPARE(filters, QStringList({QStringLiteral("excel文件 (*.xls)"), QStringLiteral("dbf文件 (*.dbf)")}));
    QCOMPARE(edit.fileName(), path);
}

QTEST_MAIN(FileDialogsTest)
#include "tst_file_dialogs.moc"
