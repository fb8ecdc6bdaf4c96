// The export actions against a stand-in report library on the configured library path, and
// without one. This program does not sit beside the real libraries.
#include "FakeReportLibrary.h"

#include "kxExportToSun/export/kxExportUtils_NEW.h"
#include "packages/kxLib/MsgBox.h"
#include "packages/kxmoLib/LibraryLoader.h"
#include "platform/widgets/TSaveDialog.h"

#include <QFile>
#include <QFrame>
#include <QTemporaryDir>
#include <QDir>
#include <QFileInfo>
#include <QtTest>
#include <memory>

using namespace kx;

namespace {
struct Box {
    QString text;
    QString caption;
    int flags;
};

// Derived from the base only, to show the message names the object's own class.
class TRepExportOther : public TRepExportAction {
    Q_OBJECT
public:
    using TRepExportAction::TRepExportAction;
    // Counted after the base call, so it rises only if that call returns normally. noViewMessage()
    // relies on this: with no view set the count must stay 0.
    int exports = 0;
    void DoExport() override
    {
        TRepExportAction::DoExport();
        ++exports;
    }
};
} // namespace

class ExportActionsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase() once, init() and cleanup() around each test or data row, and the
    // other slots in the order declared here. A slot ending in _data fills the table for the test
    // of the same name.
    void initTestCase();
    void init();
    void cleanup();

    void missingLibrary(); // runs first: nothing on the library path yet
    void useFakeLibrary();

    void constructorDefaults();
    void publishedProperties();
    void noViewMessage_data();
    void noViewMessage();
    void defaultFileWithoutDialog();
    void emptyDefaultFileAsks();
    void saveFileDlgAsksWithDefaultProposed();
    void dialogOpensWhereAndAsTheLastNameWasChosen();
    void chosenNameGetsExtension_data();
    void chosenNameGetsExtension();
    void cancelStopsSilently();
    void readOnlyTargetMadeWritable();
    void libraryFailure_data();
    void libraryFailure();
    void doExportClearsCancelled();
    void ownExecuteHandlerReplacesExport();
    void derivedDoExportRunsVirtually();

private:
    FakeReportState* state() const { return state_; }

    // Points into the loaded library and is not freed here. It is null until useFakeLibrary() has
    // run, so a later test run on its own has no record to read.
    FakeReportState* state_ = nullptr;
    // Boxes in the order they were raised, added by the handler that init() installs. An empty
    // list at the end of a test means the user was told nothing.
    std::vector<Box> shown_;
    // Held by pointer so that the handler can be installed in init() and dropped in cleanup(),
    // instead of living as long as the test object.
    std::unique_ptr<ScopedMsgBoxHandler> boxes_;
    QFrame view_;
    // Shared by the whole run and deleted with the test object. Tests use different file names in
    // it so that one test's file does not turn up in another.
    QTemporaryDir dir_;
};

// Clears both the configured paths and the inherited variable, so that the environment of the test
// run cannot supply a library to missingLibrary().
void ExportActionsTest::initTestCase()
{
    SetLibrarySearchPaths({});
    qunsetenv("KX_LIBRARY_PATH");
}

void ExportActionsTest::init()
{
    shown_.clear();
    // boxes_ is empty here because cleanup() reset it. Otherwise make_unique would build the new
    // handler before the old one was destroyed, and their scopes would overlap.
    boxes_ = std::make_unique<ScopedMsgBoxHandler>(
        [this](const QString& text, const QString& caption, int flags) {
            shown_.push_back({text, caption, flags});
        });
    // Overwrites the record in place, since the library keeps using the same address. This also
    // restores the default answer, success with no text, so a failure set up by one test does not
    // reach the next. The first two tests run with no record yet.
    if (state_)
        *state_ = FakeReportState {};
}

void ExportActionsTest::cleanup() { boxes_.reset(); }

void ExportActionsTest::missingLibrary()
{
    TRepExportExcel action;
    action.setReportView(&view_);
    action.setDefaultFile(dir_.filePath(QStringLiteral("a.xlsx")));
    int asked = 0;
    // An empty answer counts as a cancelled dialog. An unexpected question is therefore counted
    // and ends at once instead of blocking the run.
    ScopedSaveDialogAnswerer answer([&](const SaveDialogRequest&) {
        ++asked;
        return std::optional<SaveDialogAnswer>();
    });
    // execute() returns true even though nothing was exported: its result does not report a failed
    // export, the message box does.
    QVERIFY(action.execute());
    QCOMPARE(asked, 0);
    QCOMPARE(shown_.size(), size_t(1));
    QCOMPARE(shown_[0].text, QStringLiteral("无法载入动态库kxReport.dll中的ReportToExcel函数"));
    QCOMPARE(shown_[0].caption, QStringLiteral("导出Excel"));
    QCOMPARE(shown_[0].flags, 16);
}

