// kxhost: opens the back office, logs the user in, loads the plug-in and shows its export
// window; or runs one batch command on that window offscreen.
#include "backoffice/sql/SqlDatabase.h"
#include "host/BackOfficeLogin.h"
#include "host/BatchRun.h"
#include "host/ExitCodes.h"
#include "host/HostApplication.h"
#include "host/HostOptions.h"
#include "host/Localization.h"
#include "host/PluginLoader.h"
#include "host/WindowRun.h"
#include "packages/kxLib/kxLib.h"
#include "packages/kxmoLib/kxmoLib.h"
#include "platform/components/TApplication.h"
#include "platform/components/TForm.h"
#include "platform/core/base/Exception.h"
#include "platform/widgets/ApplicationException.h"

#include <QApplication>
#include <QPointer>
#include <csignal>
#include <iostream>
#include <optional>

using namespace kx;
using namespace kx::host;

namespace {
// Reports a failure: to standard error always, and in a message box when a window run can show one.
void report(const QString& text, bool batch)
{
    std::cerr << "kxhost: " << text.toStdString() << std::endl;
    if (!batch)
        kxMsgBox(text, QString(), 16); // titled with the application's title
}

int run(const HostOptions& options)
{
    if (!options.iniFile.isEmpty())
        IniFilename = options.iniFile;

    BackOfficeConnection connection = connectBackOffice(options, IniFilename, std::cin);
    if (!connection.session) {
        report(connection.error, options.batch());
        return connection.exitCode;
    }
    SetBackOfficeSession(std::move(connection.session));
    struct SessionEnd {
        ~SessionEnd() { ClearBackOfficeSession(); }
    } sessionEnd;

    PluginLoader plugin;
    if (!plugin.load(options.pluginPath.isEmpty() ? PluginLoader::defaultPath() : options.pluginPath)) {
        report(plugin.error(), options.batch());
        return ExitOther;
    }

    TApplication application;
    std::int32_t status = -1;
    QPointer<QObject> created;
    try {
        created = plugin.entry()(u"kxhost", 0, &status);
    } catch (const Exception& e) {
        report(e.message(), options.batch());
        return ExitOther;
    }
    auto* window = qobject_cast<TForm*>(created.data());
    if (!window || status != 0) {
        report(QStringLiteral("插件没有返回窗口"), options.batch());
        delete created.data();
        return ExitOther;
    }

    // Boxes without a caption of their own carry the window's title from now on.
    setApplicationTitle(window->caption());
    // A window run warns in a box (the default); a batch run says it on standard error and
    // ends with the code of a file not written, unless the command failed otherwise.
    bool settingsLost = false;
    std::optional<ScopedIniWriteFailureHandler> settingsFailure;
    if (options.batch())
        settingsFailure.emplace([&settingsLost](const QString& text) {
            settingsLost = true;
            std::cerr << "kxhost: " << text.toStdString() << std::endl;
        });
    int code = ExitOk;
    try {
        switch (options.command) {
        case HostOptions::Command::Window:
            showWindowUntilClosed(*window);
            break;
        case HostOptions::Command::Import:
            code = runBatchImport(*window, options, std::cout, std::cerr);
            break;
        case HostOptions::Command::Export:
            code = runBatchExport(*window, options, std::cout, std::cerr);
            break;
        case HostOptions::Command::Screenshot:
            code = runBatchScreenshot(*window, options, std::cout, std::cerr);
            break;
        }
    } catch (const Exception& e) {
        // The application's default handling of errors that leave a handler.
        report(e.message(), options.batch());
        code = ExitOther;
    }
    delete window;
    return code == ExitOk && settingsLost ? ExitWriteFailed : code;
}
} // namespace

int main(int argc, char** argv)
{
    // A file-size limit makes a write fail with its reason (told, exit code 5) instead of
    // ending the program half way.
    std::signal(SIGXFSZ, SIG_IGN);
    const ParseOutcome parsed = parseHostOptions(argc, argv);
    if (!parsed.options) {
        (parsed.toStdErr ? std::cerr : std::cout) << parsed.output;
        return parsed.exitCode;
    }
    const HostOptions& options = *parsed.options;
    if (options.batch()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        SetMsgBoxBatchMode(true);
        SetWaitFormBatchMode(true);
    }
    // Before the application object, whose own start may warn in English too.
    backoffice::SqlDatabase::keepDriverWarningsInDebugLog();
    HostApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kxhost"));
    // Until the window names itself, boxes carry the program's Chinese title.
    setApplicationTitle(QStringLiteral("凭证导出"));
    useChineseLocale();
    setApplicationExceptionHandler(showApplicationException);
    return run(options);
}
