#include "platform/core/recordset/RecordsetSort.h"

#include "platform/core/values/AsciiCase.h"
#include "platform/core/base/Exception.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace kx {

std::vector<SortKey> parseSortText(const Recordset::Impl& data, const QString& text)
{
    std::vector<SortKey> keys;
    if (text.trimmed().isEmpty()) return keys;
    const QStringList parts = text.split(u',');
    for (const QString& raw : parts) {
        QString part = raw.trimmed();
        if (part.isEmpty())
            throw Exception(QStringLiteral("The sort text '%1' has an empty key").arg(text));
        SortKey key;
        QString name;
        QString rest;
        if (part.startsWith(u'[')) {
            const qsizetype close = part.indexOf(u']');
            if (close < 0)
                throw Exception(QStringLiteral("The sort text '%1' lacks a closing bracket").arg(text));
            name = part.mid(1, close - 1);
            rest = part.mid(close + 1).trimmed();
        } else if (data.fieldIndex(part) >= 0) {
            name = part;
        } else {
            const qsizetype blank = part.lastIndexOf(QRegularExpression(QStringLiteral("\\s")));
            name = blank < 0 ? part : part.left(blank).trimmed();
            rest = blank < 0 ? QString() : part.mid(blank + 1);
        }
        if (rest.compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0)
            key.descending = true;
        else if (!rest.isEmpty() && rest.compare(QLatin1String("ASC"), Qt::CaseInsensitive) != 0)
            throw Exception(QStringLiteral("Unknown sort direction '%1' in the sort text '%2'").arg(rest, text));
        key.column = data.fieldIndex(name);
        if (key.column < 0)
            throw Exception(QStringLiteral("Unknown field '%1' in the sort text '%2'").arg(name, text));
        keys.push_back(key);
    }
    return keys;
}

