#include "backoffice/vouchers/VoucherQuery.h"

#include "backoffice/users/LedgerSetStore.h"
#include "backoffice/mapping/MappingResolver.h"
#include "backoffice/mapping/MappingStore.h"
#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/vouchers/StoredLines.h"
#include "platform/core/Decimal.h"

#include <QHash>
#include <QSet>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

namespace kx::backoffice {
namespace {

enum Column { kjkm,
              kmmc,
              kjqj,
              bwb,
              jdfx,
              wb,
              hddm,
              hl,
              d_make,
              pzlx,
              pzbz,
              vc_digest,
              T0,
              t1,
              t2,
              t3,
              t4,
              t5,
              t6,
              t7,
              t8,
              t9,
              columnCount };

FieldInfo text(const char* name, int size)
{
    FieldInfo f;
    f.name = QLatin1String(name);
    f.type = FieldType::String;
    f.definedSize = size;
    return f;
}

FieldInfo number(const char* name, int scale)
{
    FieldInfo f;
    f.name = QLatin1String(name);
    f.type = FieldType::Numeric;
    f.precision = 19;
    f.numericScale = scale;
    f.definedSize = 19;
    return f;
}

int dateKey(const QDate& d)
{
    return d.year() * 10000 + d.month() * 100 + d.day();
}

std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Per account: its name and the mapping that applies, resolved once per query, as UTF-8.
struct AccountView {
    std::string name;
    bool mapped = false;
    std::string sunCode;
    std::array<std::string, 7> t; // T1..T6, T8
};

// Hashes and compares account codes as their UTF-8, looked up without a copy.
struct CodeHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view code) const { return std::hash<std::string_view>()(code); }
};

// A decimal's text with its scale (as Decimal writes it) in a buffer of its own.
struct DecimalText {
    char text[32];
    std::string_view of(std::int64_t unscaled, int scale)
    {
        // Digits of the magnitude, at least one before the point, then the point put in.
        const std::uint64_t magnitude = unscaled < 0 ? std::uint64_t(0) - std::uint64_t(unscaled) : std::uint64_t(unscaled);
        char digits[24];
        const int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
        char* p = text;
        if (unscaled < 0)
            *p++ = '-';
        const int whole = n - scale;
        if (whole <= 0) {
            *p++ = '0';
            *p++ = '.';
            for (int i = whole; i < 0; ++i)
                *p++ = '0';
            std::memcpy(p, digits, static_cast<std::size_t>(n));
            p += n;
        } else {
            std::memcpy(p, digits, static_cast<std::size_t>(whole));
            p += whole;
            if (scale > 0) {
                *p++ = '.';
                std::memcpy(p, digits + whole, static_cast<std::size_t>(scale));
                p += scale;
            }
        }
        return std::string_view(text, static_cast<std::size_t>(p - text));
    }
};

} // namespace

std::vector<FieldInfo> voucherLineFields()
{
    using namespace limits;
    FieldInfo date;
    date.name = QStringLiteral("d_make");
    date.type = FieldType::Date;
    date.definedSize = 16;
    return {
        text("kjkm", accountCode),
        text("kmmc", accountName),
        text("kjqj", 7),
        number("bwb", 2),
        text("jdfx", 1),
        number("wb", 2),
        text("hddm", currency),
        number("hl", 6),
        date,
        text("pzlx", voucherType),
        text("pzbz", person),
        text("vc_digest", description),
        text("T0", ledgerSetCode),
        text("t1", analysisCode),
        text("t2", analysisCode),
        text("t3", analysisCode),
        text("t4", analysisCode),
        text("t5", analysisCode),
        text("t6", analysisCode),
        text("t7", analysisCode),
        text("t8", analysisCode),
        text("t9", analysisCode),
    };
}

std::int64_t writeVoucherLines(SqlDatabase& db, const std::vector<LedgerSet>& ledgerSets,
                               const QDate& begin, const QDate& end, RowsetSink& out)
{
    out.begin(voucherLineFields());
    std::int64_t written = 0;
    static constexpr std::string_view empty("", 0);
    static constexpr std::string_view debit("D", 1);
    static constexpr std::string_view credit("C", 1);
    std::vector<std::string_view> row(columnCount, empty);
    const std::unique_ptr<StoredLines> lines = StoredLines::open(db);
    StoredLine line;
    DecimalText amount, foreign, rate;

    for (const LedgerSet& ledgerSet : ledgerSets) {
        // The chart and the mapping of one ledger set are small; the lines are not.
        QSet<QString> codes;
        QHash<QString, QString> names;
        for (const Account& a : LedgerSetStore(db).accounts(ledgerSet.id)) {
            codes.insert(a.code);
            names.insert(a.code, a.name);
        }
        MappingResolver resolver(MappingStore(db).entries(ledgerSet.id), codes);
        std::unordered_map<std::string, AccountView, CodeHash, std::equal_to<>> views;
        const std::string ledgerSetCode = utf8(ledgerSet.code);

        lines->query(ledgerSet.id, dateKey(begin), dateKey(end));
        int lastDate = -1;
        char period[16];
        char day[16];
        row[T0] = ledgerSetCode;
        while (lines->next(line)) {
            if (line.date != lastDate) {
                lastDate = line.date;
                const int y = line.date / 10000, m = line.date / 100 % 100, d = line.date % 100;
                const auto p = std::to_chars(period, period + sizeof period, y * 1000 + m);
                row[kjqj] = std::string_view(period, static_cast<std::size_t>(p.ptr - period));
                row[d_make] = std::string_view(day, static_cast<std::size_t>(
                                                        std::snprintf(day, sizeof day, "%04d-%02d-%02d", y, m, d)));
            }
            auto view = views.find(line.account);
            if (view == views.end()) {
                const QString account = QString::fromUtf8(line.account.data(), static_cast<qsizetype>(line.account.size()));
                AccountView v;
                v.name = utf8(names.value(account));
                if (const MappingEntry* m = resolver.resolve(account)) {
                    v.mapped = true;
                    v.sunCode = utf8(m->sunCode);
                    for (std::size_t k = 0; k < v.t.size(); ++k)
                        v.t[k] = utf8(m->t[k]);
                }
                view = views.emplace(std::string(line.account), std::move(v)).first;
            }
            const AccountView& v = view->second;
            row[kjkm] = v.mapped ? std::string_view(v.sunCode) : empty;
            row[kmmc] = v.name;
            static constexpr int analysisColumns[7] = {t1, t2, t3, t4, t5, t6, t8};
            for (std::size_t k = 0; k < 7; ++k)
                row[analysisColumns[k]] = v.mapped ? std::string_view(v.t[k]) : empty;
            row[bwb] = amount.of(line.amount, 2);
            row[jdfx] = line.dc == debit ? debit : credit;
            row[wb] = foreign.of(line.foreignAmount, 2);
            row[hddm] = line.currency;
            row[hl] = rate.of(line.rate, 6);
            row[pzlx] = line.type;
            row[pzbz] = line.preparer;
            row[vc_digest] = line.description;
            out.addRowUtf8(row);
            ++written;
        }
    }
    out.end();
    return written;
}

} // namespace kx::backoffice
