/*
 * Lists, reads and prunes the kept versions of ledger sets' mappings. mapping_versions holds one
 * line per version and mapping_version_rows the rows, tied to it by ledger set and version number.
 * Pruning deletes the rows and sets pruned_at on the line, after which versions still lists the
 * version and entries refuses it. Nothing is cached: each method queries through the Database
 * given to the constructor, which must outlive this object.
 */
#include "backoffice/mapping/MappingHistory.h"

#include "backoffice/mapping/MappingSql.h"
#include "backoffice/sql/Sql.h"
#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/sql/WriteRetry.h"
#include "platform/core/base/Exception.h"

#include <QVariant>

namespace kx::backoffice {
namespace {

// UTC in the form yyyy-MM-ddTHH:mm:ssZ, without fractions of a second. The fixed form matters
// because prune compares replaced_at with such a stamp in SQL.
QString stamp(const QDateTime& at)
{
    return at.toUTC().toString(Qt::ISODate);
}

} // namespace

MappingHistory::MappingHistory(Database& db) : db_(db) {}

std::vector<MappingVersion> MappingHistory::versions(int ledgerSetId) const
{
    QSqlQuery q = sql::prepare(SqlDatabase::of(db_).connection(), QStringLiteral(
                                                                      "SELECT version, replaced_by, replaced_at, row_count, restored_from, pruned_at"
                                                                      " FROM mapping_versions WHERE l_id = ? ORDER BY version"));
    q.addBindValue(ledgerSetId);
    sql::exec(q);
    std::vector<MappingVersion> out;
    while (q.next()) {
        MappingVersion v;
        v.number = q.value(0).toInt();
        v.replacedBy = q.value(1).toString();
        v.replacedAt = QDateTime::fromString(q.value(2).toString(), Qt::ISODate);
        v.rows = q.value(3).toInt();
        // toInt would turn NULL into 0, so the optional is set only when a version number is
        // stored.
        if (!q.value(4).isNull())
            v.restoredFrom = q.value(4).toInt();
        v.pruned = !q.value(5).isNull();
        out.push_back(std::move(v));
    }
    return out;
}

std::vector<MappingEntry> MappingHistory::entries(int ledgerSetId, int version) const
{
    // One statement, so that a pruning meanwhile cannot pass for an empty version.
    QSqlQuery q = sql::prepare(SqlDatabase::of(db_).connection(), QStringLiteral(
                                                                      "SELECT v.pruned_at, r.kx_code, r.sun_code, r.t1, r.t2, r.t3, r.t4, r.t5, r.t6, r.t8"
                                                                      " FROM mapping_versions v LEFT JOIN mapping_version_rows r ON r.l_id = v.l_id AND r.version = v.version"
                                                                      " WHERE v.l_id = ? AND v.version = ? ORDER BY r.kx_code"));
    q.addBindValue(ledgerSetId);
    q.addBindValue(version);
    sql::exec(q);
    std::vector<MappingEntry> out;
    // The LEFT JOIN leaves three cases apart: no record means there is no such version, a record
    // with a null kx_code means a version without rows, and otherwise there is one record per
    // mapping row.
    bool found = false;
    while (q.next()) {
        // pruned_at comes from the version's line and is the same in each record, so testing the
        // first is enough.
        if (!found && !q.value(0).isNull())
            throw Exception(QStringLiteral("科目对照版本%1的数据已被清理").arg(version));
        found = true;
        if (q.value(1).isNull())
            continue; // a version of no rows
        // Column 0 is pruned_at; the mapping's columns start at 1.
        out.push_back(mappingEntryAt(q, 1));
    }
    if (!found)
        throw Exception(QStringLiteral("科目对照没有版本%1").arg(version));
    return out;
}

int MappingHistory::prune(const QDateTime& before, std::optional<int> ledgerSetId)
{
    const QSqlDatabase& db = SqlDatabase::of(db_).connection();
    int pruned = 0;
    inWriteTransaction(db, [&] {
        // Reset inside the body, so that running it again does not add to the count of an earlier
        // run.
        pruned = 0;
        // Finds the ledger sets with something to prune. The order by l_id makes two prunings at
        // the same time take their locks in the same order, so that they do not wait for each
        // other in a circle.
        QSqlQuery due = sql::prepare(db, ledgerSetId ? QStringLiteral("SELECT DISTINCT l_id FROM mapping_versions"
                                                                      " WHERE pruned_at IS NULL AND replaced_at < ? AND l_id = ? ORDER BY l_id")
                                                     : QStringLiteral("SELECT DISTINCT l_id FROM mapping_versions"
                                                                      " WHERE pruned_at IS NULL AND replaced_at < ? ORDER BY l_id"));
        due.addBindValue(stamp(before));
        if (ledgerSetId)
            due.addBindValue(*ledgerSetId);
        sql::exec(due);
        std::vector<int> ledgerSets;
        while (due.next())
            ledgerSets.push_back(due.value(0).toInt());
        // Ends the select before the same connection starts to write.
        due.finish();
        const QString now = stamp(QDateTime::currentDateTimeUtc());
        for (int id : ledgerSets) {
            // A restore of the same ledger set copies a version's rows: not while they go.
            lockLedgerSetMapping(db, id);
            // The rows must go before the versions are marked: the subselect picks versions whose
            // pruned_at is still NULL, and after the update below it would find none.
            QSqlQuery rows = sql::prepare(db, QStringLiteral(
                                                  "DELETE FROM mapping_version_rows WHERE l_id = ? AND version IN"
                                                  " (SELECT version FROM mapping_versions WHERE l_id = ? AND pruned_at IS NULL AND replaced_at < ?)"));
            rows.addBindValue(id);
            rows.addBindValue(id);
            rows.addBindValue(stamp(before));
            sql::exec(rows);
            QSqlQuery mark = sql::prepare(db, QStringLiteral(
                                                  "UPDATE mapping_versions SET pruned_at = ? WHERE l_id = ? AND pruned_at IS NULL AND replaced_at < ?"));
            mark.addBindValue(now);
            mark.addBindValue(id);
            mark.addBindValue(stamp(before));
            sql::exec(mark);
            // Counts the versions marked, not the rows deleted, so a version without rows counts
            // too. One that another pruning marked before the lock was obtained does not.
            pruned += mark.numRowsAffected();
        }
    });
    return pruned;
}

} // namespace kx::backoffice
