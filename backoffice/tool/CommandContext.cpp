/*
 * Turns the command line's choice of back office into ConnectionSettings and a name to show, and
 * holds the output and ledger-set lookup helpers that commands share. Text leaves as UTF-8 on
 * standard output.
 */
#include "backoffice/tool/CommandContext.h"

#include "backoffice/users/LedgerSetStore.h"

#include <cstdio>

namespace kx::backoffice::tool {

ConnectionSettings Target::settings() const
{
    ConnectionSettings s;
    s.lockTimeoutSeconds = lockTimeout;
    // A connection string wins over a file when both are given; with neither, no path is set and
    // SqlDatabase takes the default file.
    if (!connection.empty()) {
        s.engine = ConnectionSettings::Engine::PostgreSQL;
        s.connectionString = QString::fromStdString(connection);
    } else if (!database.empty()) {
        s.sqlitePath = QString::fromStdString(database);
    }
    return s;
}

QString Target::describe() const
{
    if (!connection.empty())
        return QStringLiteral("PostgreSQL");
    return database.empty() ? ConnectionSettings::defaultSqlitePath() : QString::fromStdString(database);
}

QString fromStd(const std::string& s)
{
    return QString::fromStdString(s);
}

void say(const QString& text)
{
    write(text + u'\n');
}

void write(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
}

LedgerSet ledgerSetNamed(Database& db, const QString& text)
{
    const std::optional<LedgerSet> found = LedgerSetStore(db).byCodeOrName(text);
    if (!found)
        throw Exception(QStringLiteral("账套[%1]不存在").arg(text));
    return *found;
}

} // namespace kx::backoffice::tool
