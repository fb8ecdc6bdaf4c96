/*
 * Keeps ledger sets and their accounts in the database through prepared statements. The lookups
 * share one column list and one row reader, and differ only in the clause they append. Adding a
 * ledger set first checks its code and name against both columns, then picks a number and inserts
 * in one transaction, with the database's unique keys as the last word when two users add at once.
 * Duplicate keys are turned into messages that name the code in question.
 */
#include "backoffice/users/LedgerSetStore.h"

#include "backoffice/contract/TextRules.h"
#include "backoffice/sql/Sql.h"
#include "backoffice/sql/SqlDatabase.h"
#include "platform/core/base/Exception.h"

#include <QVariant>

namespace kx::backoffice {
namespace {

// The trailing space matters, since callers append WHERE or ORDER BY directly. The column order is
// fixed too: readLedgerSet reads by position.
const QString selectLedgerSets = QStringLiteral(
    "SELECT l_id, code, name, base_currency, kind FROM ledger_sets ");

// Expects the query to stand on a row of selectLedgerSets. A kind other than "management" is read
// as a fund.
LedgerSet readLedgerSet(const QSqlQuery& q)
{
    LedgerSet ls;
    ls.id = q.value(0).toInt();
    ls.code = q.value(1).toString();
    ls.name = q.value(2).toString();
    ls.baseCurrency = q.value(3).toString();
    ls.kind = q.value(4).toString() == QLatin1String("management") ? LedgerKind::Management
                                                                   : LedgerKind::Fund;
    return ls;
}

// Runs a query that is already prepared and bound, and reads its first row. No row gives nullopt;
// a failing query is left to sql::exec.
std::optional<LedgerSet> one(QSqlQuery& q)
{
    sql::exec(q);
    if (!q.next())
        return std::nullopt;
    return readLedgerSet(q);
}

} // namespace

// Only a reference is kept, so the Database must outlive the store.
LedgerSetStore::LedgerSetStore(Database& db) : db_(db) {}

int LedgerSetStore::add(const QString& code, const QString& name, const QString& baseCurrency,
                        LedgerKind kind)
{
    // Code and name are trimmed and checked before any query, and the cleaned values are used from
    // here on, in the checks, the insert and the messages.
    const QString c = requireText(trimCode(code), limits::ledgerSetCode, QStringLiteral("账套代码"));
    const QString n = requireText(trimCode(name), limits::ledgerSetName, QStringLiteral("账套名称"));
    const QString cur = requireCurrency(baseCurrency);
    const QSqlDatabase& db = SqlDatabase::of(db_).connection();
    // A code of one set may not be the name of another either: ledger sets are looked up by both.
    if (byCodeOrName(c))
        throw Exception(QStringLiteral("账套[%1]已存在").arg(c));
    if (byCodeOrName(n))
        throw Exception(QStringLiteral("账套名称[%1]已被使用").arg(n));
    sql::Transaction transaction(db);
    // The aggregate returns a row even for an empty table, where MAX is null and COALESCE makes
    // the first number 1. With 1, 2 and 5 in use the result is 6: gaps are not filled.
    QSqlQuery next = sql::prepare(db, QStringLiteral("SELECT COALESCE(MAX(l_id), 0) + 1 FROM ledger_sets"));
    sql::exec(next);
    next.next();
    const int id = next.value(0).toInt();
    QSqlQuery insert = sql::prepare(db, QStringLiteral(
                                            "INSERT INTO ledger_sets (l_id, code, name, base_currency, kind) VALUES (?, ?, ?, ?, ?)"));
    insert.addBindValue(id);
    insert.addBindValue(c);
    insert.addBindValue(n);
    insert.addBindValue(cur);
    // These words are what readLedgerSet compares with; change both together.
    insert.addBindValue(kind == LedgerKind::Management ? QStringLiteral("management")
                                                       : QStringLiteral("fund"));
    // The commit stands inside the try as well, so a duplicate reported only then gets the same
    // message.
    try {
        sql::exec(insert);
        transaction.commit();
    } catch (const sql::DuplicateKey&) {
        // Added by someone else since the check above.
        throw Exception(QStringLiteral("账套[%1]或账套名称[%2]已存在").arg(c, n));
    }
    return id;
}

std::vector<LedgerSet> LedgerSetStore::all() const
{
    QSqlQuery q = sql::prepare(SqlDatabase::of(db_).connection(), selectLedgerSets + QStringLiteral("ORDER BY l_id"));
    sql::exec(q);
    std::vector<LedgerSet> out;
    while (q.next())
        out.push_back(readLedgerSet(q));
    return out;
}

std::optional<LedgerSet> LedgerSetStore::byId(int id) const
{
    QSqlQuery q = sql::prepare(SqlDatabase::of(db_).connection(), selectLedgerSets + QStringLiteral("WHERE l_id = ?"));
    q.addBindValue(id);
    return one(q);
}

// Compares the text exactly as given. add stores trimmed names, so a caller must trim its input to
// find them; the same holds for byCode.
std::optional<LedgerSet> LedgerSetStore::byName(const QString& name) const
{
    QSqlQuery q = sql::prepare(SqlDatabase::of(db_).connection(), selectLedgerSets + QStringLiteral("WHERE name = ?"));
    q.addBindValue(name);
    return one(q);
}

std::optional<LedgerSet> LedgerSetStore::byCode(const QString& code) const
{
    QSqlQuery q = sql::prepare(SqlDatabase::of(db_).connection(), selectLedgerSets + QStringLiteral("WHERE code = ?"));
    q.addBindValue(code);
    return one(q);
}

// The code wins if a text matches the code of one set and the name of another. The name query runs
// only when no code matched.
std::optional<LedgerSet> LedgerSetStore::byCodeOrName(const QString& text) const
{
    if (auto found = byCode(text))
        return found;
    return byName(text);
}

// Adds one account under a ledger-set number. The code goes through requireText, the name only
// through a length check after trimming. Duplicates are not looked for beforehand; the insert
// itself finds them.
void LedgerSetStore::addAccount(int ledgerSetId, const QString& code, const QString& name)
{
    const QString c = requireText(trimCode(code), limits::accountCode, QStringLiteral("科目代码"));
    const QString n = checkLength(name.trimmed(), limits::accountName, QStringLiteral("科目名称"));
    QSqlQuery q = sql::prepare(SqlDatabase::of(db_).connection(),
                               QStringLiteral("INSERT INTO accounts (l_id, code, name) VALUES (?, ?, ?)"));
    q.addBindValue(ledgerSetId);
    q.addBindValue(c);
    q.addBindValue(sql::text(n));
    try {
        sql::exec(q);
    } catch (const sql::DuplicateKey&) {
        // The ledger set is read only for the message, which then shows its code instead of its
        // internal number. If it cannot be found, the number is shown.
        const std::optional<LedgerSet> ledgerSet = byId(ledgerSetId);
        throw Exception(QStringLiteral("账套[%1]已有科目[%2]")
                            .arg(ledgerSet ? ledgerSet->code : QString::number(ledgerSetId), c));
    }
}

// Ordering by code puts a parent ahead of its children, as 1001 sorts before 100101. An unknown
// ledger-set number gives an empty list, the same as a set without accounts.
std::vector<Account> LedgerSetStore::accounts(int ledgerSetId) const
{
    QSqlQuery q = sql::prepare(SqlDatabase::of(db_).connection(),
                               QStringLiteral("SELECT code, name FROM accounts WHERE l_id = ? ORDER BY code"));
    q.addBindValue(ledgerSetId);
    sql::exec(q);
    std::vector<Account> out;
    while (q.next())
        out.push_back({q.value(0).toString(), q.value(1).toString()});
    return out;
}

} // namespace kx::backoffice
