// The same mapping written by every independent writer, imported by `kxhost import` into a
// back office made by `kxbackoffice`: the stored rows must be the source's, writer by writer.
// The fixtures are made by make_writer_fixtures.py in the test's scratch folder.
#include "backoffice/contract/BackOffice.h"
#include "backoffice/mapping/MappingStore.h"
#include "backoffice/users/LedgerSetStore.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

// Texts in failure messages as text, not bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace kx::testing {
namespace {

using backoffice::MappingEntry;

// The -1 stands until a program has ended normally, so one that did not start never looks like a
// success.
struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// One row as the workbook holds it: kxCode, T1, T2, T3, sunCode, T4, T5, T6, T8.
using Row = std::vector<QString>;

// Puts an entry into the column order of the expected rows, because the two are compared cell by
// cell. sunCode goes between t[2] and t[3], and t[6] is the column T8.
Row rowOf(const MappingEntry& e)
{
    return {e.kxCode, e.t[0], e.t[1], e.t[2], e.sunCode, e.t[3], e.t[4], e.t[5], e.t[6]};
}

// One bracketed line for each row, with empty cells still visible: the cells a, empty and b give
// "[a||b]".
std::string describe(const std::vector<Row>& rows)
{
    std::string s;
    for (const Row& r : rows) {
        QStringList l;
        for (const QString& v : r)
            l << v;
        s += "  [" + l.join(QStringLiteral("|")).toStdString() + "]\n";
    }
    return s;
}

// The suite makes the fixtures and one database once, and every writer's test uses them in turn.
// The script prints a manifest as JSON, which names each writer's files, the rows expected from
// them and the writers that are missing. A test first overwrites the stored mappings with a
// sentinel, then imports the files with kxhost as a separate process, and finally reads the
// database directly to compare it with the manifest.
class WriterFixtures : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite()
    {
        // The folder must exist before the first call of run, which builds the environment from
        // it.
        scratch_ = new QTemporaryDir;
        ASSERT_TRUE(scratch_->isValid());
        const QString fixtures = scratch_->filePath(QStringLiteral("fixtures"));
        // The writers need a home of their own (LibreOffice keeps a profile there).
        const ProgramRun made = run(QStringLiteral("/usr/bin/python3"),
                                    {QStringLiteral(KX_WRITER_FIXTURES_SCRIPT), fixtures});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        manifest_ = new QJsonObject(QJsonDocument::fromJson(made.out.toUtf8()).object());
        // Output that is not a JSON object parses to an empty one, so this check catches it and
        // shows what the script printed.
        ASSERT_TRUE(manifest_->contains(QStringLiteral("fixtures"))) << made.out.toStdString();

        database_ = scratch_->filePath(QStringLiteral("backoffice.db"));
        // The import below names no user on its command line, so the account is registered under
        // the desktop user's own code.
        const QString user = backoffice::Session::desktopUserCode();
        // The order counts: the database comes first, and the grant follows the user and the
        // ledger sets it names.
        const std::vector<QStringList> setUp = {
            {QStringLiteral("init")},
            {QStringLiteral("ledger"), QStringLiteral("add"), QStringLiteral("001"), QStringLiteral("基金甲")},
            {QStringLiteral("ledger"), QStringLiteral("add"), QStringLiteral("002"), QStringLiteral("Fund B")},
            {QStringLiteral("user"), QStringLiteral("add"), user, QStringLiteral("--name"), QStringLiteral("测试员")},
            {QStringLiteral("user"), QStringLiteral("grant"), user, QStringLiteral("001"), QStringLiteral("002")},
        };
        for (const QStringList& args : setUp) {
            const ProgramRun r = run(bin(QStringLiteral("kxbackoffice")), QStringList {QStringLiteral("--database"), database_} + args);
            ASSERT_EQ(r.exitCode, 0) << args.join(u' ').toStdString() << ": " << r.err.toStdString();
        }
    }
    static void TearDownTestSuite()
    {
        // The suite's state is held by pointers so that it ends here; deleting the temporary
        // folder also removes the fixtures and the database.
        delete manifest_;
        manifest_ = nullptr;
        delete scratch_;
        scratch_ = nullptr;
    }

    static QString bin(const QString& program) { return QDir(qEnvironmentVariable("KX_BIN_DIR")).filePath(program); }

