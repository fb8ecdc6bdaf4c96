/*
 * Keeps users and their rights to ledger sets in the users and user_ledger_sets tables, and splits
 * password handling by backend: an embedded database stores a hash in the row, while otherwise the
 * password goes to the login role and the row holds none. Adding, password changes, grants and
 * revokes first look the user up through byCode, so a missing or duplicate user is reported by its
 * code before anything is written. Two sessions can still pass such a check together, so add and
 * grant also handle the duplicate key raised by their INSERT. Codes are trimmed in add alone; the
 * other methods match them exactly as given.
 */
#include "backoffice/users/UserStore.h"

#include "backoffice/contract/TextRules.h"
#include "backoffice/sql/Sql.h"
#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/users/PasswordHash.h"
#include "backoffice/users/PgRole.h"
#include "platform/core/base/Exception.h"

#include <QVariant>

namespace kx::backoffice {
namespace {

// Separates two cases that callers must not mix up: no password gives a typed NULL for the column,
// and an empty password is refused rather than hashed.
QVariant hashOrNull(const std::optional<QString>& password)
{
    if (!password)
        return QVariant(QMetaType(QMetaType::QString));
    if (password->isEmpty())
        throw Exception(QStringLiteral("密码不能为空"));
    return hashPassword(*password);
}

} // namespace

UserStore::UserStore(Database& db) : db_(db) {}

namespace {

bool onPostgres(Database& db)
{
    return !db.isEmbedded();
}

} // namespace

// The row, the role and its password are written between the opening of the transaction and its
// commit, so a throw on the way, say from ensureLoginRole, skips the commit. On the server branch
// password_hash is left out of the INSERT.
void UserStore::add(const QString& code, const QString& name, const std::optional<QString>& password)
{
    const QString c = requireText(trimCode(code), limits::userCode, QStringLiteral("用户代码"));
    const QString n = checkLength(name.trimmed(), limits::userName, QStringLiteral("用户名称"));
    // Checked here because the server branch does not call hashOrNull, which refuses an empty
    // password for the embedded one.
    if (password && password->isEmpty())
        throw Exception(QStringLiteral("密码不能为空"));
    if (byCode(c))
        throw Exception(QStringLiteral("用户[%1]已存在").arg(c));
    const QSqlDatabase& conn = SqlDatabase::of(db_).connection();
    sql::Transaction transaction(conn);
    QSqlQuery q;
    if (onPostgres(db_)) {
        // The user is a login role; the server keeps its password.
        pgrole::requireRoleName(c);
        q = sql::prepare(conn, QStringLiteral("INSERT INTO users (code, name) VALUES (?, ?)"));
        q.addBindValue(c);
        q.addBindValue(sql::text(n));
    } else {
        q = sql::prepare(conn, QStringLiteral("INSERT INTO users (code, name, password_hash) VALUES (?, ?, ?)"));
        q.addBindValue(c);
        q.addBindValue(sql::text(n));
        q.addBindValue(hashOrNull(password));
    }
    try {
        sql::exec(q);
    } catch (const sql::DuplicateKey&) {
        throw Exception(QStringLiteral("用户[%1]已存在").arg(c)); // added since the check above
    }
    if (onPostgres(db_)) {
        pgrole::ensureLoginRole(conn, c);
        // Without a password an adopted role keeps whatever it had: calling setPassword with a
        // null pointer would remove it.
        if (password)
            pgrole::setPassword(conn, c, &*password);
    }
    transaction.commit();
}

void UserStore::setPassword(const QString& code, const std::optional<QString>& password)
{
    requireUser(code);
    const QSqlDatabase& conn = SqlDatabase::of(db_).connection();
    if (onPostgres(db_)) {
        if (password && password->isEmpty())
            throw Exception(QStringLiteral("密码不能为空"));
        // A null pointer removes the password, the counterpart of the NULL hash written below.
        pgrole::setPassword(conn, code, password ? &*password : nullptr);
        return;
    }
    QSqlQuery q = sql::prepare(conn, QStringLiteral("UPDATE users SET password_hash = ? WHERE code = ?"));
    q.addBindValue(hashOrNull(password));
    q.addBindValue(code);
    sql::exec(q);
}

void UserStore::grant(const QString& code, int ledgerSetId)
{
    requireUser(code);
    if (mayWorkOn(code, ledgerSetId))
        return;
    QSqlQuery q = sql::prepare(SqlDatabase::of(db_).connection(),
                               QStringLiteral("INSERT INTO user_ledger_sets (user_code, l_id) VALUES (?, ?)"));
    q.addBindValue(code);
    q.addBindValue(ledgerSetId);
    try {
        sql::exec(q);
    } catch (const sql::DuplicateKey&) {
        // granted meanwhile: the right is there, as asked
    }
}

void UserStore::revoke(const QString& code, int ledgerSetId)
{
    // An unknown user raises, but a right the user did not hold just deletes no row.
    requireUser(code);
    QSqlQuery q = sql::prepare(SqlDatabase::of(db_).connection(),
                               QStringLiteral("DELETE FROM user_ledger_sets WHERE user_code = ? AND l_id = ?"));
    q.addBindValue(code);
    q.addBindValue(ledgerSetId);
    sql::exec(q);
}

// On PostgreSQL the server keeps the passwords: whether a role has one is not the back
// office's to know.
QString UserStore::selectUsers() const
{
    // Both forms yield three columns, so all and byCode can read column 2 unconditionally; the
    // constant NULL makes them report no password for every server user. The trailing space lets
    // callers append their clause.
    return onPostgres(db_) ? QStringLiteral("SELECT code, name, NULL FROM users ")
                           : QStringLiteral("SELECT code, name, password_hash FROM users ");
}

std::vector<User> UserStore::all() const
{
    QSqlQuery q = sql::prepare(SqlDatabase::of(db_).connection(), selectUsers() + QStringLiteral("ORDER BY code"));
    sql::exec(q);
    std::vector<User> out;
    while (q.next())
        out.push_back({q.value(0).toString(), q.value(1).toString(), !q.value(2).isNull()});
    return out;
}

std::optional<User> UserStore::byCode(const QString& code) const
{
    QSqlQuery q = sql::prepare(SqlDatabase::of(db_).connection(), selectUsers() + QStringLiteral("WHERE code = ?"));
    q.addBindValue(code);
    sql::exec(q);
    if (!q.next())
        return std::nullopt;
    return User {q.value(0).toString(), q.value(1).toString(), !q.value(2).isNull()};
}

std::optional<QString> UserStore::passwordHash(const QString& code) const
{
    if (onPostgres(db_))
        throw Exception(QStringLiteral("共享后台数据库的密码由数据库服务器保管"));
    QSqlQuery q = sql::prepare(SqlDatabase::of(db_).connection(),
                               QStringLiteral("SELECT password_hash FROM users WHERE code = ?"));
    q.addBindValue(code);
    sql::exec(q);
    if (!q.next())
        return std::nullopt;
    // Both arms are QString, so the optional is engaged even for a NULL hash.
    return q.value(0).isNull() ? QString() : q.value(0).toString();
}

bool UserStore::mayWorkOn(const QString& code, int ledgerSetId) const
{
    // The row itself is the right, with no flag to read, so finding one suffices; an unknown code
    // simply gives false.
    QSqlQuery q = sql::prepare(SqlDatabase::of(db_).connection(),
                               QStringLiteral("SELECT 1 FROM user_ledger_sets WHERE user_code = ? AND l_id = ?"));
    q.addBindValue(code);
    q.addBindValue(ledgerSetId);
    sql::exec(q);
    return q.next();
}

std::vector<int> UserStore::ledgerSetsOf(const QString& code) const
{
    QSqlQuery q = sql::prepare(SqlDatabase::of(db_).connection(),
                               QStringLiteral("SELECT l_id FROM user_ledger_sets WHERE user_code = ? ORDER BY l_id"));
    q.addBindValue(code);
    sql::exec(q);
    std::vector<int> out;
    while (q.next())
        out.push_back(q.value(0).toInt());
    return out;
}

void UserStore::requireUser(const QString& code) const
{
    if (!byCode(code))
        throw Exception(QStringLiteral("用户[%1]不存在").arg(code));
}

} // namespace kx::backoffice
