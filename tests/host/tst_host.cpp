// The host's pieces: command line, plug-in loading, where the back office lives, the password
// line and the login dialog.
#include "backoffice/users/LedgerSetStore.h"
#include "backoffice/users/UserStore.h"
#include "host/BackOfficeLogin.h"
#include "host/ExitCodes.h"
#include "host/HostApplication.h"
#include "host/HostOptions.h"
#include "host/Localization.h"
#include "host/LoginDialog.h"
#include "host/PluginLoader.h"
#include "host/WindowRun.h"
#include "packages/kxLib/IniFile.h"
#include "packages/kxLib/MsgBox.h"
#include "platform/components/TApplication.h"
#include "platform/components/TForm.h"
#include "platform/core/base/Exception.h"
#include "platform/widgets/TGlyphButton.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QAbstractButton>
#include <QLineEdit>
#include <QRegularExpression>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <sstream>
#include <vector>

using namespace kx;
using namespace kx::host;

namespace {
// An object whose event handler fails, as a handler whose dataset raised does.
class FailingReceiver : public QObject {
public:
    // Counts User events alone. It goes up before the throw, so a test can see that the event
    // arrived even though the handler never returned normally.
    int events = 0;
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++events;
        throw Exception(QStringLiteral("记录集出错"));
    }
};

// Hands the parser an argument vector in the form main receives: a program name first, then the
// arguments as UTF-8. parse({"--help"}) therefore gives a count of 2.
ParseOutcome parse(const QStringList& args)
{
    std::vector<std::string> storage = {"kxhost"};
    for (const QString& a : args)
        storage.push_back(a.toStdString());
    // The pointers are collected in a second pass, once storage has stopped growing. A push_back
    // may move the strings, and a short string keeps its characters inside the object, so earlier
    // c_str() results would dangle.
    std::vector<const char*> argv;
    for (const std::string& s : storage)
        argv.push_back(s.c_str());
    // Both vectors end with this call, so an outcome may be used afterwards only if it owns its
    // texts.
    return parseHostOptions(static_cast<int>(argv.size()), argv.data());
}
} // namespace

// Qt Test runs the private slots in the order declared here and takes the rows of a test from the
// slot of the same name with _data appended. The order matters for the last one: it changes the
// default locale and the application title for the whole process, which earlier tests would
// otherwise see.
class HostTest : public QObject {
    Q_OBJECT
private slots:
    void windowRun();
    void exportCommand();
    void globalOptionsAfterTheCommand();
    void importAndScreenshot();
    void usageErrors_data();
    void usageErrors();
    void help();

    void pluginMissing();
    void pluginWithoutEntry();
    void realPlugin();

    void passwordLine_data();
    void passwordLine();
    void connectionFromIniAndDatabaseOption();
    void batchWithoutUsableLoginFails();
    void loginDialog();
    void sharedBackOfficeAsksForTheRolesPassword();
    void errorsLeavingHandlersAreShown();
    void windowStaysOpenAfterAModalResultButton();
    void pluginWindowStaysOpenAfterImport();
    void qtTextsAndDatesAreChinese();
};

// Without a command word the outcome is a window run, which does not count as batch. An option
// that was not given, here --plugin, leaves its field empty.
void HostTest::windowRun()
{
    const ParseOutcome o = parse({"--ini", "/x/kxhost.ini", "--database", "/x/bo.db", "--user", "张三"});
    QVERIFY(o.options);
    QCOMPARE(o.options->command, HostOptions::Command::Window);
    QVERIFY(!o.options->batch());
    QCOMPARE(o.options->iniFile, QStringLiteral("/x/kxhost.ini"));
    QCOMPARE(o.options->databaseFile, QStringLiteral("/x/bo.db"));
    QCOMPARE(o.options->userCode, QStringLiteral("张三"));
    QCOMPARE(o.options->pluginPath, QString());
}