namespace {

// A row with the part of its value that decides most comparisons: for numbers the whole
// value mapped to an unsigned order, for texts the first 8 * Words bytes and the length.
template<int Words>
struct Entry {
    std::uint64_t key[Words];
    std::uint32_t row;
    std::uint32_t length; // texts: length, 8 * Words + 1 meaning longer
};

std::uint64_t orderedInt(std::int64_t v)
{
    return static_cast<std::uint64_t>(v) ^ (std::uint64_t(1) << 63);
}

std::uint64_t orderedReal(double d)
{
    if (d == 0) d = 0; // -0 equals 0
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return (bits >> 63) ? ~bits : bits | (std::uint64_t(1) << 63);
}

template<typename E, typename Less>
void stableSortEntries(std::vector<E>& entries, bool descending, Less less)
{
    if (descending)
        std::stable_sort(entries.begin(), entries.end(), [&](const E& a, const E& b) { return less(b, a); });
    else
        std::stable_sort(entries.begin(), entries.end(), less);
}

// Numbers and dates by a stable radix sort of their one-word keys, 16 bits a pass from the
// lowest: a comparison sort of a million amounts costs a few times more. A pass on which every
// key has the same digit (the high bits that amounts and dates share) is skipped. Descending
// sorts the complemented keys, which keeps equal keys in their order as the comparison sort did.
template<typename E>
void radixSortByKey(std::vector<E>& entries, bool descending)
{
    const std::size_t n = entries.size();
    if (n < 4096) {
        stableSortEntries(entries, descending, [](const E& a, const E& b) { return a.key[0] < b.key[0]; });
        return;
    }
    constexpr int Passes = 4;
    constexpr std::size_t Buckets = 1u << 16;
    const std::uint64_t flip = descending ? ~std::uint64_t(0) : 0;
    std::vector<std::uint32_t> counts(Passes * Buckets, 0);
    for (const E& e : entries) {
        const std::uint64_t k = e.key[0] ^ flip;
        for (int p = 0; p < Passes; ++p)
            ++counts[p * Buckets + ((k >> (16 * p)) & 0xFFFF)];
    }
    std::vector<E> buffer(n);
    for (int p = 0; p < Passes; ++p) {
        std::uint32_t* c = counts.data() + p * Buckets;
        const std::uint64_t firstDigit = ((entries[0].key[0] ^ flip) >> (16 * p)) & 0xFFFF;
        if (c[firstDigit] == n)
            continue; // every key has this digit
        std::uint32_t sum = 0;
        for (std::size_t b = 0; b < Buckets; ++b) {
            const std::uint32_t count = c[b];
            c[b] = sum;
            sum += count;
        }
        for (const E& e : entries)
            buffer[c[((e.key[0] ^ flip) >> (16 * p)) & 0xFFFF]++] = e;
        entries.swap(buffer);
    }
}

// Sorts the rows that are not Null; texts compare their packed prefix first and read the
// whole text only when the prefixes tie and both are longer.
template<int Words>
void sortValues(const Column& col, std::vector<std::uint32_t>& rows, bool descending)
{
    using E = Entry<Words>;
    constexpr std::uint32_t covered = 8 * Words;
    std::vector<E> entries(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        E& e = entries[i];
        e.row = rows[i];
        e.length = 0;
        switch (col.kind()) {
        case Column::Kind::Text: {
            const std::string_view t = col.text(e.row);
            for (int w = 0; w < Words; ++w)
                e.key[w] = ascii::prefixKey(t, std::size_t(8 * w));
            e.length = t.size() > covered ? covered + 1 : static_cast<std::uint32_t>(t.size());
            break;
        }
        case Column::Kind::Integer: e.key[0] = orderedInt(col.integer(e.row)); break;
        case Column::Kind::Real: e.key[0] = orderedReal(col.real(e.row)); break;
        }
    }
    if (col.kind() == Column::Kind::Text) {
        stableSortEntries(entries, descending, [&col](const E& a, const E& b) {
            for (int w = 0; w < Words; ++w)
                if (a.key[w] != b.key[w]) return a.key[w] < b.key[w];
            if (a.length <= covered && b.length <= covered) return a.length < b.length;
            return ascii::compareNoCase(col.text(a.row), col.text(b.row)) < 0;
        });
    } else {
        radixSortByKey(entries, descending);
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = entries[i].row;
}

struct NoCaseHash {
    std::size_t operator()(std::string_view s) const
    {
        std::uint64_t h = 1469598103934665603ULL; // FNV-1a over the lowered bytes
        for (const char c : s)
            h = (h ^ ascii::lower(static_cast<unsigned char>(c))) * 1099511628211ULL;
        return std::size_t(h);
    }
};
struct NoCaseEqual {
    bool operator()(std::string_view a, std::string_view b) const { return ascii::equalsNoCase(a, b); }
};

// Codes and names repeat: when the texts hold few distinct values, each value's rank among
// the distinct ones is a key that ties only for equal texts. Gives up (false) when the
// values turn out to be mostly distinct.
bool sortByRank(const Column& col, std::vector<std::uint32_t>& rows, bool descending)
{
    const std::size_t limit = std::max<std::size_t>(64, rows.size() / 8);
    std::unordered_map<std::string_view, std::uint32_t, NoCaseHash, NoCaseEqual> ids;
    std::vector<std::string_view> distinct;
    std::vector<std::uint32_t> idOf(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string_view t = col.text(rows[i]);
        const auto [it, added] = ids.try_emplace(t, std::uint32_t(distinct.size()));
        if (added) {
            distinct.push_back(t);
            if (distinct.size() > limit || (i == 4095 && distinct.size() > 1024)) return false;
        }
        idOf[i] = it->second;
    }
    std::vector<std::uint32_t> order(distinct.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return ascii::compareNoCase(distinct[a], distinct[b]) < 0;
    });
    std::vector<std::uint32_t> rank(distinct.size());
    for (std::uint32_t r = 0; r < order.size(); ++r)
        rank[order[r]] = r;
    std::vector<Entry<1>> entries(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        entries[i] = Entry<1> {{rank[idOf[i]]}, rows[i], 0};
    stableSortEntries(entries, descending, [](const Entry<1>& a, const Entry<1>& b) { return a.key[0] < b.key[0]; });
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = entries[i].row;
    return true;
}

void sortByKey(const Column& col, std::vector<std::uint32_t>& rows, bool descending)
{
    // Null is the lowest value: first ascending, last descending.
    std::vector<std::uint32_t> nullRows, values;
    values.reserve(rows.size());
    std::size_t longest = 0;
    for (const std::uint32_t r : rows) {
        if (col.isNull(r)) {
            nullRows.push_back(r);
        } else {
            values.push_back(r);
            if (col.kind() == Column::Kind::Text && col.text(r).size() > longest) longest = col.text(r).size();
        }
    }
    // Texts longer than eight bytes (codes with a common head, or a few CJK characters) are
    // keyed by sixteen.
    if (col.kind() == Column::Kind::Text && values.size() > 1024 && sortByRank(col, values, descending)) {
        // sorted by rank
    } else if (longest > 8) {
        sortValues<2>(col, values, descending);
    } else {
        sortValues<1>(col, values, descending);
    }
    std::size_t i = 0;
    if (!descending)
        for (const std::uint32_t r : nullRows)
            rows[i++] = r;
    for (const std::uint32_t r : values)
        rows[i++] = r;
    if (descending)
        for (const std::uint32_t r : nullRows)
            rows[i++] = r;
}

} // namespace

void sortRows(const Recordset::Impl& data, std::vector<std::uint32_t>& rows, const std::vector<SortKey>& keys)
{
    // A stable sort by each key from the last to the first gives the order by all keys.
    for (auto k = keys.rbegin(); k != keys.rend(); ++k)
        sortByKey(data.columns[std::size_t(k->column)], rows, k->descending);
}

} // namespace kx
