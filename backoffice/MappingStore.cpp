#include "backoffice/MappingStore.h"

#include "backoffice/Sql.h"
#include "backoffice/SqlDatabase.h"
#include "backoffice/TextRules.h"
#include "backoffice/WriteRetry.h"
#include "platform/core/Exception.h"
#include "platform/core/XmlAttributeText.h"

#include <QHash>
#include <algorithm>
#include <QVariant>

namespace kx::backoffice {
namespace {

const char* const analysisNames[7] = {"T1", "T2", "T3", "T4", "T5", "T6", "T8"};

// Replacements of one ledger set's mapping take turns: on PostgreSQL two of them would both
// delete the old rows and then collide inserting the new ones. A transaction-scoped advisory
// lock needs no right on any table (a row lock on ledger_sets would need UPDATE on it) and is
// released by the commit or rollback. On SQLite the write transaction already excludes every
// other writer.
void lockLedgerSetMapping(const QSqlDatabase& db, int ledgerSetId)
{
    if (db.driverName() != QLatin1String("QPSQL"))
        return;
    constexpr int mappingLockSpace = 0x6B786D70; // "kxmp": keeps clear of other advisory locks
    QSqlQuery lock = sql::prepare(db, QStringLiteral("SELECT pg_advisory_xact_lock(CAST(? AS integer), CAST(? AS integer))"));
    lock.addBindValue(mappingLockSpace);
    lock.addBindValue(ledgerSetId);
    sql::exec(lock);
}

constexpr std::size_t rowsPerInsert = 100;

QString insertStatement(std::size_t rows)
{
    QString statement = QStringLiteral("INSERT INTO mapping (l_id, kx_code, sun_code, t1, t2, t3, t4, t5, t6, t8) VALUES ");
    for (std::size_t r = 0; r < rows; ++r)
        statement += r ? QStringLiteral(", (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)") : QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    return statement;
}

} // namespace

MappingStore::MappingStore(Database& db) : db_(db) {}

std::vector<MappingEntry> MappingStore::normalised(const std::vector<MappingEntry>& entries)
{
    std::vector<MappingEntry> out = entries;
    normalise(out);
    return out;
}

// What checkLength checks, without its message for the values that pass, which are nearly
// all of a worksheet's hundreds of thousands: UTF-16 units bound the characters from above.
namespace {
bool passesLength(const QString& text, int maxLength)
{
    return text.size() <= maxLength && xmlCanCarry(text);
}
} // namespace

// In place: a worksheet's entries are not held twice.
void MappingStore::normalise(std::vector<MappingEntry>& entries)
{
    QHash<QString, int> seen;
    seen.reserve(static_cast<qsizetype>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int item = static_cast<int>(i) + 1;
        auto where = [item](const QString& what) { return QStringLiteral("第%1项").arg(item) + what; };
        MappingEntry& e = entries[i];
        e.kxCode = trimCode(e.kxCode);
        if (e.kxCode.isEmpty())
            throw Exception(QStringLiteral("第%1项的科目代码为空").arg(item));
        if (!passesLength(e.kxCode, limits::accountCode))
            checkLength(e.kxCode, limits::accountCode, where(QStringLiteral("的科目代码")));
        if (auto it = seen.constFind(e.kxCode); it != seen.cend())
            throw Exception(QStringLiteral("第%1项的科目代码[%2]与第%3项重复")
                                .arg(item)
                                .arg(e.kxCode)
                                .arg(it.value()));
        seen.insert(e.kxCode, item);
        e.sunCode = trimCode(e.sunCode);
        if (!passesLength(e.sunCode, limits::accountCode))
            checkLength(e.sunCode, limits::accountCode, where(QStringLiteral("的Sun科目代码")));
        for (int k = 0; k < 7; ++k) {
            e.t[k] = trimCode(e.t[k]);
            if (!passesLength(e.t[k], limits::analysisCode))
                checkLength(e.t[k], limits::analysisCode, where(QStringLiteral("的") + QLatin1String(analysisNames[k])));
        }
    }
}

void MappingStore::replace(int ledgerSetId, std::vector<MappingEntry> entries)
{
    normalise(entries);
    const std::vector<MappingEntry>& rows = entries;
    const QSqlDatabase& db = SqlDatabase::of(db_).connection();
    inWriteTransaction(db, [&] {
        lockLedgerSetMapping(db, ledgerSetId);
        QSqlQuery clear = sql::prepare(db, QStringLiteral("DELETE FROM mapping WHERE l_id = ?"));
        clear.addBindValue(ledgerSetId);
        sql::exec(clear);
        // Many rows a statement: one round trip per row made a shared back office's import of
        // a large worksheet, and everyone waiting for it, take several times as long.
        std::size_t done = 0;
        QSqlQuery insert;
        std::size_t prepared = 0;
        while (done < rows.size()) {
            const std::size_t count = std::min(rowsPerInsert, rows.size() - done);
            if (count != prepared) {
                insert = sql::prepare(db, insertStatement(count));
                prepared = count;
            }
            for (std::size_t r = 0; r < count; ++r) {
                const MappingEntry& e = rows[done + r];
                const int at = static_cast<int>(r) * 10;
                insert.bindValue(at, ledgerSetId);
                insert.bindValue(at + 1, e.kxCode);
                insert.bindValue(at + 2, sql::text(e.sunCode));
                for (int k = 0; k < 7; ++k)
                    insert.bindValue(at + 3 + k, sql::text(e.t[k]));
            }
            sql::exec(insert);
            done += count;
        }
    });
}

std::vector<MappingEntry> MappingStore::entries(int ledgerSetId) const
{
    QSqlQuery q = sql::prepare(SqlDatabase::of(db_).connection(), QStringLiteral(
                                                                      "SELECT kx_code, sun_code, t1, t2, t3, t4, t5, t6, t8 FROM mapping WHERE l_id = ? ORDER BY kx_code"));
    q.addBindValue(ledgerSetId);
    sql::exec(q);
    std::vector<MappingEntry> out;
    while (q.next()) {
        MappingEntry e;
        e.kxCode = q.value(0).toString();
        e.sunCode = q.value(1).toString();
        for (int k = 0; k < 7; ++k)
            e.t[k] = q.value(2 + k).toString();
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace kx::backoffice
