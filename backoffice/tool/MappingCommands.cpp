/*
 * Declares the mapping subcommands on a CLI11 command and carries them out. Parsing does no work:
 * it fills the members bound to the options, and the chosen subcommand's callback stores a call to
 * its method in the caller's action, to be run afterwards. Each of those methods opens its own
 * Database, finds any ledger set named on the command line, leaves the work to the mapping classes
 * and prints the outcome. Wrong arguments found after parsing raise UsageError, other failures
 * Exception, and nothing is caught here.
 */
#include "backoffice/tool/MappingCommands.h"

#include "backoffice/demo/MappingTemplate.h"
#include "backoffice/mapping/MappingCheck.h"
#include "backoffice/mapping/MappingDiff.h"
#include "backoffice/mapping/MappingHistory.h"
#include "backoffice/mapping/MappingStore.h"
#include "backoffice/tool/TextTable.h"
#include "backoffice/users/LedgerSetStore.h"
#include "platform/core/values/Decimal.h"

#include <QDate>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>

namespace kx::backoffice::tool {
namespace {

const QStringList mappingColumns = {QStringLiteral("kxCode"), QStringLiteral("T1"), QStringLiteral("T2"),
                                    QStringLiteral("T3"), QStringLiteral("sunCode"), QStringLiteral("T4"),
                                    QStringLiteral("T5"), QStringLiteral("T6"), QStringLiteral("T8")};

// A row in the workbook's column order: kxCode, T1, T2, T3, sunCode, T4, T5, T6, T8.
QStringList cellsOf(const MappingEntry& e)
{
    // t is indexed by position and not by the number in the heading: t[3] goes under T4, after
    // sunCode, and t[6] under T8, as there is no T7. The order must stay in step with
    // mappingColumns.
    return {e.kxCode, e.t[0], e.t[1], e.t[2], e.sunCode, e.t[3], e.t[4], e.t[5], e.t[6]};
}

QString titleOf(const LedgerSet& ls)
{
    return QStringLiteral("账套[%1 %2]").arg(ls.code, ls.name);
}

QString shownTime(const QDateTime& utc)
{
    return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QString versionName(int version)
{
    // Kept versions count from 1 (the options take positive numbers only), which leaves 0 free to
    // mean the current mapping, as in diff.
    return version ? QStringLiteral("版本%1").arg(version) : QStringLiteral("当前");
}

// yyyy-mm-dd or yyyymmdd; empty = that end open.
QDate dateOption(const std::string& text, const char* option)
{
    // Tested before trimming: an option of blanks alone is not an open end but fails below as no
    // date.
    if (text.empty())
        return {};
    const QString t = fromStd(text).trimmed();
    // The length after trimming picks the format: 20240131 has 8 characters and is read without
    // separators, 2024-01-31 has 10 and is read with them. 20240230 fits the first format but is
    // no day of the calendar, so it is refused.
    const QDate date = t.size() == 8 ? QDate::fromString(t, QStringLiteral("yyyyMMdd"))
                                     : QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw UsageError(QStringLiteral("%1 [%2]不是日期：应为yyyy-mm-dd或yyyymmdd").arg(QLatin1String(option), t));
    return date;
}

QString periodText(const QDate& from, const QDate& to)
{
    const QString f = from.toString(QStringLiteral("yyyy-MM-dd")), t = to.toString(QStringLiteral("yyyy-MM-dd"));
    if (from.isValid() && to.isValid())
        return f + QStringLiteral("至") + t;
    if (from.isValid())
        return f + QStringLiteral("起");
    if (to.isValid())
        return QStringLiteral("至") + t;
    return QStringLiteral("全部日期");
}

// A field as RFC 4180 wants it: quoted when it holds a separator, a quote or a line break.
QString csvField(const QString& text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    // Inner quotes are doubled before the outer ones go on: 5" pipe becomes "5"" pipe". The copy
    // is needed because replace changes the string it is called on.
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

MappingCommands::MappingCommands(CLI::App& mapping, const Target& target, std::function<void()>& action)
    : target_(target)
{
    auto command = [&](const char* name, const char* help, void (MappingCommands::*work)()) {
        CLI::App* sub = mapping.add_subcommand(name, help);
        // Lets the parent command's options also be written after the subcommand's name.
        sub->fallthrough();
        // Runs while CLI11 parses, after this constructor has returned, so work is captured by
        // value. The caller's action must still exist then, and this object must stay at the same
        // address until the action has run, because both lambdas hold this.
        sub->callback([this, &action, work] { action = [this, work] { (this->*work)(); }; });
        return sub;
    };
    auto ledgerOption = [&](CLI::App* sub) {
        // Several subcommands share ledger_. That works because action holds a single piece of
        // work, so one command's method reads it.
        return sub->add_option("--ledger", ledger_, "ledger-set code or name")->required();
    };

    CLI::App* show = command("show", "show a ledger set's stored mapping as a table", &MappingCommands::show);
    show->add_option("LEDGERSET", ledger_, "ledger-set code or name")->required();

    CLI::App* templ = command("template",
                              "write a mapping workbook (.xlsx) to fill in and import: one worksheet per ledger\n"
                              "set, named as the import looks it up, five heading rows, data from row 6 in the\n"
                              "columns kxCode, T1, T2, T3, sunCode, T4, T5, T6, T8, formatted as text; the ledger\n"
                              "sets you may work on (on PostgreSQL those the server shows your role), or those\n"
                              "named with --ledger",
                              &MappingCommands::writeTemplate);
    templ->add_option("FILE", templateFile_, "the workbook to write (.xlsx; no extension: .xlsx added)")->required();
    templ->add_option("--ledger", templateLedgers_, "ledger-set code or name (repeatable; default: all you may work on)");
    templ->add_flag("--filled", filled_, "write the current mapping from row 6, to edit and import back");

    ledgerOption(command("history",
                         "list the kept versions of a ledger set's mapping: each import (and each restore)\n"
                         "keeps the mapping it replaces as the next version, with who replaced it, when,\n"
                         "and its number of rows",
                         &MappingCommands::history));

    CLI::App* diff = command("diff",
                             "show the rows added, removed and changed between two versions of a ledger set's\n"
                             "mapping; by default the current mapping against the version it replaced (the\n"
                             "last import)",
                             &MappingCommands::diff);
    ledgerOption(diff);
    // The option objects are kept because diff must tell an option left out from one given, which
    // it asks with count(). PositiveNumber keeps out 0, which diff uses for the current mapping.
    fromOption_ = diff->add_option("--from", from_, "the older version (default: the one before --to)")->check(CLI::PositiveNumber);
    toOption_ = diff->add_option("--to", to_, "the newer version (default: the current mapping)")->check(CLI::PositiveNumber);

    CLI::App* restore = command("restore",
                                "make a kept version the current mapping again; itself an import, so the\n"
                                "mapping it replaces is kept as the next version",
                                &MappingCommands::restore);
    ledgerOption(restore);
    restore->add_option("--version", version_, "the version to restore (see mapping history)")->required()->check(CLI::PositiveNumber);

    CLI::App* check = command("check",
                              "list the accounts that the ledger set's vouchers of the period use and that\n"
                              "have no target code (own or inherited from a mapped parent account): code,\n"
                              "name, number of lines and their total base-currency amount",
                              &MappingCommands::check);
    ledgerOption(check);
    check->add_option("--from", fromDate_, "first voucher date, yyyy-mm-dd (default: no limit)");
    check->add_option("--to", toDate_, "last voucher date, yyyy-mm-dd (default: no limit)");
    // capture_default_str copies the present value of format_ into the help, so the member must
    // have its default before this runs.
    check->add_option("--format", format_, "table for people, csv (UTF-8 with BOM) for a spreadsheet")
        ->check(CLI::IsMember({"table", "csv"}))
        ->capture_default_str();

    CLI::App* prune = command("prune",
                              "the administrator's: drop the rows of mapping versions replaced more than\n"
                              "DAYS days ago (their lines stay in the history); versions are kept until then",
                              &MappingCommands::prune);
    prune->add_option("--older-than", olderThanDays_, "DAYS")->required()->check(CLI::NonNegativeNumber);
    pruneLedgerOption_ = prune->add_option("--ledger", ledger_, "only this ledger set (default: all)");
}

void MappingCommands::show()
{
    auto db = Database::open(target_.settings());
    const LedgerSet ls = ledgerSetNamed(*db, fromStd(ledger_));
    std::vector<QStringList> rows;
    for (const MappingEntry& e : MappingStore(*db).entries(ls.id))
        rows.push_back(cellsOf(e));
    say(QStringLiteral("%1的科目对照（%2条）").arg(titleOf(ls)).arg(rows.size()));
    write(alignedTable(mappingColumns, rows));
}

void MappingCommands::writeTemplate()
{
    QString path = fromStd(templateFile_);
    // The name is settled before the database is opened, so a wrong one costs no connection. For
    // example, map becomes map.xlsx, map.XLSX stays as it is, and map.v2 is refused because its
    // suffix is v2.
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.isEmpty())
        path += QStringLiteral(".xlsx");
    else if (suffix.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0)
        throw UsageError(QStringLiteral("科目对照模板只能写成.xlsx工作簿：%1").arg(path));
    auto db = Database::open(target_.settings());
    std::vector<LedgerSet> ledgerSets;
    if (templateLedgers_.empty()) {
        ledgerSets = LedgerSetStore(*db).all();
        // In code order, as the window's ledger-set selector shows them.
        std::sort(ledgerSets.begin(), ledgerSets.end(), [](const LedgerSet& a, const LedgerSet& b) { return a.code < b.code; });
        // Stops before a workbook without worksheets is asked for. On PostgreSQL an empty list can
        // mean that the role has been granted none, hence the other message; isEmbedded is true
        // for any SQLite file, the default or a named one.
        if (ledgerSets.empty())
            throw Exception(db->isEmbedded() ? QStringLiteral("后台还没有账套")
                                             : QStringLiteral("当前用户没有可以操作的账套：请管理员授予账套权限"));
    } else {
        for (const std::string& text : templateLedgers_) {
            const LedgerSet ls = ledgerSetNamed(*db, fromStd(text));
            // The same ledger set may be named twice, once by code and once by name, so ids are
            // compared and not the texts. The first mention keeps its place, and the order given
            // is the order passed on.
            if (std::none_of(ledgerSets.begin(), ledgerSets.end(), [&](const LedgerSet& l) { return l.id == ls.id; }))
                ledgerSets.push_back(ls);
        }
    }
    writeMappingTemplate(*db, ledgerSets, path, filled_ ? TemplateRows::CurrentMapping : TemplateRows::Empty);
    QStringList sheets;
    for (const LedgerSet& ls : ledgerSets)
        sheets << QStringLiteral("[%1]").arg(ls.name);
    say(QStringLiteral("已写入%1：%2").arg(filled_ ? QStringLiteral("科目对照工作簿（当前对照）") : QStringLiteral("科目对照模板"), path));
    say(QStringLiteral("工作表：%1").arg(sheets.join(QStringLiteral("，"))));
}

void MappingCommands::history()
{
    auto db = Database::open(target_.settings());
    const LedgerSet ls = ledgerSetNamed(*db, fromStd(ledger_));
    const std::vector<MappingVersion> versions = MappingHistory(*db).versions(ls.id);
    const std::size_t current = MappingStore(*db).entries(ls.id).size();
    if (versions.empty()) {
        say(QStringLiteral("%1的科目对照还没有历史版本（当前%2条）").arg(titleOf(ls)).arg(current));
        return;
    }
    std::vector<QStringList> rows;
    // A line tells how its version came to be replaced: restoredFrom is the version whose restore
    // pushed this one out, not the origin of this one's own rows.
    for (const MappingVersion& v : versions)
        rows.push_back({QString::number(v.number), QString::number(v.rows), shownTime(v.replacedAt), v.replacedBy,
                        v.restoredFrom ? QStringLiteral("恢复版本%1").arg(*v.restoredFrom) : QStringLiteral("导入"),
                        v.pruned ? QStringLiteral("已清理") : QString()});
    // Two cells under six headings, as the current mapping has not been replaced: alignedTable
    // must go on accepting short rows.
    rows.push_back({QStringLiteral("当前"), QString::number(current)});
    say(QStringLiteral("%1的科目对照历史（%2个版本）").arg(titleOf(ls)).arg(versions.size()));
    write(alignedTable({QStringLiteral("版本"), QStringLiteral("条数"), QStringLiteral("被替换时间"), QStringLiteral("替换人"),
                        QStringLiteral("替换方式"), QStringLiteral("状态")},
                       rows));
}

void MappingCommands::diff()
{
    auto db = Database::open(target_.settings());
    const LedgerSet ls = ledgerSetNamed(*db, fromStd(ledger_));
    const MappingHistory history(*db);
    // 0 stands for the current mapping.
    int from = fromOption_->count() ? from_ : 0;
    const int to = toOption_->count() ? to_ : 0;
    // Fills in a missing --from. With versions 1 to 3 kept, no options compare 3 with the current
    // mapping, and --to 3 compares 2 with 3. --from 1 alone skips this and compares 1 with the
    // current mapping.
    if (!fromOption_->count()) {
        if (to) {
            // Without this check from would become 0, which means the current mapping, and the
            // wrong pair would be compared without a word.
            if (to == 1)
                throw Exception(QStringLiteral("%1的科目对照版本1之前没有版本").arg(titleOf(ls)));
            from = to - 1;
        } else {
            const std::vector<MappingVersion> versions = history.versions(ls.id);
            if (versions.empty())
                throw Exception(QStringLiteral("%1的科目对照还没有历史版本").arg(titleOf(ls)));
            // Relies on versions() listing the oldest first, so that the last one is what the
            // latest import or restore replaced.
            from = versions.back().number;
        }
    }
    auto rowsOf = [&](int version) {
        return version ? history.entries(ls.id, version) : MappingStore(*db).entries(ls.id);
    };
    const MappingDiff d = compareMappings(rowsOf(from), rowsOf(to));
    const QString heading = QStringLiteral("%1的科目对照：%2 → %3").arg(titleOf(ls), versionName(from), versionName(to));
    if (d.empty()) {
        say(heading + QStringLiteral("：没有差别"));
        return;
    }
    say(heading + QStringLiteral("：新增%1条，删除%2条，修改%3条").arg(d.added.size()).arg(d.removed.size()).arg(d.changed.size()));
    std::vector<QStringList> rows;
    for (const MappingEntry& e : d.added)
        rows.push_back(QStringList {QStringLiteral("新增")} + cellsOf(e));
    for (const MappingEntry& e : d.removed)
        rows.push_back(QStringList {QStringLiteral("删除")} + cellsOf(e));
    // A change takes two lines, so the table can be longer than the heading's counts add up to: 1
    // added and 2 changed give 5 lines.
    for (const MappingChange& c : d.changed) {
        rows.push_back(QStringList {QStringLiteral("修改前")} + cellsOf(c.before));
        rows.push_back(QStringList {QStringLiteral("修改后")} + cellsOf(c.after));
    }
    write(alignedTable(QStringList {QStringLiteral("变化")} + mappingColumns, rows));
}

void MappingCommands::restore()
{
    auto db = Database::open(target_.settings());
    const LedgerSet ls = ledgerSetNamed(*db, fromStd(ledger_));
    MappingStore store(*db);
    // The result is the number under which the mapping just replaced was kept, not the one
    // restored. The entries are read again afterwards, so the count printed is that of the mapping
    // now current.
    const int kept = store.restore(ls.id, version_);
    say(QStringLiteral("已将%1的科目对照恢复为版本%2（%3条）；恢复前的对照已保存为版本%4")
            .arg(titleOf(ls))
            .arg(version_)
            .arg(store.entries(ls.id).size())
            .arg(kept));
}

void MappingCommands::check()
{
    const QDate from = dateOption(fromDate_, "--from"), to = dateOption(toDate_, "--to");
    // Compared only when both ends are given, since an open end is an invalid date. Equal dates
    // pass and make a period of one day.
    if (from.isValid() && to.isValid() && from > to)
        throw UsageError(QStringLiteral("--from 晚于 --to"));
    auto db = Database::open(target_.settings());
    const LedgerSet ls = ledgerSetNamed(*db, fromStd(ledger_));
    const std::vector<UnmappedAccount> accounts = unmappedAccounts(*db, ls.id, from, to);
    const QStringList headers = {QStringLiteral("科目代码"), QStringLiteral("科目名称"), QStringLiteral("行数"), QStringLiteral("金额")};
    auto cells = [](const UnmappedAccount& a) {
        return QStringList {a.code, a.name, QString::number(a.lines), Decimal(a.amount, 2).toString()};
    };
    // Comes before the heading and the message for an empty result, so that the output holds
    // nothing but CSV. With no accounts found it is still a table, of the header line alone.
    if (format_ == "csv") {
        // For a spreadsheet: the byte order mark tells it the encoding; lines end in CR LF.
        QString out(QChar(0xFEFF));
        auto line = [&out](const QStringList& fields) {
            QStringList quoted;
            for (const QString& f : fields)
                quoted << csvField(f);
            out += quoted.join(u',') + QStringLiteral("\r\n");
        };
        line(headers);
        for (const UnmappedAccount& a : accounts)
            line(cells(a));
        // write and not say, because the last line already has its CR LF and say would add another
        // line feed. The conversion to UTF-8 there also encodes the byte order mark.
        write(out);
        return;
    }
    const QString heading = QStringLiteral("%1 %2").arg(titleOf(ls), periodText(from, to));
    if (accounts.empty()) {
        say(heading + QStringLiteral("：凭证用到的科目都有对应的Sun科目"));
        return;
    }
    std::int64_t lines = 0;
    std::vector<QStringList> rows;
    for (const UnmappedAccount& a : accounts) {
        lines += a.lines;
        rows.push_back(cells(a));
    }
    say(heading + QStringLiteral("：%1个科目没有对应的Sun科目，共%2行").arg(accounts.size()).arg(lines));
    write(alignedTable(headers, rows));
}

void MappingCommands::prune()
{
    auto db = Database::open(target_.settings());
    std::optional<int> only;
    QString scope = QStringLiteral("所有账套");
    // Asks whether the option was given, not whether ledger_ is empty: an empty name then goes to
    // the lookup instead of widening the prune to all ledger sets.
    if (pruneLedgerOption_->count()) {
        const LedgerSet ls = ledgerSetNamed(*db, fromStd(ledger_));
        only = ls.id;
        scope = titleOf(ls);
    }
    // The cutoff is a moment and not a midnight: 30 days at 12:00 UTC on 31 March gives 12:00 UTC
    // on 1 March, and 0 days gives now. It is reckoned in UTC but shown in local time.
    const QDateTime before = QDateTime::currentDateTimeUtc().addDays(-olderThanDays_);
    const int pruned = MappingHistory(*db).prune(before, only);
    say(QStringLiteral("已清理%1在%2之前被替换的科目对照版本%3个").arg(scope, shownTime(before)).arg(pruned));
}

} // namespace kx::backoffice::tool
