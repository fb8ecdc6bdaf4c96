#include "backoffice/mapping/MappingStore.h"

#include "backoffice/mapping/MappingSql.h"
#include "backoffice/sql/Sql.h"
#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/contract/TextRules.h"
#include "backoffice/sql/WriteRetry.h"
#include "platform/core/Exception.h"
#include "platform/core/XmlAttributeText.h"

#include <QDateTime>
#include <QHash>
#include <QVariant>
#include <algorithm>
#include <optional>

namespace kx::backoffice {

void lockLedgerSetMapping(const QSqlDatabase& db, int ledgerSetId)
{
    if (db.driverName() != QLatin1String("QPSQL"))
        return;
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
    for (int k = 0; k < 7; ++k)
        e.t[k] = q.value(first + 2 + k).toString();
    return e;
}

namespace {

const char* const analysisNames[7] = {"T1", "T2", "T3", "T4", "T5", "T6", "T8"};

bool onPostgres(const QSqlDatabase& db)
{
    return db.driverName() == QLatin1String("QPSQL");
}

constexpr std::size_t rowsPerInsert = 100;

QString insertStatement(std::size_t rows)
{
    QString statement = QStringLiteral("INSERT INTO mapping (l_id, kx_code, sun_code, t1, t2, t3, t4, t5, t6, t8) VALUES ");
    for (std::size_t r = 0; r < rows; ++r)
        statement += r ? QStringLiteral(", (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)") : QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    return statement;
}

// Many rows a statement: one round trip per row made an import of a large worksheet, and
// everyone waiting for it, take several times as long.
void insertRows(const QSqlDatabase& db, int ledgerSetId, const std::vector<MappingEntry>& rows)
{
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
}

// The embedded back office's half of what the server's functions do: keeps the ledger set's
// current mapping as its next version and clears it; the number of that version.
int keepAndClear(const QSqlDatabase& db, int ledgerSetId, const QString& actor, std::optional<int> restoredFrom)
{
    QSqlQuery next = sql::prepare(db, QStringLiteral("SELECT COALESCE(MAX(version), 0) + 1 FROM mapping_versions WHERE l_id = ?"));
    next.addBindValue(ledgerSetId);
    sql::exec(next);
    const int version = next.next() ? next.value(0).toInt() : 1;
    next.finish();

    QSqlQuery header = sql::prepare(db, QStringLiteral(
                                            "INSERT INTO mapping_versions (l_id, version, replaced_by, replaced_at, row_count, restored_from)"
                                            " SELECT ?, ?, ?, ?, COUNT(*), ? FROM mapping WHERE l_id = ?"));
    header.addBindValue(ledgerSetId);
    header.addBindValue(version);
    header.addBindValue(sql::text(actor));
    header.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    header.addBindValue(restoredFrom ? QVariant(*restoredFrom) : QVariant(QMetaType(QMetaType::Int)));
    header.addBindValue(ledgerSetId);
    sql::exec(header);

    QSqlQuery copy = sql::prepare(db, QStringLiteral(
                                          "INSERT INTO mapping_version_rows (l_id, version, kx_code, sun_code, t1, t2, t3, t4, t5, t6, t8)"
                                          " SELECT l_id, ?, kx_code, sun_code, t1, t2, t3, t4, t5, t6, t8 FROM mapping WHERE l_id = ?"));
    copy.addBindValue(version);
    copy.addBindValue(ledgerSetId);
    sql::exec(copy);

    QSqlQuery clear = sql::prepare(db, QStringLiteral("DELETE FROM mapping WHERE l_id = ?"));
    clear.addBindValue(ledgerSetId);
    sql::exec(clear);
    return version;
}

// The rows as the server's replacement function takes them: a JSON array of arrays of
// kx_code, sun_code, t1 .. t6, t8.
QString jsonRows(const std::vector<MappingEntry>& rows)
{
    QString out;
    out.reserve(static_cast<qsizetype>(rows.size()) * 64 + 2);
    auto add = [&out](const QString& text) {
        out += u'"';
        for (QChar c : text) {
            if (c == u'"' || c == u'\\') {
                out += u'\\';
                out += c;
            } else if (c.unicode() < 0x20) {
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                out += c;
            }
        }
        out += u'"';
    };
    out += u'[';
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const MappingEntry& e = rows[i];
        out += i ? QStringLiteral(",[") : QStringLiteral("[");
        add(e.kxCode);
        out += u',';
        add(e.sunCode);
        for (const QString& t : e.t) {
            out += u',';
            add(t);
        }
        out += u']';
    }
    out += u']';
    return out;
}

// A version the ledger set keeps with its rows, or the refusal naming it.
void requireRestorable(const QSqlDatabase& db, int ledgerSetId, int version)
{
    QSqlQuery q = sql::prepare(db, QStringLiteral("SELECT pruned_at FROM mapping_versions WHERE l_id = ? AND version = ?"));
    q.addBindValue(ledgerSetId);
    q.addBindValue(version);
    sql::exec(q);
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

int MappingStore::replace(int ledgerSetId, std::vector<MappingEntry> entries)
{
    normalise(entries);
    const std::vector<MappingEntry>& rows = entries;
    const QSqlDatabase& db = SqlDatabase::of(db_).connection();
    int kept = 0;
    if (onPostgres(db)) {
        const QString json = jsonRows(rows);
        inWriteTransaction(db, [&] {
            QSqlQuery call = sql::prepare(db, QStringLiteral("SELECT kx_replace_mapping(CAST(? AS integer), CAST(? AS jsonb))"));
            call.addBindValue(ledgerSetId);
            call.addBindValue(json);
            kept = scalarInt(call);
        });
        return kept;
    }
    inWriteTransaction(db, [&] {
        kept = keepAndClear(db, ledgerSetId, actor(), std::nullopt);
        insertRows(db, ledgerSetId, rows);
    });
    return kept;
}

int MappingStore::restore(int ledgerSetId, int version)
{
    const QSqlDatabase& db = SqlDatabase::of(db_).connection();
    int kept = 0;
    inWriteTransaction(db, [&] {
        requireRestorable(db, ledgerSetId, version);
        if (onPostgres(db)) {
            QSqlQuery call = sql::prepare(db, QStringLiteral("SELECT kx_restore_mapping(CAST(? AS integer), CAST(? AS integer))"));
            call.addBindValue(ledgerSetId);
            call.addBindValue(version);
            kept = scalarInt(call);
            return;
        }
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
