// "Sunkmdz_Import" of a 50,000-row sheet over a mapping of as many rows, which the import keeps
// as a version, against the same request parsed and stored by the plain replacement without a
// version (delete, then multi-row inserts of 100 rows, as the back office stored mappings
// before it kept versions), in the same run on the same connection. Three runs; each prints
// both times and their ratio, then min/median/max.
//   bench_backoffice_mapping_import [rows] [--pg "libpq connection string"]
#include "backoffice/contract/BackOffice.h"
#include "backoffice/mapping/MappingStore.h"
#include "backoffice/session/Requests.h"
#include "backoffice/sql/PgConnectionString.h"
#include "backoffice/sql/Sql.h"
#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/sql/WriteRetry.h"
#include "backoffice/users/LedgerSetStore.h"
#include "backoffice/users/UserStore.h"
#include "platform/core/base/Exception.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlError>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace kx::backoffice;

namespace {

double seconds(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

// A worksheet's request as the window sends it: nine texts a row, the target codes and the
// first analysis code telling the two workbooks apart.
QString request(int ledgerSet, int rows, int workbook)
{
    QString xml = QStringLiteral("<Param fZtbh = \"%1\" >").arg(ledgerSet);
    // Row 0 of workbook 2 has kxCode 1000000, T1 W2, T2 D0, sunCode S2-1000000 and T5 P10. The
    // kxCode values are the same in both workbooks, so one replaces the other row for row. T5 runs
    // from P10 to P99 and keeps its length.
    for (int r = 0; r < rows; ++r)
        xml += QStringLiteral("<Item kxCode=\"%1\" T1=\"W%2\" T2=\"D%3\" T3=\"BS\" sunCode=\"S%2-%1\" T4=\"\" T5=\"P%4\" T6=\"\" T8=\"KX\"/>")
                   .arg(1000000 + r)
                   .arg(workbook)
                   .arg(r % 4)
                   .arg(r % 90 + 10);
    return xml + QStringLiteral("</Param>");
}

// The replacement without a version: what the import costs without keeping one.
void plainImport(Database& db, const QString& requestXml)
{
    const QByteArray utf8 = requestXml.toUtf8();
    const MappingImportRequest r = parseMappingImportRequest({utf8.constData(), static_cast<std::size_t>(utf8.size())});
    const std::vector<MappingEntry> rows = MappingStore::normalised(r.items);
    const QSqlDatabase& c = SqlDatabase::of(db).connection();
    // The delete and the inserts share one transaction, so a failure between them cannot leave the
    // ledger set with half a mapping.
    inWriteTransaction(c, [&] {
        if (c.driverName() == QLatin1String("QPSQL")) {
            // The second key is the ledger set, so imports into different ledger sets do not wait
            // for each other. PostgreSQL releases the lock when the transaction ends.
            QSqlQuery lock = sql::prepare(c, QStringLiteral("SELECT pg_advisory_xact_lock(1803054448, CAST(? AS integer))"));
            lock.addBindValue(r.ledgerSetId);
            sql::exec(lock);
        }
        QSqlQuery clear = sql::prepare(c, QStringLiteral("DELETE FROM mapping WHERE l_id = ?"));
        clear.addBindValue(r.ledgerSetId);
        sql::exec(clear);
        QString statement = QStringLiteral("INSERT INTO mapping (l_id, kx_code, sun_code, t1, t2, t3, t4, t5, t6, t8) VALUES ");
        QSqlQuery insert;
        // Zero matches no batch size, so the first pass always prepares.
        std::size_t prepared = 0;
        for (std::size_t done = 0; done < rows.size();) {
            const std::size_t count = std::min<std::size_t>(100, rows.size() - done);
            // Prepared again only when the batch size changes: 250 rows go as 100, 100 and 50 with
            // two preparations, 50,000 rows need just one.
            if (count != prepared) {
                QString s = statement;
                for (std::size_t i = 0; i < count; ++i)
                    s += i ? QStringLiteral(", (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)") : QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
                insert = sql::prepare(c, s);
                prepared = count;
            }
            for (std::size_t i = 0; i < count; ++i) {
                const MappingEntry& e = rows[done + i];
                // Position of the row's first parameter, ten a row: the third row binds 20 to 29,
                // its seven analysis codes at 23 to 29.
                const int at = static_cast<int>(i) * 10;
                insert.bindValue(at, r.ledgerSetId);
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

// Ends the whole program on failure, so callers have no result to check.
void execOn(const QSqlDatabase& db, const QString& statement)
{
    QSqlQuery q(db);
    if (!q.exec(statement)) {
        std::fprintf(stderr, "%s: %s\n", statement.toUtf8().constData(), q.lastError().text().toUtf8().constData());
        std::exit(1);
    }
}

struct Figures {
    double plain = 0, versioned = 0;
    // Above 1 means that keeping a version costs extra time; 1.5 is half as much again.
    double ratio() const { return versioned / plain; }
};

// Takes the runs by value because sorting reorders them. There must be at least one; with three,
// the median is the element at index 1.
void report(const char* engine, std::vector<Figures> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Figures& a, const Figures& b) { return a.ratio() < b.ratio(); });
    std::printf("%s: ratio min %.3f  median %.3f  max %.3f\n", engine, runs.front().ratio(), runs[runs.size() / 2].ratio(),
                runs.back().ratio());
}

// Alternates two workbooks so that each import replaces a full mapping with different content: T1
// and sunCode change in every row. The plain import always writes the first workbook and the
// versioned one the second.
std::vector<Figures> measure(const char* engine, Database& db, Session& session, int ledgerSet, int rows)
{
    const QString a = request(ledgerSet, rows, 1), b = request(ledgerSet, rows, 2);
    QByteArray result;
    QString error;
    auto versioned = [&](const QString& xml) {
        if (session.call(QStringLiteral("Sunkmdz_Import"), xml, result, error) < 0) {
            std::fprintf(stderr, "Sunkmdz_Import failed: %s\n", error.toUtf8().constData());
            std::exit(1);
        }
    };
    // Warm both roads (statement caches, pages), and leave a full mapping to replace.
    plainImport(db, a);
    // Leaves the second workbook stored, so the first timed plain import meets the same situation
    // as those in the later runs.
    versioned(b);
    std::vector<Figures> runs;
    for (int run = 1; run <= 3; ++run) {
        Figures f;
        QElapsedTimer t;
        t.start();
        plainImport(db, a);
        f.plain = seconds(t);
        // Restarted between the two imports, so each time covers one import alone.
        t.restart();
        versioned(b);
        f.versioned = seconds(t);
        std::printf("%s run %d: plain replacement %.3f s, import keeping a version %.3f s, ratio %.3f\n", engine, run,
                    f.plain, f.versioned, f.ratio());
        runs.push_back(f);
    }
    return runs;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rows = 50000;
    QString pg;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // The value after --pg is consumed here; any other argument is read as the row count.
        if (arg == QLatin1String("--pg") && i + 1 < argc)
            pg = QString::fromLocal8Bit(argv[++i]);
        else
            rows = arg.toInt();
    }
    try {
        QTemporaryDir dir;
        ConnectionSettings sqlite;
        sqlite.sqlitePath = dir.filePath(QStringLiteral("bench.db"));
        {
            // This block ends the session and closes the database before dir, declared outside it,
            // removes the file.
            auto db = Database::open(sqlite);
            const int id = LedgerSetStore(*db).add(QStringLiteral("001"), QStringLiteral("甲基金"), QStringLiteral("CNY"), LedgerKind::Fund);
            UserStore(*db).add(Session::desktopUserCode(), QStringLiteral("本机用户"), std::nullopt);
            // The grant names the user and the ledger set created just above, so both have to
            // exist by now.
            UserStore(*db).grant(Session::desktopUserCode(), id);
            auto session = Session::loginDesktopUser(*db);
            report("SQLite", measure("SQLite", *db, *session, id, rows));
        }
        if (!pg.isEmpty()) {
            // A schema of the benchmark's own, dropped afterwards.
            const QString schema = QStringLiteral("kxbench_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
            const PgConnectionParams p = parsePgConnectionString(pg);
            {
                // The handle lives in a block of its own because Qt wants no QSqlDatabase object
                // left on a connection when removeDatabase is called.
                QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-admin"));
                admin.setHostName(p.host);
                // Without a port in the string the driver's default applies.
                if (p.port > 0)
                    admin.setPort(p.port);
                admin.setDatabaseName(p.dbname);
                admin.setUserName(p.user);
                admin.setConnectOptions(p.connectOptions);
                if (!admin.open()) {
                    std::fprintf(stderr, "cannot connect: %s\n", admin.lastError().text().toUtf8().constData());
                    return 1;
                }
                // Silences notices, such as those PostgreSQL gives for the objects a cascading
                // drop takes along.
                execOn(admin, QStringLiteral("SET client_min_messages TO warning"));
                execOn(admin, QStringLiteral("CREATE SCHEMA ") + schema);
                {
                    ConnectionSettings s;
                    s.engine = ConnectionSettings::Engine::PostgreSQL;
                    // Sets the search path from the start of the connection, so unqualified table
                    // names resolve in the new schema.
                    s.connectionString = pg + QStringLiteral(" options='-c search_path=%1'").arg(schema);
                    auto db = Database::initialize(s);
                    const int id = LedgerSetStore(*db).add(QStringLiteral("001"), QStringLiteral("甲基金"), QStringLiteral("CNY"), LedgerKind::Fund);
                    // The login below goes by the connected role, so the user is stored under that
                    // role's name.
                    UserStore(*db).add(p.user, QStringLiteral("管理员"), std::nullopt);
                    UserStore(*db).grant(p.user, id);
                    auto session = Session::loginConnectedRole(*db);
                    report("PostgreSQL", measure("PostgreSQL", *db, *session, id, rows));
                }
                // Runs after the inner block has closed the session and database, whose open
                // transactions could otherwise hold locks that the drop would wait for. CASCADE
                // takes the tables along.
                execOn(admin, QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema));
                admin.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("bench-admin"));
        }
    } catch (const kx::Exception& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