void HostTest::exportCommand()
{
    const ParseOutcome o = parse({"export", "--funds", "1,3", "--from", "2024-01-01", "--to",
                                  "2024-01-31", "--out", "/x/凭证.xlsx"});
    QVERIFY(o.options);
    QCOMPARE(o.options->command, HostOptions::Command::Export);
    QVERIFY(o.options->batch());
    QCOMPARE(o.options->funds, QStringLiteral("1,3"));
    QCOMPARE(o.options->from, QDate(2024, 1, 1));
    QCOMPARE(o.options->to, QDate(2024, 1, 31));
    QCOMPARE(o.options->outFile, QStringLiteral("/x/凭证.xlsx"));
    // Mapping is not demanded unless the flag is given; the second parse below, with the flag,
    // shows the other value.
    QVERIFY(!o.options->requireMapped);
    const ParseOutcome strict = parse({"export", "--funds", "1", "--from", "2024-01-01", "--to", "2024-01-31",
                                       "--out", "o.xls", "--require-mapped"});
    QVERIFY(strict.options);
    QVERIFY(strict.options->requireMapped);
}

// --database and --plugin belong to the whole program, yet must also be accepted behind a command
// and that command's own options.
void HostTest::globalOptionsAfterTheCommand()
{
    const ParseOutcome o = parse({"export", "--funds", "1", "--from", "2024-02-01", "--to", "2024-02-29",
                                  "--out", "o.xls", "--database", "d.db", "--plugin", "/p/lib.so"});
    QVERIFY(o.options);
    QCOMPARE(o.options->databaseFile, QStringLiteral("d.db"));
    QCOMPARE(o.options->pluginPath, QStringLiteral("/p/lib.so"));
}

void HostTest::importAndScreenshot()
{
    // The workbook is a positional argument of import, while screenshot below takes the same four
    // options as the export calls.
    ParseOutcome o = parse({"import", "/x/对照.xls"});
    QVERIFY(o.options);
    QCOMPARE(o.options->command, HostOptions::Command::Import);
    QCOMPARE(o.options->importFile, QStringLiteral("/x/对照.xls"));
    o = parse({"screenshot", "--funds", "1", "--from", "2024-01-01", "--to", "2024-01-31", "--out", "s.png"});
    QVERIFY(o.options);
    QCOMPARE(o.options->command, HostOptions::Command::Screenshot);
    QCOMPARE(o.options->outFile, QStringLiteral("s.png"));
}

// Each row is a command line that must be refused as a whole. Apart from the fault named in the
// row title, the export rows are complete, so a refusal can be put down to that fault.
void HostTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("unknown option") << QStringList {"--frobnicate"};
    QTest::newRow("unknown command") << QStringList {"print"};
    QTest::newRow("import without file") << QStringList {"import"};
    QTest::newRow("export without --out")
        << QStringList {"export", "--funds", "1", "--from", "2024-01-01", "--to", "2024-01-31"};
    QTest::newRow("export without --funds")
        << QStringList {"export", "--from", "2024-01-01", "--to", "2024-01-31", "--out", "x"};
    // The text has the right shape, four, two and two digits, but there is no such month. Checking
    // the pattern alone would let it through.
    QTest::newRow("month 13") << QStringList {"export", "--funds", "1", "--from", "2024-13-01",
                                              "--to", "2024-01-31", "--out", "x"};
    // 2024 is a leap year, so February ends on the 29th. globalOptionsAfterTheCommand has
    // 2024-02-29 accepted; one day more must fail.
    QTest::newRow("30 February") << QStringList {"export", "--funds", "1", "--from", "2024-01-01",
                                                 "--to", "2024-02-30", "--out", "x"};
    // This is a real day, 1 January 2024, refused only because the hyphens are missing.
    QTest::newRow("other date form") << QStringList {"export", "--funds", "1", "--from", "20240101",
                                                     "--to", "2024-01-31", "--out", "x"};
    QTest::newRow("two commands") << QStringList {"import", "a.xls", "export"};
    // The import itself is complete here; the flag is known, but to export and not to import.
    QTest::newRow("--require-mapped of import") << QStringList {"import", "a.xls", "--require-mapped"};
}