    // Runs a program to its end and collects its output. Home, data and configuration folders all
    // lie in the scratch folder, so the user's own profile neither affects the result nor gets
    // changed.
    static ProgramRun run(const QString& program, const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), scratch_->filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), scratch_->filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch_->filePath(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.start(program, args);
        if (!p.waitForStarted(10000))
            return {};
        // Closing standard input gives a program that reads from it an end of file instead of a
        // wait.
        p.closeWriteChannel();
        p.waitForFinished(600000);
        // A crash is reported as -1, whatever exit code the process left.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // An empty object means that the script made nothing for this writer; the test then looks up
    // the reason.
    static QJsonObject fixtureOf(const QString& writer)
    {
        for (const QJsonValue& f : manifest_->value(QStringLiteral("fixtures")).toArray())
            if (f.toObject().value(QStringLiteral("writer")).toString() == writer)
                return f.toObject();
        return {};
    }
    static QString missingReason(const QString& writer)
    {
        for (const QJsonValue& m : manifest_->value(QStringLiteral("missing")).toArray())
            if (m.toObject().value(QStringLiteral("writer")).toString() == writer)
                return m.toObject().value(QStringLiteral("reason")).toString();
        return QStringLiteral("the fixture script did not name it");
    }

    // What the back office stores for a ledger set, in the order it gives (by account code).
    static std::vector<Row> stored(const QString& ledgerSetName)
    {
        // Reads through the back office's own classes and a fresh connection, so the result does
        // not depend on what kxhost reports about its import.
        backoffice::ConnectionSettings s;
        s.engine = backoffice::ConnectionSettings::Engine::SQLite;
        s.sqlitePath = database_;
        auto db = backoffice::Database::open(s);
        const auto ledgerSet = backoffice::LedgerSetStore(*db).byCodeOrName(ledgerSetName);
        // An unknown ledger set gives no rows, which cannot match because the test refuses an
        // empty expectation.
        if (!ledgerSet)
            return {};
        std::vector<Row> rows;
        for (const MappingEntry& e : backoffice::MappingStore(*db).entries(ledgerSet->id))
            rows.push_back(rowOf(e));
        return rows;
    }

    // A mapping no writer holds, so that a worksheet left unimported cannot pass for imported.
    static void storeSentinel()
    {
        backoffice::ConnectionSettings s;
        s.engine = backoffice::ConnectionSettings::Engine::SQLite;
        s.sqlitePath = database_;
        auto db = backoffice::Database::open(s);
        backoffice::LedgerSetStore ledgers(*db);
        MappingEntry sentinel;
        sentinel.kxCode = QStringLiteral("sentinel");
        // replace drops what the previous writer's test stored. Those rows come from the same
        // mapping and would otherwise match even if this import did nothing.
        for (const auto& ls : ledgers.all())
            backoffice::MappingStore(*db).replace(ls.id, {sentinel});
    }

    static inline QTemporaryDir* scratch_ = nullptr;
    static inline QJsonObject* manifest_ = nullptr;
    static inline QString database_;
};

TEST_P(WriterFixtures, ImportStoresTheSourceMapping)
{
    const QString writer = QString::fromUtf8(GetParam());
    const QJsonObject fixture = fixtureOf(writer);
    if (fixture.isEmpty()) {
        const std::string why = writer.toStdString() + ": " + missingReason(writer).toStdString();
        // In CI a missing writer is a failure, elsewhere the test is skipped. The variable must be
        // exactly "true"; a value such as "1" leads to the skip.
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "writer not available in CI: " << why;
        GTEST_SKIP() << "writer not available: " << why;
    }
    for (const QJsonValue& note : fixture.value(QStringLiteral("notes")).toArray())
        std::cout << "[ NOTE     ] " << writer.toStdString() << ": " << note.toString().toStdString() << std::endl;

    storeSentinel();
    const QJsonArray sheets = manifest_->value(QStringLiteral("sheets")).toArray();
    // A writer may have several files; all of them are imported before any stored row is compared.
    for (const QJsonValue& file : fixture.value(QStringLiteral("files")).toArray()) {
        const ProgramRun r = run(bin(QStringLiteral("kxhost")),
                                 {QStringLiteral("--database"), database_, QStringLiteral("import"), file.toString()});
        // A failed import ends the test at once, while a missing completion message is only
        // recorded and the rows are still compared.
        ASSERT_EQ(r.exitCode, 0) << file.toString().toStdString() << "\n"
                                 << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("导入完成"))) << r.out.toStdString();
    }

    // The expectation belongs to the writer's fixture and is keyed by sheet name, which is also
    // the name the ledger set is looked up by.
    const QJsonObject expected = fixture.value(QStringLiteral("expected")).toObject();
    for (const QJsonValue& sheet : sheets) {
        const QString name = sheet.toString();
        std::vector<Row> want;
        for (const QJsonValue& row : expected.value(name).toArray()) {
            Row r;
            for (const QJsonValue& v : row.toArray())
                r.push_back(v.toString());
            want.push_back(r);
        }
        // Without this, a sheet name absent from the manifest and a ledger set without rows would
        // compare as equal.
        ASSERT_FALSE(want.empty()) << name.toStdString();
        // Rows compare cell by cell from the left, so the account code decides first: 1001 with
        // any other cells comes before 1002.
        std::sort(want.begin(), want.end()); // the back office gives its rows by account code
        const std::vector<Row> got = stored(name);
        EXPECT_EQ(got, want) << writer.toStdString() << ", ledger set " << name.toStdString() << "\nstored:\n"
                             << describe(got) << "expected:\n"
                             << describe(want);
    }
}

// Every writer of the fixture set; the script names the same ones.
INSTANTIATE_TEST_SUITE_P(Writers, WriterFixtures,
                         ::testing::Values("openpyxl", "xlsxwriter", "xlsxwriter-constant-memory", "xlwt", "odfpy",
                                           "python3-dbf", "csv-crlf-utf8-bom", "csv-crlf-gb18030", "gnumeric-xls",
                                           "gnumeric-xlsx", "gnumeric-ods", "libreoffice-xls", "libreoffice-xlsx",
                                           "libreoffice-ods"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "csv-crlf-gb18030" becomes "csv_crlf_gb18030". The
                             // parameter itself keeps its hyphens, which the lookup in the
                             // manifest needs.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace kx::testing
