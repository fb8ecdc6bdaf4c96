/*
 * Finds out why a connection failed and raises it as a text for the user. It asks in steps, each
 * relying on what the one before has ruled out: a ping, the login as given, then the same login to
 * the maintenance databases. Keywords builds libpq's arguments for each of them.
 */
#include "backoffice/sql/PgConnectFailure.h"

#include "platform/core/values/ShownValue.h"

#include <QLoggingCategory>
#include <libpq-fe.h>
#include <memory>
#include <vector>

namespace kx::backoffice {
namespace {

// Debug messages are off at this level; libpq's own text appears only when the category is
// switched on.
Q_LOGGING_CATEGORY(pgLog, "kx.backoffice.pg", QtWarningMsg)

// The keywords as libpq's parallel, null-terminated arrays; dbname replaced when given.
class Keywords {
public:
    // A null dbname keeps the one in the params. An empty password is left out, so that libpq
    // still looks in its own sources, such as the password file.
    Keywords(const PgConnectionParams& params, const QString& password, const QString& dbname = QString())
    {
        bool connectTimeout = false;
        for (const auto& [key, value] : params.keywords) {
            if (key == QLatin1String("dbname") && !dbname.isNull())
                continue;
            connectTimeout = connectTimeout || key == QLatin1String("connect_timeout");
            add(key, value);
        }
        if (!dbname.isNull())
            add(QStringLiteral("dbname"), dbname);
        if (!password.isEmpty())
            add(QStringLiteral("password"), password);
        // In seconds, and only when the connection string sets none; without it a silent host
        // could hold the caller up for very long.
        if (!connectTimeout)
            add(QStringLiteral("connect_timeout"), QStringLiteral("10"));
        // The pointers refer into keys_ and values_, so the arrays are good only while this object
        // lives.
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            keyPointers_.push_back(keys_[i].constData());
            valuePointers_.push_back(values_[i].constData());
        }
        keyPointers_.push_back(nullptr);
        valuePointers_.push_back(nullptr);
    }
    const char* const* keys() const { return keyPointers_.data(); }
    const char* const* values() const { return valuePointers_.data(); }

private:
    void add(const QString& key, const QString& value)
    {
        keys_.push_back(key.toUtf8());
        values_.push_back(value.toUtf8());
    }
    std::vector<QByteArray> keys_, values_;
    std::vector<const char*> keyPointers_, valuePointers_;
};

// libpq wants PQfinish for a failed connection too; the holder sees to it when failPgConnect
// leaves by an exception.
struct ConnectionCloser {
    void operator()(PGconn* c) const { PQfinish(c); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;

Connection connect(const Keywords& k)
{
    // The 0 makes libpq take dbname as a plain name, not as a connection string to be expanded.
    return Connection(PQconnectdbParams(k.keys(), k.values(), 0));
}

// A host that starts with a slash is the directory of a local socket and is shown as this machine.
// Host db1 with port 5433 gives "db1:5433", without a port just "db1".
QString where(const PgConnectionParams& params)
{
    QString host = params.host.isEmpty() ? QStringLiteral("本机") : shownValue(params.host);
    if (host.startsWith(u'/'))
        host = QStringLiteral("本机");
    return params.port > 0 ? QStringLiteral("%1:%2").arg(host).arg(params.port) : host;
}

} // namespace

void failPgConnect(const PgConnectionParams& params, const QString& password)
{
    const Keywords asGiven(params, password);
    // The ping needs no valid login, so PQPING_OK says only that the server takes connections.
    // What remains is the login or the database.
    switch (PQpingParams(asGiven.keys(), asGiven.values(), 0)) {
    case PQPING_NO_RESPONSE:
        throw Exception(QStringLiteral("无法连接后台数据库服务器[%1]：服务器未运行或网络不通").arg(where(params)));
    case PQPING_NO_ATTEMPT:
        throw Exception(QStringLiteral("PostgreSQL连接参数无效，请检查连接串"));
    case PQPING_REJECT:
        throw Exception(QStringLiteral("后台数据库服务器[%1]暂不接受连接（可能正在启动或关闭）").arg(where(params)));
    case PQPING_OK:
        break;
    }
    const Connection conn = connect(asGiven);
    // The same login works now, so the cause has passed and cannot be named any more.
    if (PQstatus(conn.get()) == CONNECTION_OK)
        throw Exception(QStringLiteral("无法连接后台数据库，请稍后再试"));
    qCDebug(pgLog) << "connection failed:" << QString::fromUtf8(PQerrorMessage(conn.get())).trimmed();
    // Asked before the probes below, which would lack the password just the same.
    if (PQconnectionNeedsPassword(conn.get()))
        throw LoginRefused(QStringLiteral("后台数据库服务器拒绝了登录：需要密码（请在PostgreSQL的密码文件或服务文件中提供）"));
    // The same login to a database every server has tells a refused login from a database
    // that is missing or closed to this user.
    for (const char* maintenance : {"postgres", "template1"}) {
        const Connection probe = connect(Keywords(params, password, QString::fromLatin1(maintenance)));
        if (PQstatus(probe.get()) == CONNECTION_OK)
            throw Exception(QStringLiteral("数据库[%1]不存在，或当前用户无权连接它")
                                .arg(params.dbname.isEmpty() ? QStringLiteral("(默认)") : params.dbname));
    }
    throw LoginRefused(QStringLiteral("后台数据库服务器拒绝了登录：用户不存在、密码错误或不允许该用户登录"));
}

} // namespace kx::backoffice