// Runs once for each row. A refused command line yields no options, the usage exit code and some
// text to print, so the caller never has to make up a message.
void HostTest::usageErrors()
{
    QFETCH(QStringList, args);
    const ParseOutcome o = parse(args);
    QVERIFY(!o.options);
    // QCOMPARE wants the same type on both sides, hence the conversion of the enumerator to int.
    QCOMPARE(o.exitCode, int(ExitUsage));
    QVERIFY(!o.output.empty());
}

// Help also comes back without options, but with exit code 0. A caller must go by exitCode, not by
// the missing options, to tell help from a usage error.
void HostTest::help()
{
    const ParseOutcome o = parse({"--help"});
    QVERIFY(!o.options);
    QCOMPARE(o.exitCode, 0);
    const QString text = QString::fromStdString(o.output);
    // The phrases with 3, 5 and 6 tie the help text to the documented exit codes, so rewording or
    // renumbering them there has to be followed here. The failure message is the phrase that was
    // not found.
    for (const char* word : {"--ini", "--database", "--user", "--plugin", "import", "export",
                             "screenshot", "3 no voucher lines", "no worksheet imported", "5 file not written",
                             "6 export --require-mapped", "how many of them have no target"})
        QVERIFY2(text.contains(QLatin1String(word)), word);
    // The guides it names are there.
    const QDir sources(qEnvironmentVariable("KX_TEST_DATA") + QStringLiteral("/../.."));
    // The guides are looked for two directories above KX_TEST_DATA, so that variable has to be set
    // for the run. Both the mention in the help text and the file itself are required.
    for (const char* guide : {"docs/accountant-guide.md", "docs/administrator-guide.md"}) {
        QVERIFY2(text.contains(QLatin1String(guide)), guide);
        QVERIFY2(QFileInfo::exists(sources.filePath(QLatin1String(guide))), guide);
    }
}

// A path with no file behind it must give no entry point and an error that quotes the full path,
// so the user can see where the plug-in was expected.
void HostTest::pluginMissing()
{
    QTemporaryDir dir;
    PluginLoader loader;
    const QString path = dir.filePath(QStringLiteral("libkxExportToSun.so"));
    QVERIFY(!loader.load(path));
    QVERIFY(!loader.entry());
    QVERIFY(loader.error().contains(path));
    QVERIFY(loader.error().contains(QStringLiteral("找不到插件")));
}

void HostTest::pluginWithoutEntry()
{
    PluginLoader loader;
    // This library exists and can be loaded, but does not offer the entry function. The error has
    // to name the function that was looked for.
    QVERIFY(!loader.load(QDir(qEnvironmentVariable("KX_BIN_DIR")).filePath(QStringLiteral("libkxcore.so"))));
    QVERIFY(loader.error().contains(QStringLiteral("ExpVouchersToSun")));

    QTemporaryDir dir;
    const QString notLibrary = dir.filePath(QStringLiteral("text.so"));
    QFile f(notLibrary);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not an object file");
    // Closing writes out the buffered text before the loader opens the file; until then it could
    // still be empty on disk.
    f.close();
    // A fresh loader, so that the error read below cannot be left over from the first attempt.
    PluginLoader second;
    QVERIFY(!second.load(notLibrary));
    QVERIFY(second.error().contains(QStringLiteral("无法载入插件")));
    // The dynamic loader's own English text does not reach the user.
    const QString withoutPath = QString(second.error()).remove(QDir::toNativeSeparators(notLibrary));
    // The path contains Latin letters of its own, such as those of text.so, so it is cut from a
    // copy of the message first. Any letter still left would come from the system loader's text.
    QVERIFY2(!withoutPath.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(second.error()));
}

