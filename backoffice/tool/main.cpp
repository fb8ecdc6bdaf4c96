// kxbackoffice: creates, seeds and administers the back office, and keeps its mappings' history.
// Exit codes: 0 done, 1 failed (the reason on standard error), 2 wrong usage.
#include "backoffice/contract/BackOffice.h"
#include "backoffice/demo/DemoData.h"
#include "backoffice/demo/DemoWorkbook.h"
#include "backoffice/mapping/MappingStore.h"
#include "backoffice/sql/Schema.h"
#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/tool/CommandContext.h"
#include "backoffice/tool/MappingCommands.h"
#include "backoffice/tool/PasswordInput.h"
#include "backoffice/tool/TextTable.h"
#include "backoffice/users/LedgerSetStore.h"
#include "backoffice/users/UserStore.h"
#include "backoffice/vouchers/VoucherCsv.h"
#include "platform/core/base/Exception.h"

#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <functional>

using namespace kx;
using namespace kx::backoffice;
using tool::ledgerSetNamed;
using tool::say;

namespace {

// CLI11 fills std::string variables while the stores take QString, so parsed arguments pass
// through here on their way to them.
QString q(const std::string& s)
{
    return tool::fromStd(s);
}

} // namespace

// Declares the whole command tree, parses the command line, then runs the one action that parsing
// selected. The variables bound to options are locals of main, and the callbacks capture them by
// reference, so they must stay declared at this level: an action reads them after the block or
// helper lambda that registered it has ended. Each database command opens its own connection
// inside its action, so help and usage errors never touch a database.
int main(int argc, char** argv)
{
    // A file-size limit makes the write fail with its reason instead of ending the tool.
    std::signal(SIGXFSZ, SIG_IGN);
    SqlDatabase::keepDriverWarningsInDebugLog();
    QCoreApplication app(argc, argv);
    CLI::App cli {"kxbackoffice: the back office's admin tool. Creates the database, seeds demo data,\n"
                  "manages users and their ledger sets, loads vouchers, shows mappings, writes mapping\n"
                  "workbooks to fill in, shows their history and the accounts they leave without a target code.\n"
                  "Without --database or --connection the embedded database is used:\n  "
                  + ConnectionSettings::defaultSqlitePath().toStdString()
                  + "\nGuides (in the source tree): docs/administrator-guide.md (后台管理指南) and\n"
                    "docs/accountant-guide.md (会计使用指南)."};
    // Exactly one command per run; none at all is a parse error and ends with code 2. The groups
    // user, ledger, vouchers and mapping set the same rule for their own subcommands.
    cli.require_subcommand(1);
    tool::Target target;
    auto* databaseOption = cli.add_option("--database", target.database, "SQLite database file");
    auto* connectionOption = cli.add_option(
        "--connection", target.connection,
        "PostgreSQL libpq connection string (\"host=... dbname=... user=...\"; no password:\n"
        "libpq's password file or service file supplies it)");
    // Giving both options is a parse error, so an action never has to choose between two
    // databases.
    databaseOption->excludes(connectionOption);
    // The limits are inclusive: 1 and 3600 pass, 0 and 3601 are refused while parsing. The help
    // text takes the default from the same constant as the settings.
    cli.add_option("--lock-timeout", target.lockTimeout,
                   "seconds to wait for a lock another user holds before giving up (default "
                       + std::to_string(ConnectionSettings::defaultLockTimeoutSeconds) + ")")
        ->check(CLI::Range(1, 3600));

    // A callback runs inside cli.parse and only stores its work here. The work starts after parse
    // has returned, so its exceptions reach the second try block below and are reported as
    // failures, not mixed with CLI11's own parse errors.
    std::function<void()> action;
    // Adds a subcommand that hands options it does not know up to its parent. This lets the global
    // options follow the command, as in "user list --database x.db"; a subcommand added without
    // this helper would refuse them there.
    auto command = [&](CLI::App* parent, const char* name, const char* help) {
        CLI::App* sub = parent->add_subcommand(name, help);
        sub->fallthrough();
        return sub;
    };

    // init, migrate
    auto administer = [&](const char* name, const char* help) {
        command(&cli, name, help)->callback([&] {
            action = [&] {
                auto db = Database::initialize(target.settings());
                say(QStringLiteral("后台数据库已就绪：%1（结构版本%2）")
                        .arg(target.describe())
                        .arg(schemaVersion(SqlDatabase::of(*db).connection())));
            };
        });
    };
    administer("init", "create the database and its schema (on PostgreSQL with its rights and row\n"
                       "policies; run by the administrator role, which owns the tables), or bring it up to date");
    administer("migrate", "bring the schema of an existing back office up to date (the same as init)");

    // demo
    std::int64_t demoLines = DemoOptions {}.lines;
    std::string workbook;
    CLI::App* demo = command(&cli, "demo", "seed an empty back office with demo data");
    demo->add_option("--lines", demoLines, "number of voucher lines to create")->check(CLI::NonNegativeNumber);
    auto* workbookOption = demo->add_option("--workbook", workbook,
                                            "also write the demo mapping workbook (.xlsx); without FILE: demo-mapping.xlsx beside the database")
                               ->expected(0, 1);
    demo->callback([&] {
        action = [&] {
            // Seeding makes a back office: a SQLite file named for it may be new.
            const ConnectionSettings settings = target.settings();
            // Only a SQLite path that is named and does not exist yet is initialized. An existing
            // file, or a PostgreSQL database, is just opened, so demo does not stand in for init
            // there.
            const bool newFile = settings.engine == ConnectionSettings::Engine::SQLite && !settings.sqlitePath.isEmpty()
                                 && !QFileInfo::exists(settings.sqlitePath);
            auto db = newFile ? Database::initialize(settings) : Database::open(settings);
            QElapsedTimer timer;
            timer.start();
            DemoOptions options;
            options.lines = demoLines;
            const DemoSummary s = seedDemo(*db, options);
            // The elapsed milliseconds are divided by 1000.0, not 1000, to keep the fraction: 1234
            // ms is shown as 1.2.
            say(QStringLiteral("演示数据已写入：%1个账套，%2个科目，%3条对照，%4张凭证，%5行分录（%6秒）")
                    .arg(s.ledgerSets)
                    .arg(s.accounts)
                    .arg(s.mappings)
                    .arg(s.vouchers)
                    .arg(s.lines)
                    .arg(timer.elapsed() / 1000.0, 0, 'f', 1));
            // The option may come without a value, so two tests are needed: the count tells
            // whether --workbook was given at all, and an empty text that no FILE followed it,
            // which selects the default path.
            if (workbookOption->count() > 0) {
                const QString path = workbook.empty() ? defaultDemoWorkbookPath(target.settings()) : q(workbook);
                writeMappingWorkbook(*db, path);
                say(QStringLiteral("对照表工作簿：%1").arg(path));
            }
        };
    });

    // user ...
    CLI::App* user = command(&cli, "user", "manage users and their ledger sets");
    user->require_subcommand(1);
    // Several subcommands bind the same variables; userName even serves as the ledger set's name
    // in "ledger add". This works because a run executes one subcommand, so no two of them fill a
    // variable together.
    std::string userCode, userName;
    std::vector<std::string> ledgerSets;
    bool withPassword = false, clearPassword = false;

    CLI::App* userAdd = command(user, "add", "add a user (without a password unless --password)");
    userAdd->add_option("CODE", userCode, "user code (login name)")->required();
    userAdd->add_option("--name", userName, "display name")->required();
    userAdd->add_flag("--password", withPassword,
                      "set a password, read from the terminal without echo or from standard input");
    userAdd->callback([&] {
        action = [&] {
            auto db = Database::open(target.settings());
            // Stays empty without --password, which adds the user with no password. The database
            // is opened before the prompt, so a connection failure shows up before anything is
            // typed.
            std::optional<QString> password;
            if (withPassword)
                password = tool::readNewPassword(q(userCode));
            UserStore(*db).add(q(userCode), q(userName), password);
            say(QStringLiteral("已添加用户[%1]").arg(q(userCode)));
        };
    });

    CLI::App* passwd = command(user, "passwd", "set a user's password (terminal without echo, or standard input)");
    passwd->add_option("CODE", userCode, "user code")->required();
    passwd->add_flag("--clear", clearPassword, "remove the password (the desktop user of the embedded back office only)");
    passwd->callback([&] {
        action = [&] {
            auto db = Database::open(target.settings());
            UserStore users(*db);
            // Checked before the prompt, so nobody types a password twice for a user code that
            // does not exist.
            if (!users.byCode(q(userCode)))
                throw Exception(QStringLiteral("用户[%1]不存在").arg(q(userCode)));
            // Only the chosen branch is evaluated: with --clear nothing is read from the terminal
            // or standard input, and the store gets an empty optional, meaning no password.
            users.setPassword(q(userCode), clearPassword ? std::nullopt
                                                         : std::optional<QString>(tool::readNewPassword(q(userCode))));
            say(clearPassword ? QStringLiteral("已清除用户[%1]的密码").arg(q(userCode))
                              : QStringLiteral("已设置用户[%1]的密码").arg(q(userCode)));
        };
    });

    // Builds grant and revoke from one body. The positional words are taken in the order declared:
    // in "user grant u1 001 002" the first is the user code and the other two fill ledgerSets.
    auto rights = [&](const char* name, const char* help, bool grant) {
        CLI::App* sub = command(user, name, help);
        sub->add_option("CODE", userCode, "user code")->required();
        sub->add_option("LEDGERSET", ledgerSets, "ledger-set codes or names")->required();
        // grant is a parameter of the helper and is gone when the helper returns, so both lambdas
        // copy it; the rest are locals of main and may be captured by reference.
        sub->callback([&, grant] {
            action = [&, grant] {
                auto db = Database::open(target.settings());
                UserStore users(*db);
                std::vector<LedgerSet> resolved;
                // Every name is resolved before the first right changes. If the lookup of the
                // second of three names throws, the first set has not been granted or revoked
                // either.
                for (const std::string& text : ledgerSets)
                    resolved.push_back(ledgerSetNamed(*db, q(text)));
                for (const LedgerSet& ls : resolved) {
                    if (grant)
                        users.grant(q(userCode), ls.id);
                    else
                        users.revoke(q(userCode), ls.id);
                    // Printed after each change, so the output shows how far the command got if a
                    // later set fails. The texts go in through one arg call, which does not
                    // replace again a "%1" that happens to occur in a ledger-set name.
                    say(QStringLiteral("%1用户[%2]操作账套[%3 %4]的权限")
                            .arg(grant ? QStringLiteral("已授予") : QStringLiteral("已收回"), q(userCode), ls.code, ls.name));
                }
            };
        });
    };
    rights("grant", "let a user work on ledger sets", true);
    rights("revoke", "take ledger sets away from a user", false);

    command(user, "list", "list users, whether they have a password, and their ledger sets")->callback([&] {
        action = [&] {
            auto db = Database::open(target.settings());
            UserStore users(*db);
            LedgerSetStore ledgers(*db);
            std::vector<QStringList> rows;
            for (const User& u : users.all()) {
                QStringList codes;
                // The rights hold ledger-set numbers, so each is looked up for its code. A number
                // without a ledger set is left out of the column instead of ending the list.
                for (int id : users.ledgerSetsOf(u.code))
                    if (auto ls = ledgers.byId(id))
                        codes << ls->code;
                // Whether a password exists is told only for the embedded database. On a server
                // the column says that the server manages it, whatever hasPassword holds.
                const QString password = !db->isEmbedded() ? QStringLiteral("服务器管理")
                                         : u.hasPassword   ? QStringLiteral("有")
                                                           : QStringLiteral("无");
                rows.push_back({u.code, u.name, password,
                                codes.join(u' ')});
            }
            std::fputs(tool::alignedTable({QStringLiteral("用户"), QStringLiteral("名称"), QStringLiteral("密码"),
                                           QStringLiteral("账套")},
                                          rows)
                           .toUtf8()
                           .constData(),
                       stdout);
        };
    });

    // ledger ...
    CLI::App* ledger = command(&cli, "ledger", "ledger sets and their accounts");
    ledger->require_subcommand(1);
    // These initial values are the defaults of --currency and --kind. They must be set before the
    // options are declared, because capture_default_str copies the current value into the help
    // text.
    std::string ledgerCode, currency = "CNY", kind = "fund", accountCode, accountName;
    CLI::App* ledgerAdd = command(ledger, "add", "add a ledger set");
    ledgerAdd->add_option("CODE", ledgerCode, "ledger-set code, e.g. 001")->required();
    ledgerAdd->add_option("NAME", userName, "ledger-set name (the mapping worksheet's name)")->required();
    ledgerAdd->add_option("--currency", currency, "base currency")->capture_default_str();
    // IsMember refuses any other word while parsing, so the action can test for "management" alone
    // and treat the rest as a fund.
    ledgerAdd->add_option("--kind", kind, "fund or management")->check(CLI::IsMember({"fund", "management"}))->capture_default_str();
    ledgerAdd->callback([&] {
        action = [&] {
            auto db = Database::open(target.settings());
            LedgerSetStore(*db).add(q(ledgerCode), q(userName), q(currency),
                                    kind == "management" ? LedgerKind::Management : LedgerKind::Fund);
            say(QStringLiteral("已添加账套[%1 %2]").arg(q(ledgerCode), q(userName)));
        };
    });
    CLI::App* accountAdd = command(ledger, "account", "add an account to a ledger set");
    accountAdd->add_option("LEDGERSET", ledgerCode, "ledger-set code or name")->required();
    accountAdd->add_option("CODE", accountCode, "account code; a child's code begins with its parent's")->required();
    accountAdd->add_option("NAME", accountName, "account name")->required();
    accountAdd->callback([&] {
        action = [&] {
            auto db = Database::open(target.settings());
            // ledgerCode may hold a name here, unlike in "ledger add", so it is resolved first and
            // the account is added under the set's number.
            const LedgerSet ls = ledgerSetNamed(*db, q(ledgerCode));
            LedgerSetStore(*db).addAccount(ls.id, q(accountCode), q(accountName));
            say(QStringLiteral("已添加科目[%1 %2]").arg(q(accountCode), q(accountName)));
        };
    });
    command(ledger, "list", "list the ledger sets")->callback([&] {
        action = [&] {
            auto db = Database::open(target.settings());
            std::vector<QStringList> rows;
            for (const LedgerSet& ls : LedgerSetStore(*db).all())
                rows.push_back({QString::number(ls.id), ls.code, ls.name, ls.baseCurrency,
                                ls.kind == LedgerKind::Fund ? QStringLiteral("fund") : QStringLiteral("management")});
            std::fputs(tool::alignedTable({QStringLiteral("编号"), QStringLiteral("代码"), QStringLiteral("名称"),
                                           QStringLiteral("本位币"), QStringLiteral("类别")},
                                          rows)
                           .toUtf8()
                           .constData(),
                       stdout);
        };
    });

    // vouchers load
    CLI::App* vouchers = command(&cli, "vouchers", "voucher data");
    vouchers->require_subcommand(1);
    std::string csvFile;
    // The header line in the help comes from voucherCsvHeader, so the column names are not typed a
    // second time here.
    const std::string csvHelp =
        "load vouchers from a UTF-8 CSV file in one transaction; a bad line is reported with its\n"
        "number and nothing is loaded. The first line is the header:\n  "
        + voucherCsvHeader().toStdString() + "\n"
                                             "ledger_set: code or name; date: yyyy-mm-dd or yyyymmdd; dc: D or C; amount and\n"
                                             "foreign_amount: at most 2 decimals; rate: at most 6 decimals; currency empty = base\n"
                                             "currency (foreign_amount and rate may then be empty). Lines of one voucher share its\n"
                                             "date, type, preparer and reviewer, and its debits must equal its credits.";
    CLI::App* load = command(vouchers, "load", csvHelp.c_str());
    load->add_option("FILE", csvFile, "the CSV file")->required();
    load->callback([&] {
        action = [&] {
            auto db = Database::open(target.settings());
            const CsvLoadSummary s = loadVoucherCsv(*db, q(csvFile));
            say(QStringLiteral("已载入%1张凭证，%2行分录").arg(s.vouchers).arg(s.lines));
        };
    });

    // mapping ...
    CLI::App* mapping = command(&cli, "mapping", "the mapping to the target ledger, its kept versions and what it lacks");
    mapping->require_subcommand(1);
    // A named local rather than a temporary: it holds a reference to target and the values its
    // commands work with, so it has to live until action has run.
    const tool::MappingCommands mappingCommands(*mapping, target, action);

    // The help requests are caught first because CLI11 derives them from ParseError too. In the
    // last handler they would end with code 2 instead of the success code that cli.exit returns
    // for them.
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        // Prints the message; CLI11's own code for the error is dropped in favour of 2.
        cli.exit(e);
        return 2;
    }
    try {
        // Calling an empty std::function would throw, hence the test.
        if (action)
            action();
        return 0;
    } catch (const tool::UsageError& e) {
        // Some wrong usage is found only while the action runs; it ends with 2 like a parse error.
        std::fputs((e.message() + u'\n').toUtf8().constData(), stderr);
        return 2;
    } catch (const kx::Exception& e) {
        std::fputs((e.message() + u'\n').toUtf8().constData(), stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    // Reached from the two handlers above, which print the reason and return nothing themselves.
    return 1;
}
