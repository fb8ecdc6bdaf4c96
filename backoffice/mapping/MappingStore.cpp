/*
 * Reads, replaces and restores a ledger set's account mapping, on PostgreSQL through server
 * functions and on any other driver through statements run here. Both forms of replace end in
 * store, which pulls rows from a MappingRowSource and either sends them as one JSON text or
 * inserts them one by one. Off PostgreSQL, keepAndClear first copies the current mapping into the
 * version tables and empties it, and restore then refills it from a kept version. The writes of a
 * replacement or restore run inside inWriteTransaction, whose body may run more than once, so it
 * must start afresh each time.
 */
#include "backoffice/mapping/MappingStore.h"

#include "backoffice/contract/TextRules.h"
#include "backoffice/mapping/MappingRowCheck.h"
#include "backoffice/mapping/MappingRowWriter.h"
#include "backoffice/mapping/MappingSql.h"
#include "backoffice/sql/Sql.h"
#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/sql/WriteRetry.h"
#include "platform/core/base/Exception.h"
#include "platform/core/xml/XmlAttributeText.h"

#include <QDateTime>
#include <QStringEncoder>
#include <QVariant>
#include <optional>

namespace kx::backoffice {

void lockLedgerSetMapping(const QSqlDatabase& db, int ledgerSetId)
{
    if (db.driverName() != QLatin1String("QPSQL"))
        return;
    // The casts fix both parameters as integers, so the server picks the two-key form of the lock.
    // Outside an open transaction the lock would end with this very statement.
    QSqlQuery lock = sql::prepare(db, QStringLiteral("SELECT pg_advisory_xact_lock(CAST(? AS integer), CAST(? AS integer))"));
    lock.addBindValue(mappingLockSpace);
    lock.addBindValue(ledgerSetId);
    sql::exec(lock);
}

MappingEntry mappingEntryAt(const QSqlQuery& q, int first)
{
    MappingEntry e;
    e.kxCode = q.value(first).toString();
    e.sunCode = q.value(first + 1).toString();
    // There is no t7 column: t[6] holds t8. With first = 0 the codes are at columns 0 and 1 and
    // the seven texts at 2 to 8.
    for (int k = 0; k < 7; ++k)
        e.t[k] = q.value(first + 2 + k).toString();
    return e;
}

namespace {

bool onPostgres(const QSqlDatabase& db)
{
    return db.driverName() == QLatin1String("QPSQL");
}

// The embedded back office's half of what the server's functions do: keeps the ledger set's
// current mapping as its next version and clears it; the number of that version.
int keepAndClear(const QSqlDatabase& db, int ledgerSetId, const QString& actor, std::optional<int> restoredFrom)
{
    // With versions 1 to 4 kept this gives 5, and with none it gives 1. Reading the maximum and
    // inserting the header must share one write transaction, or two writers could take the same
    // number.
    QSqlQuery next = sql::prepare(db, QStringLiteral("SELECT COALESCE(MAX(version), 0) + 1 FROM mapping_versions WHERE l_id = ?"));
    next.addBindValue(ledgerSetId);
    sql::exec(next);
    const int version = next.next() ? next.value(0).toInt() : 1;
    next.finish();

    // COUNT(*) without GROUP BY yields a row even for an empty mapping, so replacing nothing still
    // makes a version, with row_count 0. It counts the live rows, so it must run before they are
    // deleted.
    QSqlQuery header = sql::prepare(db, QStringLiteral(
                                            "INSERT INTO mapping_versions (l_id, version, replaced_by, replaced_at, row_count, restored_from)"
                                            " SELECT ?, ?, ?, ?, COUNT(*), ? FROM mapping WHERE l_id = ?"));
    header.addBindValue(ledgerSetId);
    header.addBindValue(version);
    header.addBindValue(sql::text(actor));
    header.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    // A null restored_from marks an ordinary replacement.
    header.addBindValue(restoredFrom ? QVariant(*restoredFrom) : QVariant(QMetaType(QMetaType::Int)));
    header.addBindValue(ledgerSetId);
    sql::exec(header);

    QSqlQuery copy = sql::prepare(db, QStringLiteral(
                                          "INSERT INTO mapping_version_rows (l_id, version, kx_code, sun_code, t1, t2, t3, t4, t5, t6, t8)"
                                          " SELECT l_id, ?, kx_code, sun_code, t1, t2, t3, t4, t5, t6, t8 FROM mapping WHERE l_id = ?"));
    copy.addBindValue(version);
    copy.addBindValue(ledgerSetId);
    sql::exec(copy);

    // Last, because the header's count and the copied rows are both read from the rows removed
    // here.
    QSqlQuery clear = sql::prepare(db, QStringLiteral("DELETE FROM mapping WHERE l_id = ?"));
    clear.addBindValue(ledgerSetId);
    sql::exec(clear);
    return version;
}

// The entries' texts as UTF-8, one row at a time.
class EntryRows final : public MappingRowSource {
public:
    // Holds a reference only: the vector must outlive this object and stay unchanged while rows
    // are read.
    explicit EntryRows(const std::vector<MappingEntry>& entries) : entries_(entries) {}
    void restart() override { next_ = 0; }
    bool next(MappingRowTexts& row) override
    {
        if (next_ == entries_.size())
            return false;
        const MappingEntry& e = entries_[next_++];
        const QString* texts[9] = {&e.kxCode, &e.sunCode, &e.t[0], &e.t[1], &e.t[2], &e.t[3], &e.t[4], &e.t[5], &e.t[6]};
        // The sum is an upper bound for all nine texts, so the buffer cannot move while they are
        // written. It only grows and is reused, which is why a row's views end with the next call.
        qsizetype room = 0;
        for (const QString* t : texts)
            room += encoder_.requiredSpace(t->size());
        if (buffer_.size() < room)
            buffer_.resize(room);
        // Where each text ends in the buffer. Codes "1001" and "60" give ends 4 and 6, so text(1)
        // is the 2 bytes from offset 4.
        std::size_t ends[9];
        char* p = buffer_.data();
        for (int i = 0; i < 9; ++i) {
            p = encoder_.appendToBuffer(p, *texts[i]);
            ends[i] = static_cast<std::size_t>(p - buffer_.data());
        }
        const std::string_view all(buffer_.constData(), ends[8]);
        auto text = [&](int i) { return all.substr(i ? ends[i - 1] : 0, ends[i] - (i ? ends[i - 1] : 0)); };
        row.kxCode = text(0);
        row.sunCode = text(1);
        for (int k = 0; k < 7; ++k)
            row.t[k] = text(2 + k);
        return true;
    }

private:
    const std::vector<MappingEntry>& entries_;
    std::size_t next_ = 0;
    // Stateless: nothing left over from one text is carried into the next.
    QStringEncoder encoder_ {QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    QByteArray buffer_;
};

// A version the ledger set keeps with its rows, or the refusal naming it.
void requireRestorable(const QSqlDatabase& db, int ledgerSetId, int version)
{
    QSqlQuery q = sql::prepare(db, QStringLiteral("SELECT pruned_at FROM mapping_versions WHERE l_id = ? AND version = ?"));
    q.addBindValue(ledgerSetId);
    q.addBindValue(version);
    sql::exec(q);
    // A missing header means an unknown version; a header with pruned_at set means the version
    // existed but its rows are gone.
    if (!q.next())
        throw Exception(QStringLiteral("科目对照没有版本%1").arg(version));
    if (!q.value(0).isNull())
        throw Exception(QStringLiteral("科目对照版本%1的数据已被清理，无法恢复").arg(version));
}

int scalarInt(QSqlQuery& q)
{
    sql::exec(q);
    if (!q.next())
        throw Exception(QStringLiteral("后台数据库错误：语句没有返回结果"));
    return q.value(0).toInt();
}

} // namespace

MappingStore::MappingStore(Database& db, QString actor) : db_(db), actor_(std::move(actor)) {}

QString MappingStore::actor() const
{
    return actor_.isEmpty() ? Session::desktopUserCode() : actor_;
}

std::vector<MappingEntry> MappingStore::normalised(const std::vector<MappingEntry>& entries)
{
    std::vector<MappingEntry> out = entries;
    normalise(out);
    return out;
}

// In place: a worksheet's entries are not held twice.
void MappingStore::normalise(std::vector<MappingEntry>& entries)
{
    // One check serves the whole list, since a repeated code shows only against the rows before
    // it. If it throws, earlier entries may already be trimmed.
    MappingRowCheck check(entries.size());
    for (MappingEntry& e : entries)
        check.check(e);
}

int MappingStore::replace(int ledgerSetId, std::vector<MappingEntry> entries)
{
    // Checked before any transaction opens, so store is told not to check again.
    normalise(entries);
    EntryRows rows(entries);
    return store(ledgerSetId, rows, false, entries.size());
}

int MappingStore::replace(int ledgerSetId, MappingRowSource& rows, std::size_t expectedRows)
{
    return store(ledgerSetId, rows, true, expectedRows);
}

int MappingStore::store(int ledgerSetId, MappingRowSource& rows, bool checking, std::size_t expectedRows)
{
    const QSqlDatabase& db = SqlDatabase::of(db_).connection();
    MappingRowTexts row;
    int kept = 0;
    if (onPostgres(db)) {
        // Checked whole before the server is asked.
        MappingRowCheck check(checking ? expectedRows : 0);
        QByteArray json;
        // Only a starting size: 1000 expected rows reserve 64002 bytes, and the text grows past
        // that if needed.
        json.reserve(static_cast<qsizetype>(expectedRows) * 64 + 2);
        rows.restart();
        while (rows.next(row)) {
            if (checking)
                check.check(row);
            appendJsonRow(json, row);
        }
        finishJsonRows(json);
        // The JSON is built beforehand, so a repeated run sends the same text without reading the
        // rows again.
        inWriteTransaction(db, [&] { kept = replaceOnServer(db, ledgerSetId, json); });
        return kept;
    }
    // Checked as they are inserted: a row that breaks a rule rolls the whole replacement back.
    inWriteTransaction(db, [&] {
        kept = keepAndClear(db, ledgerSetId, actor(), std::nullopt);
        // Made anew in each run: a check kept from a failed run would take the same codes for
        // duplicates. The rows are restarted for the same reason.
        MappingRowCheck check(checking ? expectedRows : 0);
        SqliteMappingInsert insert(db, ledgerSetId);
        rows.restart();
        while (rows.next(row)) {
            if (checking)
                check.check(row);
            insert.insert(row);
        }
    });
    return kept;
}

int MappingStore::restore(int ledgerSetId, int version)
{
    const QSqlDatabase& db = SqlDatabase::of(db_).connection();
    int kept = 0;
    inWriteTransaction(db, [&] {
        // Comes before keepAndClear, so a refused version changes nothing.
        requireRestorable(db, ledgerSetId, version);
        if (onPostgres(db)) {
            QSqlQuery call = sql::prepare(db, QStringLiteral("SELECT kx_restore_mapping(CAST(? AS integer), CAST(? AS integer))"));
            call.addBindValue(ledgerSetId);
            call.addBindValue(version);
            kept = scalarInt(call);
            // Leaves only the lambda; the number is returned after the transaction.
            return;
        }
        // Restoring version 2 when 4 is the latest keeps the current mapping as version 5 with
        // restored_from 2, then copies version 2's rows back and returns 5. Version 2 itself stays
        // as it was.
        kept = keepAndClear(db, ledgerSetId, actor(), version);
        QSqlQuery copy = sql::prepare(db, QStringLiteral(
                                              "INSERT INTO mapping (l_id, kx_code, sun_code, t1, t2, t3, t4, t5, t6, t8)"
                                              " SELECT l_id, kx_code, sun_code, t1, t2, t3, t4, t5, t6, t8 FROM mapping_version_rows"
                                              " WHERE l_id = ? AND version = ?"));
        copy.addBindValue(ledgerSetId);
        copy.addBindValue(version);
        sql::exec(copy);
    });
    return kept;
}

std::vector<MappingEntry> MappingStore::entries(int ledgerSetId) const
{
    QSqlQuery q = sql::prepare(SqlDatabase::of(db_).connection(), QStringLiteral(
                                                                      "SELECT kx_code, sun_code, t1, t2, t3, t4, t5, t6, t8 FROM mapping WHERE l_id = ? ORDER BY kx_code"));
    q.addBindValue(ledgerSetId);
    sql::exec(q);
    std::vector<MappingEntry> out;
    while (q.next())
        out.push_back(mappingEntryAt(q, 0));
    return out;
}

} // namespace kx::backoffice
