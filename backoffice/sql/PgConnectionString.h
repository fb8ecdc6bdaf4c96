#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// A libpq connection string ("host=... port=... dbname=... user=..." or a postgresql:// URI,
// read by libpq's own parser, so that every form libpq takes is taken: percent-encoded socket
// folders, lists of hosts and ports, quoted values) split into what Qt's PostgreSQL driver
// takes separately; every other keyword is passed through as a connect option. A password is
// refused: it belongs in libpq's password file or service file, never in a configuration
// file.
struct KXBACKOFFICEENGINE_EXPORT PgConnectionParams {
    QString host;
    int port = -1; // a single port; a list of ports goes with the connect options
    QString dbname;
    QString user;
    QString connectOptions; // "key='value';key2='value2'" for QSqlDatabase::setConnectOptions
    std::vector<std::pair<QString, QString>> keywords; // all of them, as libpq takes them
};

// Raises kx::Exception with a clear text for a malformed string or one holding a password.
KXBACKOFFICEENGINE_EXPORT PgConnectionParams parsePgConnectionString(const QString& text);

} // namespace kx::backoffice
