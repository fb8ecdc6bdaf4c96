/*
 * Loads vouchers from a CSV file in two phases: the whole file is parsed and checked in memory,
 * then the collected vouchers are written in one write transaction. Each data row carries its
 * voucher's head as well as one line, so rows are grouped by ledger set and voucher number, and
 * need not be adjacent. The first row that breaks a rule raises an exception naming its line in
 * the file, at which point nothing has been written. Amounts travel as integers, in cents for
 * money and millionths for rates.
 */
#include "backoffice/vouchers/VoucherCsv.h"

#include "backoffice/contract/Model.h"
#include "backoffice/contract/TextRules.h"
#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/sql/WriteRetry.h"
#include "backoffice/users/LedgerSetStore.h"
#include "backoffice/vouchers/CsvReader.h"
#include "backoffice/vouchers/VoucherWriter.h"
#include "platform/core/base/Exception.h"
#include "platform/core/files/FileReplacement.h"
#include "platform/core/values/Decimal.h"
#include "platform/core/values/ShownValue.h"

#include <QFile>
#include <cerrno>
#include <QRegularExpression>
#include <QHash>
#include <optional>

namespace kx::backoffice {
namespace {

// Names and order of the columns: the header must equal this list, and the enum below indexes
// fields by the same positions, so both change together.
const QStringList columns = {
    QStringLiteral("ledger_set"),
    QStringLiteral("voucher_no"),
    QStringLiteral("date"),
    QStringLiteral("type"),
    QStringLiteral("preparer"),
    QStringLiteral("reviewer"),
    QStringLiteral("line_no"),
    QStringLiteral("account"),
    QStringLiteral("description"),
    QStringLiteral("dc"),
    QStringLiteral("amount"),
    QStringLiteral("currency"),
    QStringLiteral("foreign_amount"),
    QStringLiteral("rate"),
};
enum { LedgerSetCol,
       VoucherNo,
       DateCol,
       TypeCol,
       Preparer,
       Reviewer,
       LineNo,
       AccountCol,
       DescriptionCol,
       DcCol,
       AmountCol,
       CurrencyCol,
       ForeignCol,
       RateCol };

// Gives an invalid date when neither form fits, or for a day such as 2024-02-30; the caller tests
// for it.
QDate parseDate(const QString& text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        d = QDate::fromString(t, QStringLiteral("yyyyMMdd"));
    return d;
}

// Zero stands for refusal, which works because the numbers read here start at 1: "0", "-3", "abc"
// and anything beyond int all give 0.
int positive(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v > 0 ? v : 0;
}

// Why an amount text was refused: a well-formed number with at most `scale` decimals that the
// back office cannot hold is too large, anything else is not an amount of that scale.
QString amountRefusal(const QString& label, const QString& text, int scale)
{
    // Reached once parsing has failed. At scale 2, "99999999999999999999.50" has 23 - 20 - 1 = 2
    // decimals and is called too large, while "1.234" has 3 and is called invalid, as is "1,000",
    // which the pattern does not match.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]*)?$"));
    const QString t = text.trimmed();
    const qsizetype dot = t.indexOf(u'.');
    const qsizetype decimals = dot < 0 ? 0 : t.size() - dot - 1;
    if (number.match(t).hasMatch() && decimals <= scale)
        return QStringLiteral("%1[%2]太大，超出后台能保存的范围").arg(label, shownValue(text));
    return QStringLiteral("%1[%2]无效，最多%3位小数").arg(label, shownValue(text), scale == 2 ? QStringLiteral("两") : QString::number(scale));
}

struct PendingVoucher {
    Voucher voucher;
    // Locates the voucher in the file when the writer refuses it, as no single row is then at
    // hand.
    int firstLine = 0;
    QHash<int, int> fileLineOfLineNo; // so that a repeated line number names its own line
};

} // namespace

QString voucherCsvHeader()
{
    return columns.join(u',');
}

CsvLoadSummary loadVoucherCsv(Database& db, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Read before other calls can change errno; if it was left at 0, the reason falls back to
        // EACCES.
        const int error = errno;
        const QString reason = error == ENOENT ? QStringLiteral("文件不存在") : FileReplacement::reasonOf(error ? error : EACCES);
        throw Exception(QStringLiteral("无法打开凭证文件[%1]：%2").arg(path, reason));
    }
    const QByteArray content = file.readAll();
    CsvReader reader({content.constData(), static_cast<std::size_t>(content.size())});
    QStringList fields;
    if (!reader.next(fields))
        throw Exception(QStringLiteral("凭证文件[%1]为空").arg(path));
    // Blanks around header names and their case are forgiven, but not a missing, extra or
    // reordered column.
    for (QString& f : fields)
        f = f.trimmed().toLower();
    if (fields != columns)
        throw Exception(QStringLiteral("第1行：表头应为 %1").arg(voucherCsvHeader()));

