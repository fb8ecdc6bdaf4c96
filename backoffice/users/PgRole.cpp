/*
 * Manages the PostgreSQL login roles behind back-office users: checks that a user code can be a
 * role name, creates the role and sets or removes its password. Role names cannot be bound as
 * parameters in these statements, so they are quoted by the server and inserted into the text.
 */
#include "backoffice/users/PgRole.h"

#include "backoffice/sql/DriverHandle.h"
#include "backoffice/sql/Sql.h"
#include "platform/core/base/Exception.h"

#include <QRegularExpression>
#include <libpq-fe.h>

namespace kx::backoffice::pgrole {

// The limit counts UTF-8 bytes, not characters: 21 Chinese characters of three bytes make 63 and
// pass, 22 make 66 and fail. Reserved names are compared in lower case, so "PG_x" is refused too.
void requireRoleName(const QString& code)
{
    static const QStringList reserved = {QStringLiteral("public"), QStringLiteral("none"),
                                         QStringLiteral("current_user"), QStringLiteral("session_user"),
                                         QStringLiteral("current_role")};
    const QString lower = code.toLower();
    if (code.isEmpty() || code.toUtf8().size() > 63)
        throw Exception(QStringLiteral("用户代码[%1]不能作为数据库角色名：最多63字节").arg(code));
    if (lower.startsWith(QLatin1String("pg_")) || reserved.contains(lower))
        throw Exception(QStringLiteral("用户代码[%1]是数据库保留的角色名").arg(code));
    for (QChar c : code)
        if (c.category() == QChar::Other_Control)
            throw Exception(QStringLiteral("用户代码不能含控制字符"));
}

// The result already carries any quotes it needs and must not be quoted again.
QString quoted(const QSqlDatabase& db, const QString& role)
{
    QSqlQuery q = sql::prepare(db, QStringLiteral("SELECT quote_ident(?)"));
    q.addBindValue(role);
    sql::exec(q);
    if (!q.next())
        throw Exception(QStringLiteral("后台数据库错误：角色名无法引用"));
    return q.value(0).toString();
}

namespace {

bool roleExists(const QSqlDatabase& db, const QString& role)
{
    QSqlQuery q = sql::prepare(db, QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"));
    q.addBindValue(role);
    sql::exec(q);
    return q.next();
}

// Qt's PostgreSQL driver hands out its libpq connection under libpq's struct name.
PGconn* handleOf(const QSqlDatabase& db)
{
    PGconn* conn = driverHandle<PGconn>(db.driver(), "pg_conn*");
    if (!conn)
        throw Exception(QStringLiteral("后台数据库错误：无法设置密码"));
    return conn;
}

// A verifier holds only these characters ("SCRAM-SHA-256$4096:salt$key:key", base64).
const QRegularExpression& verifierForm()
{
    static const QRegularExpression form(QStringLiteral("^SCRAM-SHA-256\\$[0-9]+:[A-Za-z0-9+/=]+\\$[A-Za-z0-9+/=]+:[A-Za-z0-9+/=]+$"));
    return form;
}

} // namespace

// Must run inside a transaction, as SAVEPOINT requires one. A role that already exists is left as
// it is.
void ensureLoginRole(const QSqlDatabase& db, const QString& role)
{
    if (roleExists(db, role))
        return;
    const QString name = quoted(db, role);
    // A savepoint keeps the caller's transaction when another back office made the role meanwhile.
    sql::execDirect(db, QStringLiteral("SAVEPOINT kx_role"));
    QSqlQuery create(db);
    if (!create.exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(name))) {
        const QSqlError error = create.lastError();
        // PostgreSQL refuses further queries in a failed transaction, so the rollback has to come
        // before the role is looked up again. If it exists by now, the failure counts as success.
        sql::execDirect(db, QStringLiteral("ROLLBACK TO SAVEPOINT kx_role"));
        if (!roleExists(db, role))
            sql::fail(QStringLiteral("无法创建数据库角色"), error);
    }
    sql::execDirect(db, QStringLiteral("RELEASE SAVEPOINT kx_role"));
}

// A null password removes the current one.
void setPassword(const QSqlDatabase& db, const QString& role, const QString* password)
{
    const QString name = quoted(db, role);
    if (!password) {
        sql::execDirect(db, QStringLiteral("ALTER ROLE %1 PASSWORD NULL").arg(name));
        return;
    }
    // The verifier is computed on the client, so the SQL text never holds the password itself. The
    // role name goes in unquoted here.
    char* verifier = PQencryptPasswordConn(handleOf(db), password->toUtf8().constData(), role.toUtf8().constData(),
                                           "scram-sha-256");
    if (!verifier)
        throw Exception(QStringLiteral("后台数据库错误：无法计算密码校验值"));
    const QString text = QString::fromLatin1(verifier);
    // Freed right after the copy, so the throw below does not leak it.
    PQfreemem(verifier);
    // The form admits no quote character, which is what lets the text stand between quotes in the
    // statement.
    if (!verifierForm().match(text).hasMatch())
        throw Exception(QStringLiteral("后台数据库错误：无法计算密码校验值"));
    sql::execDirect(db, QStringLiteral("ALTER ROLE %1 PASSWORD '%2'").arg(name, text));
}

} // namespace kx::backoffice::pgrole
