/*
 * Turns the stored voucher lines of a date range into a rowset. For each ledger set the accounts
 * and mapping entries are loaded into memory first; then one ordered query walks the lines and
 * each goes to the sink before the next is fetched, so nothing here collects them. A row is a
 * vector of pointers to strings that the loop overwrites, which makes the lifetime of those
 * strings and the order of the assignments matter. The sink sees one begin, the rows of the ledger
 * sets in the order given, and one end.
 */
#include "backoffice/VoucherQuery.h"

#include "backoffice/LedgerSetStore.h"
#include "backoffice/MappingResolver.h"
#include "backoffice/MappingStore.h"
#include "backoffice/Sql.h"
#include "backoffice/SqlDatabase.h"
#include "platform/core/Decimal.h"

#include <QHash>
#include <QVariant>

namespace kx::backoffice {
namespace {

// Positions in the row vector. The order must be that of voucherLineFields(), because the sink
// gets fields and texts as two separate lists matched by position alone; columnCount stays last so
// that it equals the number of fields, 22.
enum Column { kjkm,
              kmmc,
              kjqj,
              bwb,
              jdfx,
              wb,
              hddm,
              hl,
              d_make,
              pzlx,
              pzbz,
              vc_digest,
              T0,
              t1,
              t2,
              t3,
              t4,
              t5,
              t6,
              t7,
              t8,
              t9,
              columnCount };

FieldInfo text(const char* name, int size)
{
    FieldInfo f;
    f.name = QLatin1String(name);
    f.type = FieldType::String;
    f.definedSize = size;
    return f;
}

FieldInfo number(const char* name, int scale)
{
    FieldInfo f;
    f.name = QLatin1String(name);
    f.type = FieldType::Numeric;
    f.precision = 19;
    f.numericScale = scale;
    f.definedSize = 19;
    return f;
}

// Packs a date into the integer form stored in v_date: 5 March 2024 becomes 20240305. Such
// integers sort as the dates do, so BETWEEN and ORDER BY work on them directly.
int dateKey(const QDate& d)
{
    return d.year() * 10000 + d.month() * 100 + d.day();
}

// Per account: its name and the mapping that applies, resolved once per query.
struct AccountView {
    QString name;
    // Null when no mapping entry applies to the account; its lines are still written, with empty
    // mapped columns.
    const MappingEntry* mapping = nullptr;
};

} // namespace

std::vector<FieldInfo> voucherLineFields()
{
    using namespace limits;
    FieldInfo date;
    date.name = QStringLiteral("d_make");
    date.type = FieldType::Date;
    date.definedSize = 16;
    return {
        text("kjkm", accountCode),
        text("kmmc", accountName),
        text("kjqj", 7),
        number("bwb", 2),
        text("jdfx", 1),
        number("wb", 2),
        text("hddm", currency),
        number("hl", 6),
        date,
        text("pzlx", voucherType),
        text("pzbz", person),
        text("vc_digest", description),
        text("T0", ledgerSetCode),
        text("t1", analysisCode),
        text("t2", analysisCode),
        text("t3", analysisCode),
        text("t4", analysisCode),
        text("t5", analysisCode),
        text("t6", analysisCode),
        text("t7", analysisCode),
        text("t8", analysisCode),
        text("t9", analysisCode),
    };
}

std::int64_t writeVoucherLines(SqlDatabase& db, const std::vector<LedgerSet>& ledgerSets,
                               const QDate& begin, const QDate& end, RowsetSink& out)
{
    out.begin(voucherLineFields());
    std::int64_t written = 0;
    const QString empty;
    static const QString debit = QStringLiteral("D");
    static const QString credit = QStringLiteral("C");
    // Every column starts at the shared empty text. t7 and t9 are assigned nowhere below and so
    // stay empty in every row.
    std::vector<const QString*> row(columnCount, &empty);

    for (const LedgerSet& ledgerSet : ledgerSets) {
        // The chart and the mapping of one ledger set are small; the lines are not.
        QSet<QString> codes;
        QHash<QString, QString> names;
        for (const Account& a : LedgerSetStore(db).accounts(ledgerSet.id)) {
            codes.insert(a.code);
            names.insert(a.code, a.name);
        }
        MappingResolver resolver(MappingStore(db).entries(ledgerSet.id), codes);
        QHash<QString, AccountView> views;

        QSqlQuery q = sql::prepare(db.connection(), QStringLiteral(
                                                        "SELECT v.v_date, l.account_code, l.amount, l.dc, l.foreign_amount, l.currency,"
                                                        " l.rate, v.v_type, v.preparer, l.description"
                                                        " FROM vouchers v JOIN voucher_lines l ON l.v_id = v.v_id"
                                                        " WHERE v.l_id = ? AND v.v_date BETWEEN ? AND ?"
                                                        // v_id adds nothing to the order (numbers are unique per ledger set) but lets
                                                        // SQLite walk both indexes in order instead of sorting.
                                                        " ORDER BY v.v_date, v.v_number, v.v_id, l.line_no"));
        q.addBindValue(ledgerSet.id);
        q.addBindValue(dateKey(begin));
        q.addBindValue(dateKey(end));
        sql::exec(q);

        // No stored date is negative, so the first line of a ledger set always fills period and
        // day, which are new strings on each pass.
        int lastDate = -1;
        QString period, day;
        QString account, amount, foreign, currency, rate, type, preparer, digest;
        // These addresses are set once per ledger set, and the strings behind them change line by
        // line. They must be renewed on each pass, since the previous pass's strings no longer
        // exist.
        row[T0] = &ledgerSet.code;
        row[kjqj] = &period;
        row[d_make] = &day;
        row[kmmc] = &empty;
        row[bwb] = &amount;
        row[wb] = &foreign;
        row[hddm] = &currency;
        row[hl] = &rate;
        row[pzlx] = &type;
        row[pzbz] = &preparer;
        row[vc_digest] = &digest;
        while (q.next()) {
            const int date = q.value(0).toInt();
            // Lines arrive in date order, so the two date texts are rebuilt once per day and not
            // once per line.
            if (date != lastDate) {
                lastDate = date;
                const int y = date / 10000, m = date / 100 % 100, d = date % 100;
                // The period is the year followed by a three-digit month: 20240305 gives 2024 *
                // 1000 + 3 = 2024003, which fills the field's 7 characters.
                period = QString::number(y * 1000 + m);
                day = QStringLiteral("%1-%2-%3").arg(y, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0'));
            }
            account = q.value(1).toString();
            auto view = views.find(account);
            // An account is resolved at its first line and found in views afterwards. An account
            // without an entry in names gets an empty name.
            if (view == views.end())
                view = views.insert(account, {names.value(account), resolver.resolve(account)});
            const MappingEntry* m = view->mapping;
            row[kjkm] = m ? &m->sunCode : &empty;
            // A later insert into views may move its entries, so this address is taken again for
            // every line and used before the next lookup.
            row[kmmc] = &view->name;
            // The seven mapped texts do not go to consecutive columns: t[0] to t[5] fill t1 to t6,
            // and t[6] goes to t8.
            static constexpr int analysisColumns[7] = {t1, t2, t3, t4, t5, t6, t8};
            for (int k = 0; k < 7; ++k)
                row[analysisColumns[k]] = m ? &m->t[k] : &empty;
            // Amounts are stored as whole hundredths, so 123456 stands for 1234.56; the rate below
            // is in millionths, so 7123456 stands for 7.123456.
            amount = Decimal(q.value(2).toLongLong(), 2).toString();
            row[jdfx] = q.value(3).toString() == debit ? &debit : &credit;
            foreign = Decimal(q.value(4).toLongLong(), 2).toString();
            currency = q.value(5).toString();
            rate = Decimal(q.value(6).toLongLong(), 6).toString();
            type = q.value(7).toString();
            preparer = q.value(8).toString();
            digest = q.value(9).toString();
            out.addRowTexts(row);
            ++written;
        }
    }
    out.end();
    return written;
}

} // namespace kx::backoffice
