/*
 * Chooses the reader of voucher lines by the name of the Qt driver, and holds the SELECT that both
 * readers run, so that they yield the same columns in the same order.
 */
#include "backoffice/vouchers/StoredLines.h"
#include "backoffice/vouchers/VoucherQuery.h"

#include "backoffice/sql/SqlDatabase.h"
#include "platform/core/base/Exception.h"

#include <QSqlDriver>

namespace kx::backoffice {

std::unique_ptr<StoredLines> StoredLines::open(SqlDatabase& db)
{
    const QString driver = db.connection().driverName();
    if (driver == QLatin1String("QSQLITE"))
        return openSqliteLines(db);
    if (driver == QLatin1String("QPSQL"))
        return openPostgresLines(db);
    throw Exception(QStringLiteral("后台数据库错误：不支持的数据库"));
}

// The readers take columns 0 to 9 by position, so a change to the list must be made in both texts
// and in both readers. The texts differ only in placeholders: $1 to $3 for libpq, ? for sqlite3,
// bound in the order ledger set, first day, last day.
const char* storedLinesStatement(bool numberedParameters)
{
    // v_id adds nothing to the order (numbers are unique per ledger set) but lets SQLite walk
    // both indexes in order instead of sorting.
    return numberedParameters
               ? "SELECT v.v_date, l.account_code, l.amount, l.dc, l.foreign_amount, l.currency,"
                 " l.rate, v.v_type, v.preparer, l.description"
                 " FROM vouchers v JOIN voucher_lines l ON l.v_id = v.v_id"
                 " WHERE v.l_id = $1 AND v.v_date BETWEEN $2 AND $3"
                 " ORDER BY v.v_date, v.v_number, v.v_id, l.line_no"
               : "SELECT v.v_date, l.account_code, l.amount, l.dc, l.foreign_amount, l.currency,"
                 " l.rate, v.v_type, v.preparer, l.description"
                 " FROM vouchers v JOIN voucher_lines l ON l.v_id = v.v_id"
                 " WHERE v.l_id = ? AND v.v_date BETWEEN ? AND ?"
                 " ORDER BY v.v_date, v.v_number, v.v_id, l.line_no";
}

} // namespace kx::backoffice