void ExportActionsTest::useFakeLibrary()
{
    const QString dir = qEnvironmentVariable("KX_FAKE_LIB_DIR");
    QVERIFY2(!dir.isEmpty(), "KX_FAKE_LIB_DIR names the stand-in library's folder");
    SetLibrarySearchPaths({dir});
    // Looked up under kxReport.dll, the name in the missing-library message, so that the record
    // belongs to the library the action calls. The cast is unchecked: the exported function must
    // have exactly the signature of FakeReportStateProc.
    auto proc = reinterpret_cast<FakeReportStateProc>(
        GetLibProcAddress(QStringLiteral("kxReport.dll"), QStringLiteral("FakeReport_state")));
    QVERIFY(proc);
    state_ = proc();
    QVERIFY(state_);
}

void ExportActionsTest::constructorDefaults()
{
    QObject owner;
    // Not deleted here: the parent deletes it when owner goes out of scope.
    auto* action = new TRepExportExcel(&owner);
    QCOMPARE(action->parent(), &owner);
    QCOMPARE(action->caption(), QStringLiteral("导出Excel"));
    QCOMPARE(action->defaultFile(), QString());
    QVERIFY(!action->saveFileDlg());
    QVERIFY(!action->showTitle());
    QCOMPARE(action->reportTitle(), QString());
    QCOMPARE(action->reportView(), nullptr);
    QVERIFY(!action->cancelled());
    // The export hangs on OnExecute, which the constructor binds to ExportExecute(). This is why
    // ownExecuteHandlerReplacesExport() can replace the whole export by assigning another handler.
    QVERIFY(action->OnExecute.isBoundTo(static_cast<TRepExportAction*>(action),
                                        &TRepExportAction::ExportExecute));
    TRepExportAction base;
    QCOMPARE(base.caption(), QString());
    QVERIFY(base.OnExecute.isBoundTo(&base, &TRepExportAction::ExportExecute));
}

void ExportActionsTest::publishedProperties()
{
    TRepExportExcel action;
    // setProperty() returns true only for a property declared in the class. An unknown name would
    // become a dynamic property and return false, so these checks also catch a renamed property.
    QVERIFY(action.setProperty("DefaultFile", QStringLiteral("f")));
    QVERIFY(action.setProperty("SaveFileDlg", true));
    QVERIFY(action.setProperty("ReportTitle", QStringLiteral("凭证数据导出")));
    QVERIFY(action.setProperty("ShowTitle", true));
    QVERIFY(action.setProperty("ReportView", QVariant::fromValue<QWidget*>(&view_)));
    QCOMPARE(action.defaultFile(), QStringLiteral("f"));
    QVERIFY(action.saveFileDlg());
    QCOMPARE(action.property("ReportTitle").toString(), QStringLiteral("凭证数据导出"));
    QVERIFY(action.property("ShowTitle").toBool());
    QCOMPARE(action.reportView(), &view_);
    // Declaration order of the published properties.
    const QMetaObject* mo = action.metaObject();
    QStringList names;
    // Inherited properties are numbered first, so starting at the base's count leaves those
    // TRepExportExcel declares itself. ReportView is settable above yet missing from the list
    // below, so it is inherited.
    for (int i = TRepExportAction::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i)
        names << QString::fromLatin1(mo->property(i).name());
    QCOMPARE(names, QStringList({"DefaultFile", "SaveFileDlg", "ReportTitle", "ShowTitle"}));
}

void ExportActionsTest::noViewMessage_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("excel") << "excel"
                           << "TRepExportExcel:未对ReportView赋值，程序调用失败。";
    QTest::newRow("base") << "base"
                          << "TRepExportAction:未对ReportView赋值，程序调用失败。";
    QTest::newRow("derived") << "derived"
                             << "TRepExportOther:未对ReportView赋值，程序调用失败。";
}

