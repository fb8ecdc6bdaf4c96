/*
 * Streams stored voucher lines into a rowset sink, each with its account translated to the mapped
 * target codes. The field table at the top gives the declared fields, the slots of the row and the
 * scales of its numbers. For each ledger set, writeVoucherLines loads the chart and the mapping
 * into memory, queries the lines and resolves an account the first time it turns up. One row of
 * string views is reused throughout: it owns no text, so what it points to has to stay alive and
 * unchanged until addRowUtf8 returns.
 */
#include "backoffice/vouchers/VoucherQuery.h"

#include "backoffice/mapping/MappingResolver.h"
#include "backoffice/mapping/MappingStore.h"
#include "backoffice/sql/SqlDatabase.h"
#include "backoffice/users/LedgerSetStore.h"
#include "backoffice/vouchers/StoredLines.h"
#include "platform/core/values/Decimal.h"

#include <QHash>
#include <QSet>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kx::backoffice {
namespace {

// The fields of a "Get_Vouchers" result, in their order: the field list and the row's slots
// both come from here. size: a text's length, a number's scale.
struct VoucherField {
    std::string_view name;
    FieldType type;
    int size;
};
constexpr VoucherField voucherFields[] = {
    {"kjkm", FieldType::String, limits::accountCode},
    {"kmmc", FieldType::String, limits::accountName},
    {"kjqj", FieldType::String, 7},
    {"bwb", FieldType::Numeric, 2},
    {"jdfx", FieldType::String, 1},
    {"wb", FieldType::Numeric, 2},
    {"hddm", FieldType::String, limits::currency},
    {"hl", FieldType::Numeric, 6},
    {"d_make", FieldType::Date, 16},
    {"pzlx", FieldType::String, limits::voucherType},
    {"pzbz", FieldType::String, limits::person},
    {"vc_digest", FieldType::String, limits::description},
    {"T0", FieldType::String, limits::ledgerSetCode},
    {"t1", FieldType::String, limits::analysisCode},
    {"t2", FieldType::String, limits::analysisCode},
    {"t3", FieldType::String, limits::analysisCode},
    {"t4", FieldType::String, limits::analysisCode},
    {"t5", FieldType::String, limits::analysisCode},
    {"t6", FieldType::String, limits::analysisCode},
    {"t7", FieldType::String, limits::analysisCode},
    {"t8", FieldType::String, limits::analysisCode},
    {"t9", FieldType::String, limits::analysisCode},
};
constexpr std::size_t columnCount = std::size(voucherFields);

// The row slot of a field; a name not in the table does not compile.
consteval std::size_t column(std::string_view name)
{
    for (std::size_t i = 0; i < columnCount; ++i)
        if (voucherFields[i].name == name)
            return i;
    throw "not a voucher field";
}

// Takes the scale from the field table, so the text of a number and the numericScale declared for
// its field cannot drift apart.
consteval int scaleOf(std::string_view name)
{
    return voucherFields[column(name)].size;
}

FieldInfo fieldInfo(const VoucherField& field)
{
    FieldInfo f;
    f.name = QLatin1String(field.name.data(), static_cast<qsizetype>(field.name.size()));
    f.type = field.type;
    // For a number, size is the scale and not a width, so precision and definedSize get fixed
    // values; for other types size is the width itself.
    if (field.type == FieldType::Numeric) {
        f.precision = 19;
        f.numericScale = field.size;
        f.definedSize = 19;
    } else {
        f.definedSize = field.size;
    }
    return f;
}

std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Per account: its name and the mapping that applies, resolved once per query, as UTF-8.
struct AccountView {
    std::string name;
    // False when the resolver has no entry for the account; the row then carries empty codes but
    // still the account's name.
    bool mapped = false;
    std::string sunCode;
    std::array<std::string, 7> t; // T1..T6, T8
};

// Hashes and compares account codes as their UTF-8, looked up without a copy.
struct CodeHash {
    using is_transparent = void;
    // With the transparent tag here and std::equal_to<> in the map, find() accepts a string_view;
    // the standard guarantees that a string and a view of the same characters hash alike.
    std::size_t operator()(std::string_view code) const { return std::hash<std::string_view>()(code); }
};

// A decimal's text with its scale (as Decimal writes it) in a buffer of its own.
struct DecimalText {
    char text[32];
    // The view returned points into text and holds until the next call on the same object. The
    // magnitude is formed in unsigned arithmetic because the lowest int64 value has no positive
    // counterpart.
    std::string_view of(std::int64_t unscaled, int scale)
    {
        // Digits of the magnitude, at least one before the point, then the point put in.
        const std::uint64_t magnitude = unscaled < 0 ? std::uint64_t(0) - std::uint64_t(unscaled) : std::uint64_t(unscaled);
        char digits[24];
        const int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
        char* p = text;
        if (unscaled < 0)
            *p++ = '-';
        // Digits before the point. 123456 at scale 2 has 6 digits, so whole is 4 and the text is
        // 1234.56. For -5 at scale 2 whole is -1: the sign, "0." and one padding zero precede the
        // digit, giving -0.05. Zero has one digit and becomes 0.00.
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
    std::vector<FieldInfo> fields;
    for (const VoucherField& f : voucherFields)
        fields.push_back(fieldInfo(f));
    return fields;
}

std::int64_t writeVoucherLines(SqlDatabase& db, const std::vector<LedgerSet>& ledgerSets,
                               const QDate& begin, const QDate& end, RowsetSink& out)
{
    // Begun before the first query, so an empty period or an empty list of ledger sets still
    // yields a rowset with its fields and no rows.
    out.begin(voucherLineFields());
    std::int64_t written = 0;
    static constexpr std::string_view empty("", 0);
    static constexpr std::string_view debit("D", 1);
    static constexpr std::string_view credit("C", 1);
    // Slots that are not assigned below, t7 and t9, keep this empty view in every row.
    std::vector<std::string_view> row(columnCount, empty);
    const std::unique_ptr<StoredLines> lines = StoredLines::open(db);
    StoredLine line;
    // One buffer for each number of a row: a shared one would be overwritten by the next number
    // before the row is written.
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
        // Built anew for each ledger set, since the same code may have another name and mapping
        // there. The map keeps its elements in place when it grows, so views into an AccountView
        // stay good.
        std::unordered_map<std::string, AccountView, CodeHash, std::equal_to<>> views;
        // Must live as long as the loop over the lines, because the T0 slot only views it.
        const std::string ledgerSetCode = utf8(ledgerSet.code);

        lines->query(ledgerSet.id, storedDate(begin), storedDate(end));
        // Matches no stored date, so the first line of each ledger set formats period and day
        // afresh. This is needed because the row may still view the buffers of the previous ledger
        // set.
        int lastDate = -1;
        char period[16];
        char day[16];
        row[column("T0")] = ledgerSetCode;
        while (lines->next(line)) {
            if (line.date != lastDate) {
                lastDate = line.date;
                // The date is a yyyymmdd integer: 20240315 splits into 2024, 3 and 15. Lines come
                // ordered by date, so this runs about once a day of vouchers, not once a line.
                const int y = line.date / 10000, m = line.date / 100 % 100, d = line.date % 100;
                // Year and a three-digit month: 2024 * 1000 + 3 gives 2024003, the seven
                // characters declared for kjqj.
                const auto p = std::to_chars(period, period + sizeof period, y * 1000 + m);
                row[column("kjqj")] = std::string_view(period, static_cast<std::size_t>(p.ptr - period));
                row[column("d_make")] = std::string_view(day, static_cast<std::size_t>(
                                                        std::snprintf(day, sizeof day, "%04d-%02d-%02d", y, m, d)));
            }
            auto view = views.find(line.account);
            if (view == views.end()) {
                const QString account = QString::fromUtf8(line.account.data(), static_cast<qsizetype>(line.account.size()));
                AccountView v;
                // A code that is not in the chart gets an empty name.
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
            row[column("kjkm")] = v.mapped ? std::string_view(v.sunCode) : empty;
            row[column("kmmc")] = v.name;
            static constexpr std::size_t analysisColumns[7] = {column("t1"), column("t2"), column("t3"), column("t4"),
                                                              column("t5"), column("t6"), column("t8")};
            for (std::size_t k = 0; k < 7; ++k)
                row[analysisColumns[k]] = v.mapped ? std::string_view(v.t[k]) : empty;
            row[column("bwb")] = amount.of(line.amount, scaleOf("bwb"));
            // Anything other than D is written as C.
            row[column("jdfx")] = line.dc == debit ? debit : credit;
            row[column("wb")] = foreign.of(line.foreignAmount, scaleOf("wb"));
            row[column("hddm")] = line.currency;
            row[column("hl")] = rate.of(line.rate, scaleOf("hl"));
            row[column("pzlx")] = line.type;
            row[column("pzbz")] = line.preparer;
            row[column("vc_digest")] = line.description;
            // The row has to go out before the next line is fetched, since its views reach into
            // line and the three number buffers.
            out.addRowUtf8(row);
            ++written;
        }
    }
    out.end();
    return written;
}

} // namespace kx::backoffice