// The counterpart to the two failing cases: the built plug-in is found in KX_BIN_DIR and its entry
// function resolved. If loading fails, the loader's own error is printed.
void HostTest::realPlugin()
{
    PluginLoader loader;
    QVERIFY2(loader.load(QDir(qEnvironmentVariable("KX_BIN_DIR")).filePath(QStringLiteral("libkxExportToSun.so"))),
             qPrintable(loader.error()));
    QVERIFY(loader.entry());
}

void HostTest::passwordLine_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("password");
    // Reading stops at the first line feed, and "rest" is not part of the password.
    QTest::newRow("line feed") << QByteArray("s3cret\nrest") << "s3cret";
    // The carriage return before the line feed is dropped too; kept, it would become a seventh
    // character of a six-character password.
    QTest::newRow("carriage return") << QByteArray("s3cret\r\n") << "s3cret";
    // Blanks at either end belong to the password, unlike those around a user code in the login
    // dialog.
    QTest::newRow("blanks kept") << QByteArray(" a b \n") << " a b ";
    // The end of the input ends the line as well, and the bytes are read as UTF-8.
    QTest::newRow("no line end") << QByteArray("密码") << "密码";
    QTest::newRow("empty") << QByteArray() << "";
}

void HostTest::passwordLine()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, password);
    std::istringstream in(input.toStdString());
    QCOMPARE(readPasswordLine(in), password);
}

// The ini file's connection string selects PostgreSQL. A database file given as an option takes
// precedence over it and selects SQLite.
void HostTest::connectionFromIniAndDatabaseOption()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("kxhost.ini"));
    QVERIFY(WriteIniValue(ini, QStringLiteral("Backoffice"), QStringLiteral("Connection"),
                          Variant("host=db.example dbname=kx user=clerk")));
    HostOptions options;
    backoffice::ConnectionSettings s = connectionSettings(options, ini);
    QCOMPARE(s.engine, backoffice::ConnectionSettings::Engine::PostgreSQL);
    QCOMPARE(s.connectionString, QStringLiteral("host=db.example dbname=kx user=clerk"));
    options.databaseFile = dir.filePath(QStringLiteral("bo.db"));
    // The ini file still holds its connection string at this point. The string must come back
    // empty all the same, so that the settings never describe two back offices at once.
    s = connectionSettings(options, ini);
    QCOMPARE(s.engine, backoffice::ConnectionSettings::Engine::SQLite);
    QCOMPARE(s.sqlitePath, options.databaseFile);
    QCOMPARE(s.connectionString, QString());
}

// Export is a batch command, so a failed login has to come back as an exit code and an error text,
// with no session.
void HostTest::batchWithoutUsableLoginFails()
{
    QTemporaryDir dir;
    HostOptions options;
    options.command = HostOptions::Command::Export;
    options.databaseFile = dir.filePath(QStringLiteral("empty.db"));
    {
        backoffice::ConnectionSettings made;
        made.sqlitePath = options.databaseFile;
        // The returned database object is dropped at the end of this statement, so the file exists
        // with its tables but is no longer held when connectBackOffice opens it.
        backoffice::Database::initialize(made);
    }
    std::istringstream none;
    // A fresh back office knows no user, not even the desktop user.
    BackOfficeConnection c = connectBackOffice(options, dir.filePath(QStringLiteral("kxhost.ini")), none);
    QVERIFY(!c.session);
    QCOMPARE(c.exitCode, int(ExitOther));
    QVERIFY(!c.error.isEmpty());

    // The second round names a user and supplies a password line. Nobody was ever added to this
    // database, so the login fails here too.
    options.userCode = QStringLiteral("nobody");
    std::istringstream password("x\n");
    c = connectBackOffice(options, dir.filePath(QStringLiteral("kxhost.ini")), password);
    QVERIFY(!c.session);
    // The command line itself was correct, which is why the code is not ExitUsage.
    QCOMPARE(c.exitCode, int(ExitOther));
    QVERIFY(!c.error.isEmpty());
}