void ExportActionsTest::noViewMessage()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    std::unique_ptr<TRepExportAction> action;
    if (kind == QStringLiteral("excel")) {
        auto* excel = new TRepExportExcel;
        // Asks for the dialog on purpose: with asked still 0 at the end, the view must have been
        // checked before the user was asked for a name.
        excel->setSaveFileDlg(true);
        action.reset(excel);
    } else if (kind == QStringLiteral("base")) {
        action = std::make_unique<TRepExportAction>();
    } else {
        action = std::make_unique<TRepExportOther>();
    }
    int asked = 0;
    ScopedSaveDialogAnswerer answer([&](const SaveDialogRequest&) {
        ++asked;
        return std::optional<SaveDialogAnswer>();
    });
    action->execute();
    QCOMPARE(shown_.size(), size_t(1));
    QCOMPARE(shown_[0].text, text);
    QCOMPARE(shown_[0].caption, QStringLiteral("调用失败"));
    QCOMPARE(shown_[0].flags, 16);
    QCOMPARE(asked, 0);
    QCOMPARE(state()->calls, 0);
    if (auto* other = qobject_cast<TRepExportOther*>(action.get()))
        QCOMPARE(other->exports, 0);
}

void ExportActionsTest::defaultFileWithoutDialog()
{
    TRepExportExcel action;
    action.setReportView(&view_);
    // The folder need not exist, because the test compares just the name handed to the library.
    // The name must arrive unchanged and without a question.
    action.setDefaultFile(QStringLiteral("/导出/凭证.xlsx"));
    action.setReportTitle(QStringLiteral("标题"));
    action.setShowTitle(true);
    int asked = 0;
    ScopedSaveDialogAnswerer answer([&](const SaveDialogRequest&) {
        ++asked;
        return std::optional<SaveDialogAnswer>();
    });
    action.execute();
    QCOMPARE(asked, 0);
    QCOMPARE(state()->calls, 1);
    QCOMPARE(state()->action, &action);
    QCOMPARE(state()->view, &view_);
    QCOMPARE(state()->fileName, QStringLiteral("/导出/凭证.xlsx"));
    QCOMPARE(state()->errorOnEntry, QString());
    QCOMPARE(state()->reportTitle, QStringLiteral("标题"));
    QVERIFY(state()->showTitle);
    QVERIFY(shown_.empty());
}

void ExportActionsTest::emptyDefaultFileAsks()
{
    TRepExportExcel action;
    action.setReportView(&view_);
    QList<SaveDialogRequest> asked;
    ScopedSaveDialogAnswerer answer([&](const SaveDialogRequest& r) {
        asked.append(r);
        // With no default file the action has to ask even though SaveFileDlg is off, and the
        // answer becomes the export's target.
        return std::optional<SaveDialogAnswer>(SaveDialogAnswer {dir_.filePath(QStringLiteral("b.xlsx")), 2});
    });
    action.execute();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, QStringLiteral("导出Excel"));
    QCOMPARE(asked[0].fileName, QString());
    QCOMPARE(state()->fileName, dir_.filePath(QStringLiteral("b.xlsx")));
}

void ExportActionsTest::saveFileDlgAsksWithDefaultProposed()
{
    TRepExportExcel action;
    action.setReportView(&view_);
    action.setCaption(QStringLiteral("导出"));
    action.setSaveFileDlg(true);
    // SaveFileDlg forces the question although a default is set. The default is merely proposed,
    // full path included; the library must get the answered c.xls instead.
    action.setDefaultFile(QStringLiteral("/完整/路径/凭证数据导出[2024-01-01至2024-01-31]"));
    QList<SaveDialogRequest> asked;
    ScopedSaveDialogAnswerer answer([&](const SaveDialogRequest& r) {
        asked.append(r);
        return std::optional<SaveDialogAnswer>(SaveDialogAnswer {dir_.filePath(QStringLiteral("c.xls")), 0});
    });
    action.execute();
    QCOMPARE(asked.size(), 1);
    const SaveDialogRequest& r = asked[0];
    QCOMPARE(r.title, QStringLiteral("导出"));
    QCOMPARE(r.filter, QStringLiteral("Excel 工作簿97-2003（*.xls）|*.xls|Excel 工作簿（*.xlsx）|*.xlsx"));
    // Filter indexes count from 1 over the name and pattern pairs: 1 is *.xls, 2 is *.xlsx.
    QCOMPARE(r.filterIndex, 1);
    QCOMPARE(r.defaultExt, QStringLiteral("*.xls"));
    QVERIFY(r.options & ofOverwritePrompt);
    QCOMPARE(r.fileName, QStringLiteral("/完整/路径/凭证数据导出[2024-01-01至2024-01-31]"));
    QCOMPARE(state()->calls, 1);
    QCOMPARE(state()->fileName, dir_.filePath(QStringLiteral("c.xls")));
}

