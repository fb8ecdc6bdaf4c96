/*
 * Turns the host's options and settings file into an open database and a logged-in session, or
 * into an exit code and an error text. connectBackOffice goes through three stages in order:
 * settings, database, session. roleLogin carries the outcome of the second stage to the third:
 * when it is set, the server has already checked the password and the session is taken from the
 * connected role. A batch run never shows a dialog; it reads its password from the given stream or
 * fails, while a window run can ask again until the user cancels.
 */
#include "host/BackOfficeLogin.h"

#include "backoffice/sql/PgConnectFailure.h"
#include "backoffice/sql/PgConnectionString.h"
#include "host/ExitCodes.h"
#include "host/LoginDialog.h"
#include "platform/core/base/Exception.h"

#include <QLineEdit>

#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace kx::host {

// The settings file is read first even when a database file is given, so an error in it still
// surfaces. The database file then wins over the configured engine, and the connection string is
// dropped with it.
backoffice::ConnectionSettings connectionSettings(const HostOptions& options, const QString& iniFile)
{
    backoffice::ConnectionSettings settings = backoffice::ConnectionSettings::fromIni(iniFile);
    if (!options.databaseFile.isEmpty()) {
        settings.engine = backoffice::ConnectionSettings::Engine::SQLite;
        settings.sqlitePath = options.databaseFile;
        settings.connectionString.clear();
    }
    return settings;
}

QString readPasswordLine(std::istream& in)
{
    // Echo is changed only for the real standard input on a terminal; a pipe or any other stream
    // is simply read.
    const bool terminal = &in == &std::cin && isatty(STDIN_FILENO);
    termios saved {};
    if (terminal && tcgetattr(STDIN_FILENO, &saved) == 0) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also discards what was typed but not yet read, so the password starts after
        // echo is off.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(in, line);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The user's Enter was not echoed, so the line is ended here, on stderr to keep it out of
        // the standard output.
        std::cerr << '\n';
    }
    // getline has already taken the '\n', but a line from a file with CR LF ends still carries
    // '\r': "abc\r" becomes "abc". At end of input the result is an empty password.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return QString::fromStdString(line);
}

namespace {
// The login dialog until a login succeeds or the user gives up.
std::unique_ptr<backoffice::Session> dialogLogin(backoffice::Database& db, const QString& userCode,
                                                 QString& error)
{
    // One dialog serves all attempts, so the user code stays filled in and only the password is
    // cleared.
    LoginDialog dialog(userCode);
    for (;;) {
        if (dialog.exec() != QDialog::Accepted) {
            error = QStringLiteral("登录已取消");
            return nullptr;
        }
        try {
            // Any kx::Exception leads to another attempt, not just a wrong password; error is set
            // only when the user cancels.
            return backoffice::Session::login(db, dialog.userCode(), dialog.password());
        } catch (const Exception& e) {
            dialog.setMessage(e.message());
            dialog.passwordEdit()->clear();
        }
    }
}

// The window run on a shared back office whose login the server refused: the login dialog
// asks for the role and its password until the server takes them or the user gives up.
std::unique_ptr<backoffice::Database> dialogOpen(backoffice::ConnectionSettings settings, const QString& userCode,
                                                 const QString& refusal, QString& error)
{
    LoginDialog dialog(userCode);
    dialog.setMessage(refusal);
    for (;;) {
        if (dialog.exec() != QDialog::Accepted) {
            error = QStringLiteral("登录已取消");
            return nullptr;
        }
        // settings is this function's own copy, so the typed role and password do not reach the
        // caller's settings.
        settings.loginRole = dialog.userCode();
        settings.loginPassword = dialog.password();
        try {
            return backoffice::Database::open(settings);
        } catch (const backoffice::LoginRefused& e) {
            dialog.setMessage(e.message());
            dialog.passwordEdit()->clear();
        } catch (const Exception& e) {
            // Only a refused login asks again. Another password would not help with other
            // failures, so they end the loop.
            error = e.message();
            return nullptr;
        }
    }
}
} // namespace

BackOfficeConnection connectBackOffice(const HostOptions& options, const QString& iniFile,
                                       std::istream& passwords)
{
    BackOfficeConnection c;
    backoffice::ConnectionSettings settings;
    try {
        settings = connectionSettings(options, iniFile);
    } catch (const Exception& e) {
        // The settings file cannot be read or holds a setting out of range.
        c.exitCode = ExitOther;
        c.error = e.message();
        return c;
    }
    // A batch run on the shared back office logs in as the user's own role: the server checks
    // the password (none given: libpq's password file, service file, peer or GSS).
    bool roleLogin = settings.engine == backoffice::ConnectionSettings::Engine::PostgreSQL
                     && !options.userCode.isEmpty() && options.batch();
    if (roleLogin) {
        // Role and password must be in the settings before open(), because the server checks them
        // while connecting.
        settings.loginRole = options.userCode;
        settings.loginPassword = readPasswordLine(passwords);
    }
    try {
        c.database = backoffice::Database::open(settings);
    } catch (const backoffice::LoginRefused& e) {
        if (!options.batch()) {
            // The connection string's user is the one to propose.
            const QString proposed = options.userCode.isEmpty()
                                         ? backoffice::parsePgConnectionString(settings.connectionString).user
                                         : options.userCode;
            c.database = dialogOpen(settings, proposed, e.message(), c.error);
        } else {
            c.error = e.message();
        }
        // Reached without a database when a batch login was refused or the dialog gave none. This
        // gives ExitOther, while a first open that fails for another reason gives ExitBackOffice
        // below.
        if (!c.database) {
            c.exitCode = ExitOther;
            return c;
        }
        // The dialog connected as the role the user typed, so the session must come from that role
        // and not from options.userCode.
        roleLogin = true;
    } catch (const Exception& e) {
        c.exitCode = ExitBackOffice;
        c.error = e.message();
        return c;
    }
    try {
        if (roleLogin) {
            c.session = backoffice::Session::loginConnectedRole(*c.database);
        } else if (!options.userCode.isEmpty() && options.batch()) {
            // A PostgreSQL batch run with a user code has taken the roleLogin branch, so the
            // password line is read at most once per run.
            c.session = backoffice::Session::login(*c.database, options.userCode,
                                                   readPasswordLine(passwords));
        } else if (!options.userCode.isEmpty()) {
            c.session = dialogLogin(*c.database, options.userCode, c.error);
        } else if (c.database->isEmbedded()) {
            try {
                c.session = backoffice::Session::loginDesktopUser(*c.database);
            } catch (const Exception& e) {
                // A batch run has nobody to ask, so the exception goes on to the outer handler,
                // which records its message.
                if (options.batch())
                    throw;
                c.session = dialogLogin(*c.database, backoffice::Session::desktopUserCode(), c.error);
            }
        } else {
            // The role that the connection string's libpq login made.
            try {
                c.session = backoffice::Session::loginConnectedRole(*c.database);
            } catch (const Exception&) {
                if (options.batch())
                    throw;
                // No user code was given, so the dialog starts with an empty one.
                c.session = dialogLogin(*c.database, QString(), c.error);
            }
        }
    } catch (const Exception& e) {
        c.error = e.message();
    }
    // Covers both a cancelled dialog and a failed login. The database stays in the result, so
    // callers must check for the session as well.
    if (!c.session)
        c.exitCode = ExitOther;
    return c;
}

} // namespace kx::host
