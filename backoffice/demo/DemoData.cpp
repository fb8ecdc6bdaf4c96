/*
 * Fills an empty back office from the fixed tables below and a seeded random generator. Ledger
 * sets, accounts, mappings and users are committed first in one transaction; the vouchers, which
 * use the ledger set ids collected there, follow in the writer's own. The random draws are made in
 * a fixed sequence, so adding, removing or reordering one changes every voucher after it. The
 * tables depend on each other through account codes and row positions.
 */
#include "backoffice/demo/DemoData.h"

#include "backoffice/mapping/MappingStore.h"
#include "backoffice/sql/Sql.h"
#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/users/LedgerSetStore.h"
#include "backoffice/users/UserStore.h"
#include "backoffice/vouchers/VoucherWriter.h"
#include "platform/core/base/Exception.h"

#include <QSet>
#include <cmath>
#include <random>

namespace kx::backoffice {
namespace {

struct DemoLedger {
    const char* code;
    const char* name;
    LedgerKind kind;
};

// The order counts: ids are collected in it, and a user is granted the first so many ledger sets,
// so zhangsan gets 001 and 002.
const DemoLedger ledgers[] = {
    {"001", "稳健增长证券投资基金", LedgerKind::Fund},
    {"002", "恒信债券型证券投资基金", LedgerKind::Fund},
    {"003", "远航灵活配置混合型基金", LedgerKind::Fund},
    {"004", "鼎盛货币市场基金", LedgerKind::Fund},
    {"005", "基金管理公司本部", LedgerKind::Management},
};

struct DemoAccount {
    const char* code;
    const char* name;
    bool mapped; // unmapped children fall back to their parent's mapping
};

// Holds every account that the events post to. A row's position, unmapped rows included, also
// decides its T2 code, so inserting a row shifts the codes of those after it.
const DemoAccount chart[] = {
    {"1002", "银行存款", true},
    {"100201", "银行存款-人民币活期", true},
    {"100202", "银行存款-美元户", true},
    {"100203", "银行存款-港币户", false},
    {"1021", "结算备付金", true},
    {"102101", "上交所结算备付金", true},
    {"102102", "深交所结算备付金", false},
    {"1031", "存出保证金", true},
    {"1101", "交易性金融资产", true},
    {"110101", "股票投资", true},
    {"11010101", "股票投资-上交所", true},
    {"11010102", "股票投资-深交所", false},
    {"110102", "债券投资", true},
    {"1203", "应收股利", true},
    {"1204", "应收利息", true},
    {"2202", "应付管理人报酬", true},
    {"2206", "应付托管费", true},
    {"2241", "其他应付款", false},
    {"3001", "实收基金", true},
    {"4103", "本期利润", true},
    {"6011", "利息收入", true},
    {"601101", "存款利息收入", true},
    {"6101", "公允价值变动损益", true},
    {"6111", "投资收益", true},
    {"611101", "股票投资收益", true},
    {"6403", "管理人报酬", true},
    {"6404", "托管费", true},
    {"6605", "其他费用", false},
};

// One business event: accounts debited and credited, in base currency unless a currency is
// named for the first debit.
struct Event {
    // Becomes the description of every line of the voucher.
    const char* digest;
    const char* debit;
    const char* credit;
    const char* secondCredit; // null: two lines; else the credit is split in two
    // Only USD has a rate range of its own in seedDemo; any other currency named here would get
    // the HKD range.
    const char* currency; // null: base currency
};

// Each voucher draws one row with equal chance. A new row widens the draw by itself, but its
// accounts must also be in the chart.
const Event events[] = {
    {"申购款到账", "100201", "3001", nullptr, nullptr},
    {"买入上交所股票", "11010101", "102101", nullptr, nullptr},
    {"买入深交所股票", "11010102", "102102", nullptr, nullptr},
    {"卖出股票", "102101", "11010101", "611101", nullptr},
    {"买入债券", "110102", "1021", nullptr, nullptr},
    {"计提管理人报酬", "6403", "2202", nullptr, nullptr},
    {"计提托管费", "6404", "2206", nullptr, nullptr},
    {"计提存款利息", "1204", "601101", nullptr, nullptr},
    {"收到美元股息", "100202", "1203", nullptr, "USD"},
    {"港股投资收益入账", "100203", "611101", nullptr, "HKD"},
    {"估值增值", "1101", "6101", nullptr, nullptr},
    {"支付其他费用", "6605", "2241", nullptr, nullptr},
    {"存出保证金", "1031", "100201", nullptr, nullptr},
};

// The draws in seedDemo give the last index of both name lists as a literal, 2 and 1, so a change
// in length here must be made there too.
const char* const preparers[] = {"张三", "李四", "王五"};
const char* const reviewers[] = {"赵六", "钱七"};

// Mondays to Fridays, with public holidays left in: 262 days for 2024.
std::vector<QDate> workingDays2024()
{
    std::vector<QDate> days;
    for (QDate d(2024, 1, 1); d.year() == 2024; d = d.addDays(1))
        if (d.dayOfWeek() <= 5)
            days.push_back(d);
    return days;
}

MappingEntry mappingFor(const QString& ledgerCode, const DemoAccount& a, int index)
{
    MappingEntry e;
    e.kxCode = QString::fromUtf8(a.code);
    // Pads with zeros on the right to eight digits: 1002 becomes 10020000, while 11010101 stays as
    // it is.
    e.sunCode = QStringLiteral("%1").arg(QString::fromUtf8(a.code).leftJustified(8, u'0'));
    e.t[0] = ledgerCode; // T1: fund
    // Cycles through D01 to D04: index 0 gives D01, index 5 gives D02.
    e.t[1] = QStringLiteral("D%1").arg(index % 4 + 1, 2, 10, QLatin1Char('0')); // T2: department
    e.t[2] = QString::fromUtf8(a.code).startsWith(u'6') ? QStringLiteral("PL") : QStringLiteral("BS");
    e.t[3] = QString();
    // The first two digits name the group: 110101 gives P11.
    e.t[4] = QStringLiteral("P%1").arg(QString::fromUtf8(a.code).left(2));
    e.t[5] = QString();
    e.t[6] = QStringLiteral("KX"); // T8: source system
    return e;
}

} // namespace

DemoSummary seedDemo(Database& db, const DemoOptions& options)
{
    if (options.lines < 0)
        throw Exception(QStringLiteral("凭证行数不能为负数"));
    LedgerSetStore ledgerStore(db);
    // Checked before anything is written. It also refuses a second run, since the first one leaves
    // its ledger sets behind.
    if (!ledgerStore.all().empty())
        throw Exception(QStringLiteral("后台已有账套数据：演示数据只能写入空的后台数据库"));

    const QSqlDatabase& conn = SqlDatabase::of(db).connection();
    DemoSummary summary;
    std::vector<int> ids;
    {
        // The block ends this transaction before the voucher writer begins its own on the same
        // database.
        sql::Transaction transaction(conn);
        MappingStore mappingStore(db);
        for (const DemoLedger& l : ledgers) {
            const int id = ledgerStore.add(QString::fromUtf8(l.code), QString::fromUtf8(l.name),
                                           QStringLiteral("CNY"), l.kind);
            ids.push_back(id);
            ++summary.ledgerSets;
            std::vector<MappingEntry> mapping;
            int index = 0;
            for (const DemoAccount& a : chart) {
                ledgerStore.addAccount(id, QString::fromUtf8(a.code), QString::fromUtf8(a.name));
                ++summary.accounts;
                // An unmapped account is still added to the ledger set; only its mapping entry is
                // left out, and index advances either way.
                if (a.mapped)
                    mapping.push_back(mappingFor(QString::fromUtf8(l.code), a, index));
                ++index;
            }
            mappingStore.replace(id, mapping);
            summary.mappings += static_cast<int>(mapping.size());
        }

        UserStore users(db);
        const QString desktop = options.desktopUser.isEmpty() ? Session::desktopUserCode() : options.desktopUser;
        struct DemoUser {
            QString code;
            QString name;
            // How many ledger sets, from the first on, the user may work on; must not exceed the
            // number in the table.
            int ledgerSetCount;
        };
        const std::vector<DemoUser> demoUsers = {
            {desktop, QStringLiteral("本机用户"), 5},
            {QStringLiteral("zhangsan"), QStringLiteral("张三"), 2},
            {QStringLiteral("lisi"), QStringLiteral("李四"), 5},
        };
        QSet<QString> added;
        for (const DemoUser& u : demoUsers) {
            // A desktop user who is himself called zhangsan is added once, by the first entry, and
            // so keeps all five ledger sets. An empty login name is passed over.
            if (u.code.isEmpty() || added.contains(u.code))
                continue;
            added.insert(u.code);
            // No demo user gets a password: there is no built-in one to guess.
            users.add(u.code, u.name, std::nullopt);
            for (int i = 0; i < u.ledgerSetCount; ++i)
                users.grant(u.code, ids[i]);
        }
        transaction.commit();
    }

    // Vouchers in a transaction of their own: the writer keeps one open for all of them.
    const std::vector<QDate> days = workingDays2024();
    std::mt19937_64 random(options.seed);
    auto uniform = [&](std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(random);
    };
    VoucherWriter writer(db);
    const std::int64_t perLedger = options.lines / static_cast<std::int64_t>(ids.size());
    for (std::size_t li = 0; li < ids.size(); ++li) {
        // The remainder goes one line each to the first ledger sets: 6002 lines give targets of
        // 1201, 1201, 1200, 1200 and 1200.
        const std::int64_t target = perLedger + (static_cast<std::int64_t>(li) < options.lines % static_cast<std::int64_t>(ids.size()) ? 1 : 0);
        // About 2.2 lines a voucher; dates advance evenly through the year.
        const std::int64_t expectedVouchers = std::max<std::int64_t>(1, target * 10 / 22);
        std::int64_t lines = 0;
        int number = 0;
        while (lines < target) {
            Voucher v;
            v.ledgerSetId = ids[li];
            v.number = ++number;
            const std::int64_t dayIndex = std::min<std::int64_t>(
                static_cast<std::int64_t>(days.size()) - 1,
                (number - 1) * static_cast<std::int64_t>(days.size()) / expectedVouchers);
            v.date = days[static_cast<std::size_t>(dayIndex)];
            v.type = QStringLiteral("记账凭证");
            v.preparer = QString::fromUtf8(preparers[uniform(0, 2)]);
            v.reviewer = QString::fromUtf8(reviewers[uniform(0, 1)]);
            const Event& e = events[uniform(0, std::size(events) - 1)];
            // Four remaining lines become 2 + 2, five become 3 + 2 or 2 + 3, so a rest of one
            // never arises on the way.
            const std::int64_t remaining = target - lines;
            // A single line cannot balance; it only remains when the target itself is one.
            if (remaining < 2)
                break;
            // Three lines where the event splits its credit, or where that lands exactly on
            // the target; never leaving a single line over.
            const bool split = remaining == 3 || (remaining >= 5 && e.secondCredit);
            const std::int64_t amount = uniform(100000, 500000000); // 1,000.00 to 5,000,000.00
            VoucherLine debit;
            debit.lineNo = 1;
            debit.accountCode = QString::fromUtf8(e.debit);
            debit.description = QString::fromUtf8(e.digest);
            debit.dc = 'D';
            if (e.currency) {
                const bool usd = std::string_view(e.currency) == "USD";
                debit.currency = QString::fromUtf8(e.currency);
                debit.rate = usd ? uniform(7080000, 7260000) : uniform(900000, 930000);
                // An amount of 700000 gives 100000 foreign cents; at a rate of 7100000 the base
                // amount becomes 710000. From here on debit.amount counts, not the drawn amount.
                debit.foreignAmount = amount / 7;
                // Base amount rounded half up from the foreign amount and the rate.
                const __int128 product = static_cast<__int128>(debit.foreignAmount) * debit.rate;
                debit.amount = static_cast<std::int64_t>((product + 500000) / 1000000);
            } else {
                debit.currency = QStringLiteral("CNY");
                debit.amount = debit.foreignAmount = amount;
            }
            v.lines.push_back(debit);
            // The copy carries the description over. Currency and rate are then reset, because
            // credits are always in base currency, and the amount is taken from the rounded debit
            // so that both sides agree to the cent.
            VoucherLine credit = debit;
            credit.lineNo = 2;
            credit.dc = 'C';
            credit.accountCode = QString::fromUtf8(e.credit);
            credit.currency = QStringLiteral("CNY");
            credit.rate = 1000000;
            credit.amount = credit.foreignAmount = debit.amount;
            if (split) {
                // Nine tenths rounded down, the rest by subtraction so that no cent is lost:
                // 100001 splits into 90000 and 10001.
                const std::int64_t first = debit.amount * 9 / 10;
                credit.amount = credit.foreignAmount = first;
                v.lines.push_back(credit);
                VoucherLine gain = credit;
                gain.lineNo = 3;
                // A split made only to use up three remaining lines may meet an event without a
                // second credit; both parts then go to the same account.
                gain.accountCode = QString::fromUtf8(e.secondCredit ? e.secondCredit : e.credit);
                gain.amount = gain.foreignAmount = debit.amount - first;
                v.lines.push_back(gain);
            } else {
                v.lines.push_back(credit);
            }
            writer.add(v);
            lines += static_cast<std::int64_t>(v.lines.size());
            ++summary.vouchers;
        }
        // Counts the lines written, which can be fewer than asked for: with options.lines at 5,
        // each target is 1 and no voucher is made.
        summary.lines += lines;
    }
    // One commit for the vouchers of all ledger sets, after the last of them.
    writer.commit();
    return summary;
}

} // namespace kx::backoffice