void HostTest::loginDialog()
{
    LoginDialog d(QStringLiteral("clerk"));
    QCOMPARE(d.userEdit()->text(), QStringLiteral("clerk"));
    QCOMPARE(d.passwordEdit()->echoMode(), QLineEdit::Password);
    // The user code is trimmed when read, "  张三 " becoming "张三", whereas the blank typed into the
    // password below has to survive.
    d.userEdit()->setText(QStringLiteral("  张三 "));
    QTest::keyClicks(d.passwordEdit(), QStringLiteral("p w"));
    QCOMPARE(d.userCode(), QStringLiteral("张三"));
    QCOMPARE(d.password(), QStringLiteral("p w"));
    d.setMessage(QStringLiteral("密码错误"));
    // The dialog is never shown, so isVisible() would be false whatever the label's state.
    // isVisibleTo() asks whether the label would appear along with the dialog. findChild takes the
    // first label it finds, so the message label has to be that one.
    QVERIFY(d.findChild<QLabel*>()->isVisibleTo(&d));
}

namespace {
// Runs SQL through the psql client, which must be on the search path. -X skips the personal
// startup file, so local settings cannot change the result. A client that does not start, crashes,
// reports an error or takes over 60 seconds gives false.
bool psql(const QString& connection, const QString& statements)
{
    QProcess p;
    p.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                     QStringLiteral("-d"), connection, QStringLiteral("-c"), statements});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
} // namespace

// The window run on a shared back office whose server wants the role's password: the login
// dialog shows the server's refusal in the program's words and asks again after a wrong one.
void HostTest::sharedBackOfficeAsksForTheRolesPassword()
{
    const QString server = qEnvironmentVariable("KX_TEST_PG");
    if (server.isEmpty())
        QSKIP("KX_TEST_PG is not set: the login dialog on PostgreSQL is not checked");
    // Roles are shared by all databases of a server, so a random tag keeps runs apart. Base 16
    // gives lower-case digits, so the names can stand unquoted in SQL, where PostgreSQL folds them
    // to lower case.
    const QString tag = QString::number(QRandomGenerator::global()->generate64(), 16);
    const QString schema = QStringLiteral("kxh_") + tag, role = QStringLiteral("hostclerk_") + tag;
    // Makes every connection that uses this string work in the test's own schema. The leading
    // blank separates it from the text it is appended to.
    const QString onSchema = QStringLiteral(" options='-c search_path=%1'").arg(schema);
    QVERIFY(psql(server, QStringLiteral("CREATE SCHEMA ") + schema));
    {
        backoffice::ConnectionSettings admin;
        admin.engine = backoffice::ConnectionSettings::Engine::PostgreSQL;
        admin.connectionString = server + onSchema;
        auto db = backoffice::Database::initialize(admin);
        const int id = backoffice::LedgerSetStore(*db).add(QStringLiteral("001"), QStringLiteral("甲"), QStringLiteral("CNY"),
                                                           backoffice::LedgerKind::Fund);
        backoffice::UserStore users(*db);
        // Adding the user has to create a server role of the same name, because the GRANT below
        // and the DROP ROLE at the end both refer to it.
        users.add(role, QStringLiteral("柜员"), QStringLiteral("h-secret"));
        users.grant(role, id);
    }
    // The test server asks members of kx_password_login for their passwords.
    QVERIFY(psql(server, QStringLiteral("GRANT kx_password_login TO ") + role));

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("kxhost.ini"));
    // The string names the user but adds no password, which is what makes the first attempt fail
    // and the dialog appear.
    QVERIFY(WriteIniValue(ini, QStringLiteral("Backoffice"), QStringLiteral("Connection"),
                          Variant(server + QStringLiteral(" user=") + role + onSchema)));
    QStringList messages, proposed;
    // connectBackOffice blocks while the dialog is open. The timer still fires inside the dialog's
    // event loop and plays the part of the user.
    QTimer answer;
    connect(&answer, &QTimer::timeout, [&] {
        // The cast gives null when no modal window is up or it is another kind, and the tick then
        // does nothing. The timer repeats, so the next tick looks again.
        auto* d = qobject_cast<LoginDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        // Noted before any button is pressed, as the size of this list decides the answer: at 1
        // the wrong password, at 2 the right one, at 3 the cancel button.
        messages << d->findChild<QLabel*>()->text();
        proposed << d->userCode();
        // Wrong, then right; a third question would be one too many.
        const QString button = messages.size() > 2 ? QStringLiteral("取消") : QStringLiteral("登录");
        // keyClicks adds to what the field already holds, so the field must come up empty at the
        // second question, or "h-secret" would follow "wrong".
        QTest::keyClicks(d->passwordEdit(), messages.size() == 1 ? QStringLiteral("wrong") : QStringLiteral("h-secret"));
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == button)
                QTest::mouseClick(b, Qt::LeftButton);
    });
    answer.start(50);
    HostOptions options;
    std::istringstream none;
    BackOfficeConnection c = connectBackOffice(options, ini, none);
    answer.stop();
    QVERIFY2(c.session, qPrintable(c.error));
    QCOMPARE(c.session->userCode(), role);
    QCOMPARE(c.exitCode, 0);
    // One question for the missing password and one after the wrong one; the right password must
    // end the asking.
    QCOMPARE(messages.size(), 2);
    QCOMPARE(proposed, QStringList({role, role})); // the connection string's user is proposed
    QVERIFY2(messages[0].startsWith(QStringLiteral("后台数据库服务器拒绝了登录：需要密码")), qPrintable(messages[0]));
    QVERIFY2(messages[1].startsWith(QStringLiteral("后台数据库服务器拒绝了登录：用户不存在、密码错误")), qPrintable(messages[1]));
    // Lets go of the session before the schema and the role it works with are dropped.
    c = {};
    // The schema goes first, because PostgreSQL refuses to drop a role that still holds privileges
    // on objects. CASCADE removes the tables together with the grants on them.
    QVERIFY(psql(server, QStringLiteral("DROP SCHEMA %1 CASCADE; DROP ROLE %2").arg(schema, role)));
}