    LedgerSetStore ledgers(db);
    // Keyed by the text in the file, so a set given by code in one row and by name in another has
    // two entries; accountsOf is keyed by id and loads its accounts once.
    QHash<QString, LedgerSet> ledgerByText;
    QHash<int, QSet<QString>> accountsOf;
    std::vector<PendingVoucher> pending;
    // Holds positions in pending, not pointers, because push_back may move the vouchers.
    QHash<QPair<int, int>, std::size_t> index;
    std::int64_t lineCount = 0;

    while (reader.next(fields)) {
        const int line = reader.line();
        auto bad = [line](const QString& why) {
            return Exception(QStringLiteral("第%1行：%2").arg(line).arg(why));
        };
        if (fields.size() == 1 && fields[0].trimmed().isEmpty())
            continue; // blank line
        if (fields.size() != columns.size())
            throw bad(QStringLiteral("应有%1列，实有%2列").arg(columns.size()).arg(fields.size()));
        // Refused as written, before any trimming: what is stored must be what the file says.
        for (qsizetype i = 0; i < fields.size(); ++i) {
            try {
                requireCarried(fields[i], QStringLiteral("第%1列（%2）").arg(i + 1).arg(columns[i]));
            } catch (const Exception& e) {
                throw bad(e.message());
            }
        }

        const QString ledgerText = trimCode(fields[LedgerSetCol]);
        auto known = ledgerByText.find(ledgerText);
        if (known == ledgerByText.end()) {
            const std::optional<LedgerSet> found = ledgers.byCodeOrName(ledgerText);
            if (!found)
                throw bad(QStringLiteral("账套[%1]不存在").arg(ledgerText));
            known = ledgerByText.insert(ledgerText, *found);
            if (!accountsOf.contains(found->id)) {
                QSet<QString> codes;
                for (const Account& a : ledgers.accounts(found->id))
                    codes.insert(a.code);
                accountsOf.insert(found->id, codes);
            }
        }
        const LedgerSet& ledger = *known;

        const int number = positive(fields[VoucherNo]);
        if (!number)
            throw bad(QStringLiteral("凭证号[%1]无效").arg(shownValue(fields[VoucherNo])));
        const QDate date = parseDate(fields[DateCol]);
        if (!date.isValid())
            throw bad(QStringLiteral("日期[%1]无效，应为yyyy-mm-dd或yyyymmdd").arg(shownValue(fields[DateCol])));

        VoucherLine vl;
        vl.lineNo = positive(fields[LineNo]);
        if (!vl.lineNo)
            throw bad(QStringLiteral("行号[%1]无效").arg(shownValue(fields[LineNo])));
        vl.accountCode = trimCode(fields[AccountCol]);
        if (!accountsOf[ledger.id].contains(vl.accountCode))
            throw bad(QStringLiteral("账套[%1]没有科目[%2]").arg(ledger.code, vl.accountCode));
        // Texts stay as written, blanks included, quoted or not: RFC 4180 counts them as part
        // of the field, and spreadsheet programs write them without quotes.
        vl.description = fields[DescriptionCol];
        const QString dc = fields[DcCol].trimmed().toUpper();
        if (dc != QLatin1String("D") && dc != QLatin1String("C"))
            throw bad(QStringLiteral("借贷方向[%1]应为D或C").arg(shownValue(fields[DcCol])));
        vl.dc = dc == QLatin1String("D") ? 'D' : 'C';
        const std::optional<Decimal> amount = Decimal::parseAtScale(fields[AmountCol], 2);
        if (!amount)
            throw bad(amountRefusal(QStringLiteral("金额"), fields[AmountCol], 2));
        // In cents: "12.50" is held as 1250.
        vl.amount = amount->unscaled();
        const QString currencyText = fields[CurrencyCol].trimmed();
        try {
            vl.currency = currencyText.isEmpty() ? ledger.baseCurrency : requireCurrency(currencyText);
            checkLength(vl.description, limits::description, QStringLiteral("摘要"));
        } catch (const Exception& e) {
            throw bad(e.message());
        }
        // A row in the base currency may leave both fields blank: the foreign amount then equals
        // the amount and the rate is 1, held as 1000000 millionths. If either is filled in, both
        // are parsed and checked like those of a foreign currency.
        if (vl.currency == ledger.baseCurrency && fields[ForeignCol].trimmed().isEmpty() && fields[RateCol].trimmed().isEmpty()) {
            vl.foreignAmount = vl.amount;
            vl.rate = 1000000;
        } else {
            const std::optional<Decimal> foreign = Decimal::parseAtScale(fields[ForeignCol], 2);
            if (!foreign)
                throw bad(amountRefusal(QStringLiteral("外币金额"), fields[ForeignCol], 2));
            const std::optional<Decimal> rate = Decimal::parseAtScale(fields[RateCol], 6);
            if (!rate || rate->unscaled() <= 0)
                throw bad(QStringLiteral("汇率[%1]无效，应大于0且最多六位小数").arg(shownValue(fields[RateCol])));
            vl.foreignAmount = foreign->unscaled();
            vl.rate = rate->unscaled();
        }

        const auto key = qMakePair(ledger.id, number);
        auto at = index.find(key);
        if (at == index.end()) {
            PendingVoucher p;
            p.firstLine = line;
            p.voucher.ledgerSetId = ledger.id;
            p.voucher.number = number;
            p.voucher.date = date;
            p.voucher.type = fields[TypeCol];
            p.voucher.preparer = fields[Preparer];
            p.voucher.reviewer = fields[Reviewer];
            pending.push_back(std::move(p));
            at = index.insert(key, pending.size() - 1);
        } else {
            const Voucher& v = pending[*at].voucher;
            // Dates are compared as parsed, so 2024-01-05 and 20240105 agree; the texts are
            // compared as written, so a trailing blank counts as a difference.
            if (v.date != date || v.type != fields[TypeCol] || v.preparer != fields[Preparer] || v.reviewer != fields[Reviewer])
                throw bad(QStringLiteral("凭证[%1]的日期、类型、制单人或审核人与第%2行不同")
                              .arg(number)
                              .arg(pending[*at].firstLine));
        }
        PendingVoucher& p = pending[*at];
        if (const auto earlier = p.fileLineOfLineNo.constFind(vl.lineNo); earlier != p.fileLineOfLineNo.cend())
            throw bad(QStringLiteral("凭证[%1]的行号[%2]与第%3行重复").arg(number).arg(vl.lineNo).arg(*earlier));
        p.fileLineOfLineNo.insert(vl.lineNo, line);
        p.voucher.lines.push_back(vl);
        ++lineCount;
    }

    // The writer reads before it writes; a write transaction keeps another loader from
    // slipping in between, and a busy database is waited for and tried again.
    inWriteTransaction(SqlDatabase::of(db).connection(), [&] {
        // Made inside the lambda so that each attempt starts with a fresh writer; pending is only
        // read, so a repeat adds the same vouchers.
        VoucherWriter writer(db);
        for (const PendingVoucher& p : pending) {
            try {
                writer.add(p.voucher);
            } catch (const DatabaseBusy&) {
                // Passed on with its own type; wrapped as a plain Exception below, it would no
                // longer be recognisable as a busy database.
                throw;
            } catch (const Exception& e) {
                throw Exception(QStringLiteral("第%1行：%2").arg(p.firstLine).arg(e.message()));
            }
        }
        writer.commit();
    });
    // Counted while parsing, so repeated attempts do not inflate the figures; a file with only a
    // header gives zero for both.
    return {static_cast<std::int64_t>(pending.size()), lineCount};
}

} // namespace kx::backoffice
