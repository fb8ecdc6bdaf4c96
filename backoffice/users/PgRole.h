#pragma once

#include <QSqlDatabase>
#include <QString>

namespace kx::backoffice::pgrole {

// Users of the shared back office are PostgreSQL login roles named by their codes. Names are
// checked here and quoted by the server (quote_ident), never spliced in as given.

// Raises kx::Exception for a code that cannot be a role's name: longer than PostgreSQL keeps
// (63 bytes), reserved (pg_..., public, none, current_user, ...).
void requireRoleName(const QString& code);
// The role as a quoted identifier, quoted by the server.
QString quoted(const QSqlDatabase& db, const QString& role);
// Creates the login role unless it exists (added elsewhere, for instance by the server's
// administrator for peer or GSS logins: the back office then adopts it).
void ensureLoginRole(const QSqlDatabase& db, const QString& role);
// Sets the role's password as a SCRAM verifier computed here, so that the password itself
// never travels as SQL text nor reaches a server log; no password (nullopt) removes it.
void setPassword(const QSqlDatabase& db, const QString& role, const QString* password);

} // namespace kx::backoffice::pgrole