void HostTest::errorsLeavingHandlersAreShown()
{
    QStringList shown;
    // Takes the place of the real message box while it is in scope; a modal box would wait for a
    // click that never comes. It is declared after the list it writes to, so it is gone before the
    // list is.
    ScopedMsgBoxHandler boxes([&](const QString& text, const QString&, int flags) {
        shown << text;
        QCOMPARE(flags, 16);
    });
    FailingReceiver receiver;
    QEvent first(QEvent::User);
    // The exception has to be caught within this call. If it came out, the test would end here and
    // the checks below would not run.
    QCoreApplication::sendEvent(&receiver, &first);
    QCOMPARE(receiver.events, 1);
    QCOMPARE(shown, QStringList {QStringLiteral("记录集出错")});
    // The application goes on.
    QEvent second(QEvent::User);
    QCoreApplication::sendEvent(&receiver, &second);
    QCOMPARE(receiver.events, 2);
    QCOMPARE(shown.size(), 2);

    // The host's handling of errors that a click handler caught for it.
    showApplicationException(Exception(QStringLiteral("另一个错误")));
    QCOMPARE(shown.last(), QStringLiteral("另一个错误"));
}

void HostTest::windowStaysOpenAfterAModalResultButton()
{
    // "导入" carries modal result 1: shown modally, every press would end the window.
    TForm window;
    auto* button = new TGlyphButton(&window);
    button->setModalResult(mrOk);
    int clicks = 0;
    button->OnClick = TNotifyEvent::fromFunction([&](QObject*) { ++clicks; });
    bool visibleAfterClicks = false;
    // Queued before the window is run, because showWindowUntilClosed blocks; the zero timer fires
    // once its event loop is turning.
    QTimer::singleShot(0, &window, [&] {
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        // Gives a close that the clicks may have queued the chance to take effect before the
        // visibility is read.
        QCoreApplication::processEvents();
        // Kept in a variable because the window is hidden after the run in either case, so looking
        // at it then would prove nothing.
        visibleAfterClicks = window.isVisible();
        // Only closing the window ends the run.
        QTimer::singleShot(0, &window, [&] { window.close(); });
    });
    showWindowUntilClosed(window);
    QCOMPARE(clicks, 2);
    QVERIFY(visibleAfterClicks);
    QVERIFY(!window.isVisible());
}

