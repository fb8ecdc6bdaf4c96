/*
 * Finds the account codes in a ledger set's voucher lines that lead to no target code. The chart
 * of accounts and the mapping are loaded into a MappingResolver, the database groups the lines by
 * account code, and each code it returns is then resolved in memory.
 */
#include "backoffice/mapping/MappingCheck.h"

#include "backoffice/mapping/MappingResolver.h"
#include "backoffice/mapping/MappingStore.h"
#include "backoffice/sql/Sql.h"
#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/users/LedgerSetStore.h"

#include <QHash>
#include <QSet>
#include <QVariant>

namespace kx::backoffice {
namespace {

// A null or invalid date gives open, the bound that leaves that end of the range unlimited.
int dateKey(const QDate& d, int open)
{
    return d.isValid() ? storedDate(d) : open;
}

} // namespace

std::vector<UnmappedAccount> unmappedAccounts(Database& db, int ledgerSetId, const QDate& from, const QDate& to)
{
    QSet<QString> codes;
    QHash<QString, QString> names;
    for (const Account& a : LedgerSetStore(db).accounts(ledgerSetId)) {
        codes.insert(a.code);
        names.insert(a.code, a.name);
    }
    MappingResolver resolver(MappingStore(db).entries(ledgerSetId), codes);

    // PostgreSQL sums BIGINT values as NUMERIC; the cast makes the total an integer that
    // toLongLong can read.
    QSqlQuery q = sql::prepare(SqlDatabase::of(db).connection(), QStringLiteral(
                                                                     "SELECT l.account_code, COUNT(*), CAST(SUM(l.amount) AS BIGINT)"
                                                                     " FROM vouchers v JOIN voucher_lines l ON l.v_id = v.v_id"
                                                                     " WHERE v.l_id = ? AND v.v_date BETWEEN ? AND ?"
                                                                     " GROUP BY l.account_code ORDER BY l.account_code"));
    q.addBindValue(ledgerSetId);
    q.addBindValue(dateKey(from, 19000101));
    q.addBindValue(dateKey(to, 99991231));
    sql::exec(q);
    std::vector<UnmappedAccount> out;
    while (q.next()) {
        const QString code = q.value(0).toString();
        const MappingEntry* mapping = resolver.resolve(code);
        // A mapping row with an empty Sun code counts as unmapped. The resolver stops at the
        // nearest mapped code, so such a row also hides a parent further up that has a target.
        if (mapping && !mapping->sunCode.isEmpty())
            continue;
        out.push_back({code, names.value(code), q.value(1).toLongLong(), q.value(2).toLongLong()});
    }
    return out;
}

} // namespace kx::backoffice