void ExportActionsTest::dialogOpensWhereAndAsTheLastNameWasChosen()
{
    TRepExportExcel action;
    action.setReportView(&view_);
    action.setSaveFileDlg(true);
    QStringList events;
    action.OnFileChosen = TNotifyEvent::fromFunction([&](QObject* sender) {
        QCOMPARE(sender, &action);
        // Records the library's call count at the moment of the event, which shows whether the
        // event came before or after the library ran.
        events << QStringLiteral("chosen:%1:%2:%3").arg(action.initialDir()).arg(action.filterIndex()).arg(state()->calls);
    });
    action.OnExported = TNotifyEvent::fromFunction([&](QObject*) {
        events << QStringLiteral("exported:%1:%2").arg(action.exportedFile()).arg(state()->calls);
    });
    QList<SaveDialogRequest> asked;
    // Captured by reference, so assigning it changes the next dialog's answer. It starts empty,
    // which makes the first execute() a cancel.
    std::optional<SaveDialogAnswer> answer;
    ScopedSaveDialogAnswerer answering([&](const SaveDialogRequest& r) {
        asked.append(r);
        return answer;
    });

    // Nothing remembered: a folder that does not depend on where the program was started.
    const QString other = dir_.filePath(QStringLiteral("其他"));
    QVERIFY(QDir().mkpath(other));
    const QString started = QDir::currentPath();
    QVERIFY(QDir::setCurrent(other));
    action.execute();
    // The working directory belongs to the whole process, so it is put back before the results are
    // checked; a failed check leaves the function at once.
    QVERIFY(QDir::setCurrent(started));
    QCOMPARE(asked.size(), 1);
    QVERIFY(!asked[0].initialDir.isEmpty());
    QVERIFY(asked[0].initialDir != other);
    QVERIFY(QFileInfo(asked[0].initialDir).isDir());
    QCOMPARE(asked[0].filterIndex, 1);
    QVERIFY(events.isEmpty()); // cancelled: nothing chosen, nothing taken over
    QCOMPARE(action.initialDir(), QString());

    // Told folder and type: asked with them; the accepted name's folder and type are taken over
    // and told before the library runs, the written file after.
    const int before = state()->calls;
    action.setInitialDir(dir_.path());
    action.setFilterIndex(2);
    // Answers with type 1 although type 2 was proposed, and with a name without extension. The
    // answered type wins: "d" becomes "d.xls" and filterIndex() becomes 1. With before at 0, the
    // events end in ":1:0" for chosen and ":1" for exported.
    answer = SaveDialogAnswer {QDir(other).filePath(QStringLiteral("d")), 1};
    action.execute();
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[1].initialDir, dir_.path());
    QCOMPARE(asked[1].filterIndex, 2);
    const QString written = QDir(other).filePath(QStringLiteral("d.xls"));
    QCOMPARE(state()->fileName, written);
    QCOMPARE(events, (QStringList {QStringLiteral("chosen:%1:1:%2").arg(other).arg(before),
                                   QStringLiteral("exported:%1:%2").arg(written).arg(before + 1)}));
    QCOMPARE(action.exportedRows(), 0); // this library tells no counts

    // A failed export is chosen but not exported.
    events.clear();
    state()->result = false;
    state()->errorText = QStringLiteral("磁盘已满");
    action.execute();
    state()->result = true;
    state()->errorText.clear();
    QCOMPARE(events.size(), 1);
    QVERIFY(events[0].startsWith(QStringLiteral("chosen:")));
    // The earlier export had left d.xls here; a failed one must clear it, so that a caller does
    // not take the old file for a new result.
    QCOMPARE(action.exportedFile(), QString());
}

void ExportActionsTest::chosenNameGetsExtension_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QString>("passed");
    QTest::newRow("97-2003 filter") << "/t/凭证数据导出[2024-01-01至2024-01-31]" << 1
                                    << "/t/凭证数据导出[2024-01-01至2024-01-31].xls";
    QTest::newRow("current filter") << "/t/d" << 2 << "/t/d.xlsx";
    // An extension already typed wins over the filter: type 1 alone would give .xls, but d.xlsx
    // stays as it is.
    QTest::newRow("extension kept") << "/t/d.xlsx" << 1 << "/t/d.xlsx";
}

void ExportActionsTest::chosenNameGetsExtension()
{
    QFETCH(QString, chosen);
    QFETCH(int, filterIndex);
    QFETCH(QString, passed);
    TRepExportExcel action;
    action.setReportView(&view_);
    action.setSaveFileDlg(true);
    ScopedSaveDialogAnswerer answer([&](const SaveDialogRequest&) {
        return std::optional<SaveDialogAnswer>(SaveDialogAnswer {chosen, filterIndex});
    });
    QString name;
    QVERIFY(action.AskFileName(name));
    QCOMPARE(name, passed);
    // Asks a second time, so the direct call and the whole export must both arrive at the same
    // name.
    action.execute();
    QCOMPARE(state()->fileName, passed);
}