void HostTest::pluginWindowStaysOpenAfterImport()
{
    QTemporaryDir dir;
    // This is a global of the ini library. It is set before the entry function is called, so the
    // plug-in's window works with a file in the temporary directory.
    IniFilename = dir.filePath(QStringLiteral("kxhost.ini"));
    PluginLoader loader;
    QVERIFY2(loader.load(QDir(qEnvironmentVariable("KX_BIN_DIR")).filePath(QStringLiteral("libkxExportToSun.so"))),
             qPrintable(loader.error()));
    TApplication application;
    std::int32_t status = -1;
    auto* window = qobject_cast<TForm*>(loader.entry()(u"kxhost", 0, &status));
    QVERIFY(window);
    QStringList shown;
    ScopedMsgBoxHandler boxes([&](const QString& text, const QString&, int) { shown << text; });
    // The button is found by its object name, so renaming it in the plug-in's form breaks this
    // lookup.
    auto* importButton = window->findChild<QAbstractButton*>(QStringLiteral("btn1"));
    QVERIFY(importButton);
    bool visibleAfterImport = false;
    QTimer::singleShot(0, window, [&] {
        // No workbook chosen: the reminder, and the window stays.
        QTest::mouseClick(importButton, Qt::LeftButton);
        QCoreApplication::processEvents();
        visibleAfterImport = window->isVisible();
        QTimer::singleShot(0, window, [&] { window->close(); });
    });
    showWindowUntilClosed(*window);
    // Comparing the whole list also proves that one click brings up exactly one reminder.
    QCOMPARE(shown, QStringList {QStringLiteral("请选择需要导入的科目对照关系文件")});
    QVERIFY(visibleAfterImport);
    // The caller owns the window. It is deleted while loader is still in scope, as the code of its
    // class lives in the plug-in library.
    delete window;
}

void HostTest::qtTextsAndDatesAreChinese()
{
    // Whatever the machine's locale says.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY2(useChineseLocale(), "Qt's Simplified Chinese translations are installed with the build's packages");
    QCOMPARE(QLocale().language(), QLocale::Chinese);
    QCOMPARE(QLocale().territory(), QLocale::China);
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok, QMessageBox::Cancel}) {
        const QString text = box.button(b)->text();
        // One Chinese character is enough, since a button text may also hold a Latin shortcut
        // letter, as in 是(&Y). The range is Unicode's main block of CJK ideographs.
        QVERIFY2(std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; }),
                 qPrintable(text));
    }
    // Qt numbers the days from 1 for Monday to 7 for Sunday.
    QCOMPARE(QLocale().dayName(1), QStringLiteral("星期一"));

    // A box without a caption carries the application's title, not the program's file name.
    setApplicationTitle(QStringLiteral("凭证导出-Sun"));
    QCOMPARE(DefaultMsgBoxCaption(), QStringLiteral("凭证导出-Sun"));
    // Window titles stay as they are: Qt would append a display name to each of them.
    QVERIFY(QGuiApplication::applicationDisplayName() != QStringLiteral("凭证导出-Sun"));
}

int main(int argc, char** argv)
{
    // Widgets need an application object, and sendEvent delivers through it, so it is created
    // before the tests and outlives them. qExec's result becomes the exit code, with 0 meaning
    // that nothing failed.
    HostApplication app(argc, argv);
    HostTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_host.moc"
