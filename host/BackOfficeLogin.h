#pragma once

#include "backoffice/contract/BackOffice.h"
#include "host/HostOptions.h"

#include <QString>
#include <istream>
#include <memory>

namespace kx::host {

// The opened back office and the logged-in user.
struct BackOfficeConnection {
    std::unique_ptr<backoffice::Database> database;
    std::unique_ptr<backoffice::Session> session;
    int exitCode = 0; // non-zero when no session was made
    QString error;
};

// Where the back office lives: the INI's section "Backoffice", or --database.
backoffice::ConnectionSettings connectionSettings(const HostOptions& options, const QString& iniFile);

// Opens the back office and logs the user in: --user with the password read from passwords
// in batch runs (on PostgreSQL the connection itself logs in as that role), or a login dialog
// in the window run; without --user the desktop user on the embedded back office, or the role
// of the connection string's login on PostgreSQL, else a login dialog (batch runs then fail:
// they cannot ask). A window run whose PostgreSQL login the server refuses asks for the role
// and its password in the login dialog.
BackOfficeConnection connectBackOffice(const HostOptions& options, const QString& iniFile,
                                       std::istream& passwords);

// One line from the stream without its line end; with the terminal's echo off when the stream
// is the terminal.
QString readPasswordLine(std::istream& in);

} // namespace kx::host
