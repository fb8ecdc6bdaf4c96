/*
 * Logs users in and answers their business methods and dictionaries. On an embedded database the
 * password is checked against the stored hash, or the system's user is taken; on a shared one the
 * server decides, and the session may own the connection that was opened for it. A request then
 * runs from call, callUtf8 or callRows through guarded, which turns a raised failure into an error
 * text and status -1. Ledger sets pass requireRight before their vouchers are read or their
 * mapping is replaced. The dictionaries run outside guarded, so their failures reach the caller as
 * exceptions.
 */
#include "backoffice/session/SessionImpl.h"

#include "backoffice/mapping/MappingStore.h"
#include "backoffice/session/Requests.h"
#include "backoffice/sql/PgConnectFailure.h"
#include "backoffice/sql/Sql.h"
#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/users/PasswordHash.h"
#include "backoffice/users/UserStore.h"
#include "backoffice/vouchers/VoucherQuery.h"
#include "platform/core/base/Exception.h"
#include "platform/core/recordset/RowsetXmlSink.h"
#include "platform/core/recordset/RowsetXmlWriter.h"

#include <QBuffer>
#include <algorithm>
#include <limits>
#include <pwd.h>
#include <unistd.h>

namespace kx::backoffice {
namespace {

// An unknown code and a wrong password give this same text, so the answer does not tell which
// codes exist.
const QString wrongLogin = QStringLiteral("用户名或密码错误");

class RefusedLogin : public Exception {
public:
    RefusedLogin() : Exception(wrongLogin) {}
};

// Runs a business method's body: a failure becomes the method's error text and status -1.
template<typename Body>
int guarded(QString& error, Body body)
{
    // Emptied first, so that a method that succeeds does not leave the text of an earlier failure
    // behind.
    error.clear();
    try {
        return body();
    } catch (const Exception& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QStringLiteral("后台处理失败：%1").arg(QString::fromLocal8Bit(e.what()));
    }
    return -1;
}

// The result of a mapping import: a rowset of one non-null integer column and one row.
void writeSingleIntRow(QByteArray& result, const QString& field, int value)
{
    QBuffer buffer(&result);
    buffer.open(QIODevice::WriteOnly);
    FieldInfo info;
    info.name = field;
    info.type = FieldType::Int32;
    info.definedSize = 4;
    info.precision = 10;
    info.nullable = false;
    RowsetXmlWriter writer(buffer, {info});
    writer.addRow({Variant(static_cast<std::int32_t>(value))});
    writer.finish();
}

} // namespace

namespace {

// The back-office user that the connection is logged in as, if it is one.
std::optional<User> connectedUser(SqlDatabase& db)
{
    // current_user is the role the server has accepted, not a name the caller claims. A role
    // without a row in users gives no user.
    QSqlQuery q = sql::prepare(db.connection(), QStringLiteral("SELECT code, name FROM users WHERE code = current_user"));
    sql::exec(q);
    if (!q.next())
        return std::nullopt;
    return User {q.value(0).toString(), q.value(1).toString(), false};
}

// The code's own connection: the server checks the password (or libpq's password file,
// service file, peer or GSS when none is given) and enforces the role's rights.
std::unique_ptr<Session> loginAsRole(SqlDatabase& shared, const QString& userCode, const QString& password)
{
    // A copy: only the new connection logs in as the user, while the shared one keeps its own
    // login.
    ConnectionSettings settings = shared.settings();
    settings.loginRole = userCode;
    settings.loginPassword = password;
    std::unique_ptr<SqlDatabase> own;
    try {
        if (userCode.trimmed().isEmpty())
            throw RefusedLogin();
        own = std::make_unique<SqlDatabase>(settings);
    } catch (const LoginRefused&) {
        // LoginRefused is the server's answer to the connection attempt, RefusedLogin the one text
        // shown for it. Other failures, such as a server that cannot be reached, pass through with
        // their own text.
        throw RefusedLogin();
    }
    std::optional<User> user = connectedUser(*own);
    // A role the server lets in is still refused unless users has a row whose code is exactly the
    // one typed.
    if (!user || user->code != userCode)
        throw RefusedLogin();
    return std::make_unique<SessionImpl>(std::move(own), std::move(*user));
}

} // namespace

// Only an embedded database compares the password here. Otherwise the server does so while a
// connection is opened under the user's own role.
std::unique_ptr<Session> Session::login(Database& db, const QString& userCode, const QString& password)
{
    SqlDatabase& impl = SqlDatabase::of(db);
    if (!impl.isEmbedded())
        return loginAsRole(impl, userCode, password);
    UserStore users(db);
    const std::optional<QString> hash = users.passwordHash(userCode);
    // A user without a password never logs in by code: only as the embedded desktop user.
    if (!hash || hash->isEmpty() || !verifyPassword(*hash, password))
        throw RefusedLogin();
    // This session borrows the caller's database and keeps a reference to it, so the database must
    // outlive the session.
    return std::make_unique<SessionImpl>(impl, *users.byCode(userCode));
}

// Asks for no password: the connection is already open, and its role says who the user is. An
// embedded database has no roles to ask and goes by the system's user instead.
std::unique_ptr<Session> Session::loginConnectedRole(Database& db)
{
    SqlDatabase& impl = SqlDatabase::of(db);
    if (impl.isEmbedded())
        return loginDesktopUser(db);
    std::optional<User> user = connectedUser(impl);
    if (!user) {
        // connectedUser gave nothing, so the role's name is asked for separately, only to be named
        // in the text.
        QSqlQuery q = sql::prepare(impl.connection(), QStringLiteral("SELECT current_user"));
        sql::exec(q);
        throw Exception(QStringLiteral("数据库用户[%1]不是后台用户，请输入用户名和密码").arg(q.next() ? q.value(0).toString() : QString()));
    }
    return std::make_unique<SessionImpl>(impl, std::move(*user));
}

// Empty when the effective user has no entry in the system's user database; loginDesktopUser then
// refuses.
QString Session::desktopUserCode()
{
    // The effective user from the system's user database, not $USER, which anyone can set.
    const passwd* entry = getpwuid(geteuid());
    return entry && entry->pw_name ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// Four conditions must hold, each with its own text: the database is embedded, the system's user
// is known, that name is a back-office user, and no password is set for it. Setting a password
// therefore ends the login without one.
std::unique_ptr<Session> Session::loginDesktopUser(Database& db)
{
    SqlDatabase& impl = SqlDatabase::of(db);
    if (!impl.isEmbedded())
        throw Exception(QStringLiteral("共享后台数据库不允许免密码登录，请输入用户名和密码"));
    const QString code = desktopUserCode();
    if (code.isEmpty())
        throw Exception(QStringLiteral("无法确定当前系统用户，请输入用户名和密码"));
    UserStore users(db);
    const std::optional<User> user = users.byCode(code);
    if (!user)
        throw Exception(QStringLiteral("当前系统用户[%1]不是后台用户，请输入用户名和密码").arg(code));
    if (user->hasPassword)
        throw Exception(QStringLiteral("用户[%1]已设置密码，请输入密码登录").arg(code));
    return std::make_unique<SessionImpl>(impl, *user);
}

SessionImpl::SessionImpl(SqlDatabase& db, User user) : db_(db), user_(std::move(user)) {}

// own_ is declared before db_ and so is initialised first. With the fields the other way round,
// db_ would be bound through own_ before it holds the database.
SessionImpl::SessionImpl(std::unique_ptr<SqlDatabase> own, User user)
    : own_(std::move(own)), db_(*own_), user_(std::move(user))
{
}

int SessionImpl::call(const QString& method, const QString& requestXml, QByteArray& resultXml,
                      QString& error)
{
    resultXml.clear();
    const int status = guarded(error, [&] {
        // The mapping request, as large as a worksheet, is parsed as the text it came as.
        if (method == QLatin1String("Sunkmdz_Import"))
            return importEntries(parseMappingImportRequest(QStringView(requestXml)), resultXml);
        return callOther(method, requestXml.toUtf8(), resultXml);
    });
    // A method may fail after writing part of its result. The caller gets the whole text or none.
    if (status < 0)
        resultXml.clear();
    return status;
}

// Takes the same ways as call, but a mapping request is read from the caller's bytes without
// becoming a QString first.
int SessionImpl::callUtf8(const QString& method, QByteArrayView requestXml, QByteArray& resultXml,
                          QString& error)
{
    resultXml.clear();
    const int status = guarded(error, [&] {
        if (method == QLatin1String("Sunkmdz_Import"))
            return importMapping(std::string_view(requestXml.data(), static_cast<std::size_t>(requestXml.size())), resultXml);
        return callOther(method, requestXml.toByteArray(), resultXml);
    });
    if (status < 0)
        resultXml.clear();
    return status;
}

// To be run within guarded: an unknown method and the failures of the methods below leave here as
// exceptions.
int SessionImpl::callOther(const QString& method, const QByteArray& request, QByteArray& resultXml)
{
    if (method == QLatin1String("Get_fundid"))
        return getFundId(request, resultXml);
    if (method == QLatin1String("Get_Vouchers")) {
        QBuffer buffer(&resultXml);
        buffer.open(QIODevice::WriteOnly);
        // Writes into resultXml through the buffer, so that getVouchers serves both the text
        // result here and the caller's own sink in callRows.
        RowsetXmlSink sink(buffer);
        return getVouchers(request, sink);
    }
    throw Exception(QStringLiteral("未知的业务方法[%1]").arg(method));
}

int SessionImpl::callRows(const QString& method, const QString& requestXml, RowsetSink& rows,
                          QString& error)
{
    // The voucher lines are the result that grows large; the others come as their text.
    if (method != QLatin1String("Get_Vouchers"))
        return Session::callRows(method, requestXml, rows, error);
    // Rows handed to the sink before a failure are not taken back here, unlike the text in call,
    // so the status decides whether they count.
    return guarded(error, [&] { return getVouchers(requestXml.toUtf8(), rows); });
}

// shownAs only names the ledger set in the text: its name where the request asked by name, its
// code elsewhere. The check itself goes by id.
void SessionImpl::requireRight(const LedgerSet& ledgerSet, const QString& shownAs)
{
    if (!UserStore(db_).mayWorkOn(user_.code, ledgerSet.id))
        throw Exception(QStringLiteral("无权操作账套[%1]").arg(shownAs));
}

LedgerSet SessionImpl::permittedLedgerSet(const std::optional<LedgerSet>& found, const QString& asked)
{
    // On PostgreSQL the server hides the ledger sets of others: one without a right is as
    // unknown to the session as a missing one.
    if (!found)
        throw Exception(db_.isEmbedded() ? QStringLiteral("账套[%1]不存在").arg(asked)
                                         : QStringLiteral("账套[%1]不存在或无权操作").arg(asked));
    // Checked on both kinds of database. The text names the code of the ledger set found, even
    // when an import asked for it by id.
    requireRight(*found, found->code);
    return *found;
}

// A name that finds nothing is no failure: the rowset then has its column but no row, and the
// status is 0. A ledger set found without the right to it raises.
int SessionImpl::getFundId(const QByteArray& request, QByteArray& result)
{
    const FundIdRequest r = parseFundIdRequest({request.constData(), static_cast<std::size_t>(request.size())});
    const std::optional<LedgerSet> ledgerSet = LedgerSetStore(db_).byName(r.fundName);
    QBuffer buffer(&result);
    buffer.open(QIODevice::WriteOnly);
    FieldInfo field;
    field.name = QStringLiteral("l_id");
    field.type = FieldType::Int32;
    field.definedSize = 4;
    field.precision = 10;
    field.nullable = false;
    if (ledgerSet)
        requireRight(*ledgerSet, ledgerSet->name);
    RowsetXmlWriter writer(buffer, {field});
    if (ledgerSet)
        writer.addRow({Variant(static_cast<std::int32_t>(ledgerSet->id))});
    writer.finish();
    return 0;
}

LedgerSet SessionImpl::importTarget(int ledgerSetId)
{
    return permittedLedgerSet(LedgerSetStore(db_).byId(ledgerSetId), QString::number(ledgerSetId));
}

int SessionImpl::importEntries(MappingImportRequest request, QByteArray& result)
{
    const LedgerSet ledgerSet = importTarget(request.ledgerSetId);
    // Counted before the entries are moved into replace, after which the vector no longer tells
    // how many there were.
    const int count = static_cast<int>(request.items.size());
    MappingStore(db_, user_.code).replace(ledgerSet.id, std::move(request.items));
    writeSingleIntRow(result, QStringLiteral("count"), count);
    return count;
}

int SessionImpl::importMapping(std::string_view request, QByteArray& result)
{
    // The window's form goes from its text into the mapping row by row; any other form
    // through the XML parser.
    std::optional<MappingRequestRows> rows = MappingRequestRows::read(request);
    // The form is settled before anything is replaced, so a request is taken wholly by one way or
    // wholly by the other.
    if (!rows)
        return importEntries(parseMappingImportRequest(request), result);
    const LedgerSet ledgerSet = importTarget(rows->ledgerSetId());
    const int count = static_cast<int>(rows->items());
    // The rows are views of the request's text, which the caller holds until this returns.
    MappingStore(db_, user_.code).replace(ledgerSet.id, *rows, rows->items());
    writeSingleIntRow(result, QStringLiteral("count"), count);
    return count;
}

int SessionImpl::getVouchers(const QByteArray& request, RowsetSink& rows)
{
    const VoucherRequest r = parseVoucherRequest({request.constData(), static_cast<std::size_t>(request.size())});
    const LedgerSetStore store(db_);
    std::vector<LedgerSet> ledgerSets;
    // Every ledger set is looked up and checked before the first line is written, so one that is
    // missing or not permitted fails the whole request.
    for (const QString& code : r.ledgerSetCodes)
        ledgerSets.push_back(permittedLedgerSet(store.byCode(code), code));
    // Handed on by code, whatever order the request named them in: "002,001" becomes 001, 002.
    std::sort(ledgerSets.begin(), ledgerSets.end(),
              [](const LedgerSet& a, const LedgerSet& b) { return a.code < b.code; });
    const std::int64_t lines = writeVoucherLines(db_, ledgerSets, r.begin, r.end, rows);
    // Capped, since a plain cast could turn negative and read as a failure: 3000000000 lines are
    // reported as 2147483647.
    return static_cast<int>(std::min<std::int64_t>(lines, std::numeric_limits<int>::max()));
}

// The three ledger-set dictionaries list only what the user has a right to; the user list holds
// all users. An unknown name gives an empty list, not an error.
std::vector<DictionaryEntry> SessionImpl::dictionary(const QString& name)
{
    const QSqlDatabase& conn = db_.connection();
    // %1 takes a fixed condition on the kind, or nothing for all kinds. The user's code is bound
    // to the question mark and never becomes part of the statement.
    const QString ledgerSets = QStringLiteral(
        "SELECT ls.code, ls.name FROM ledger_sets ls"
        " JOIN user_ledger_sets u ON u.l_id = ls.l_id"
        " WHERE u.user_code = ? %1 ORDER BY ls.code");
    QSqlQuery q;
    if (name == QStringLiteral("用户账套")) {
        q = sql::prepare(conn, ledgerSets.arg(QString()));
        q.addBindValue(user_.code);
    } else if (name == QStringLiteral("基金账套")) {
        q = sql::prepare(conn, ledgerSets.arg(QStringLiteral("AND ls.kind = 'fund'")));
        q.addBindValue(user_.code);
    } else if (name == QStringLiteral("管理账套")) {
        q = sql::prepare(conn, ledgerSets.arg(QStringLiteral("AND ls.kind = 'management'")));
        q.addBindValue(user_.code);
    } else if (name == QStringLiteral("用户列表")) {
        q = sql::prepare(conn, QStringLiteral("SELECT code, name FROM users ORDER BY code"));
    } else {
        return {};
    }
    sql::exec(q);
    std::vector<DictionaryEntry> entries;
    while (q.next())
        entries.push_back({q.value(0).toString(), q.value(1).toString()});
    return entries;
}

} // namespace kx::backoffice