void ExportActionsTest::cancelStopsSilently()
{
    TRepExportExcel action;
    action.setReportView(&view_);
    action.setSaveFileDlg(true);
    action.setDefaultFile(QStringLiteral("x"));
    ScopedSaveDialogAnswerer answer([](const SaveDialogRequest&) { return std::optional<SaveDialogAnswer>(); });
    // Starts non-empty to show that a cancel clears the caller's string as well as returning
    // false.
    QString name = QStringLiteral("before");
    QVERIFY(!action.AskFileName(name));
    QCOMPARE(name, QString());
    action.execute();
    QCOMPARE(state()->calls, 0);
    QVERIFY(shown_.empty());
}

void ExportActionsTest::readOnlyTargetMadeWritable()
{
    const QString target = dir_.filePath(QStringLiteral("只读.xls"));
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadUser));
    // Makes sure the write permission is really gone; otherwise the checks at the end would pass
    // without the action doing anything.
    QVERIFY(!(QFile::permissions(target) & QFileDevice::WriteOwner));
    TRepExportExcel action;
    action.setReportView(&view_);
    action.setSaveFileDlg(true);
    ScopedSaveDialogAnswerer answer([&](const SaveDialogRequest&) {
        return std::optional<SaveDialogAnswer>(SaveDialogAnswer {target, 1});
    });
    action.execute();
    QCOMPARE(state()->calls, 1);
    QCOMPARE(state()->fileName, target);
    QVERIFY(QFile::permissions(target) & QFileDevice::WriteOwner);
    // Writable afterwards is not enough: the permission must already be there when the library is
    // entered, since the library writes the file.
    QVERIFY(state()->fileWritableOnEntry);
}

void ExportActionsTest::libraryFailure_data()
{
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("boxShown");
    // The result alone decides whether a box appears. A failure without text still shows an empty
    // box, and a text that comes with success is ignored.
    QTest::newRow("failure with text") << false << "无法写入文件 x：权限不够" << true;
    QTest::newRow("failure without text") << false << "" << true;
    QTest::newRow("success") << true << "" << false;
    QTest::newRow("success with a text") << true << "忽略" << false;
}

void ExportActionsTest::libraryFailure()
{
    QFETCH(bool, result);
    QFETCH(QString, error);
    QFETCH(bool, boxShown);
    state()->result = result;
    state()->errorText = error;
    TRepExportExcel action;
    action.setReportView(&view_);
    action.setDefaultFile(dir_.filePath(QStringLiteral("e.xlsx")));
    action.execute();
    QCOMPARE(state()->calls, 1);
    if (!boxShown) {
        QVERIFY(shown_.empty());
        return;
    }
    QCOMPARE(shown_.size(), size_t(1));
    QCOMPARE(shown_[0].text, error);
    QCOMPARE(shown_[0].caption, QStringLiteral("导出Excel"));
    // A failure reported by the library carries flags 48, while a missing library or view carries
    // 16.
    QCOMPARE(shown_[0].flags, 48);
}

void ExportActionsTest::doExportClearsCancelled()
{
    TRepExportExcel action;
    action.setReportView(&view_);
    action.setDefaultFile(dir_.filePath(QStringLiteral("f.xlsx")));
    // A cancel left over from before must not stick: the next export starts with the flag cleared.
    action.Cancel();
    QVERIFY(action.cancelled());
    action.execute();
    QVERIFY(!action.cancelled());
}

void ExportActionsTest::ownExecuteHandlerReplacesExport()
{
    TRepExportExcel action;
    action.setReportView(&view_);
    action.setDefaultFile(dir_.filePath(QStringLiteral("g.xlsx")));
    int own = 0;
    action.OnExecute = TNotifyEvent::fromFunction([&](QObject*) { ++own; });
    action.execute();
    QCOMPARE(own, 1);
    // The assigned handler replaces the export instead of running beside it, so the library is not
    // called.
    QCOMPARE(state()->calls, 0);
}

void ExportActionsTest::derivedDoExportRunsVirtually()
{
    TRepExportOther action;
    action.setReportView(&view_);
    action.Cancel();
    // Goes through the base's ExportExecute(), which must reach the override. The override's base
    // call then clears the cancel, and with a view set it raises no message.
    action.execute();
    QCOMPARE(action.exports, 1);
    QVERIFY(!action.cancelled());
    QVERIFY(shown_.empty());
}

QTEST_MAIN(ExportActionsTest)
#include "tst_export_actions.moc"
