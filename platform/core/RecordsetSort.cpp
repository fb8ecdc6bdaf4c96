/*
 * Turns a sort text such as "Name DESC, Price" into column keys and reorders a list of row numbers
 * by them, leaving the recordset itself untouched. Parsing checks the names against the
 * recordset's fields, so the column numbers it yields fit that same recordset when its rows are
 * sorted. Sorting makes one stable pass per key over compact entries that hold an integer rank of
 * each value; texts are fetched from the column again only when that rank cannot decide. Each pass
 * relies on the order the pass before it left among equal rows.
 */
#include "platform/core/RecordsetSort.h"

#include "platform/core/AsciiCase.h"
#include "platform/core/Exception.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstring>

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
            // Trying the whole part as a name first lets a field whose name holds blanks, or even
            // ends in a word like DESC, go without brackets; it then sorts ascending.
            name = part;
        } else {
            // For "Unit Price DESC" the last blank splits off DESC and leaves the name "Unit
            // Price"; a single word is all name.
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
// value mapped to an unsigned order, for texts the first eight bytes and the length.
struct Entry {
    std::uint64_t key;
    std::uint32_t row;
    std::uint32_t length;   // texts: length, 9 meaning more than eight bytes
};

// Flipping the sign bit puts negatives below the rest: -1 becomes 0x7FFF... and 0 becomes
// 0x8000....
std::uint64_t orderedInt(std::int64_t v)
{
    return static_cast<std::uint64_t>(v) ^ (std::uint64_t(1) << 63);
}

std::uint64_t orderedReal(double d)
{
    if (d == 0) d = 0;   // -0 equals 0
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // Negatives have all bits inverted, since a larger magnitude must rank lower, and the others
    // get the top bit set: -1.0 ranks as 0x400F... and 1.0 as 0xBFF0....
    return (bits >> 63) ? ~bits : bits | (std::uint64_t(1) << 63);
}

// Descending swaps the operands instead of reversing the result, so rows with equal keys keep
// their order in both directions.
template <typename Less>
void stableSortEntries(std::vector<Entry>& entries, bool descending, Less less)
{
    if (descending)
        std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) { return less(b, a); });
    else
        std::stable_sort(entries.begin(), entries.end(), less);
}

void sortByKey(const Column& col, std::vector<std::uint32_t>& rows, bool descending)
{
    // Null is the lowest value: first ascending, last descending.
    std::vector<std::uint32_t> nullRows;
    std::vector<Entry> entries;
    entries.reserve(rows.size());
    for (const std::uint32_t r : rows) {
        if (col.isNull(r)) {
            nullRows.push_back(r);
            continue;
        }
        Entry e{0, r, 0};
        switch (col.kind()) {
        case Column::Kind::Text: {
            const std::string_view t = col.text(r);
            e.key = ascii::prefixKey(t);
            e.length = t.size() > 8 ? 9 : static_cast<std::uint32_t>(t.size());
            break;
        }
        case Column::Kind::Integer: e.key = orderedInt(col.integer(r)); break;
        case Column::Kind::Real: e.key = orderedReal(col.real(r)); break;
        }
        entries.push_back(e);
    }
    if (col.kind() == Column::Kind::Text) {
        stableSortEntries(entries, descending, [&col](const Entry& a, const Entry& b) {
            if (a.key != b.key) return a.key < b.key;
            // Equal prefixes of two short texts leave the length to decide; if either text runs
            // past eight bytes, the whole texts are compared.
            if (a.length <= 8 && b.length <= 8) return a.length < b.length;
            return ascii::compareNoCase(col.text(a.row), col.text(b.row)) < 0;
        });
    } else {
        stableSortEntries(entries, descending, [](const Entry& a, const Entry& b) { return a.key < b.key; });
    }
    std::size_t i = 0;
    if (!descending)
        for (const std::uint32_t r : nullRows) rows[i++] = r;
    for (const Entry& e : entries) rows[i++] = e.row;
    if (descending)
        for (const std::uint32_t r : nullRows) rows[i++] = r;
}

} // namespace

void sortRows(const Recordset::Impl& data, std::vector<std::uint32_t>& rows, const std::vector<SortKey>& keys)
{
    // A stable sort by each key from the last to the first gives the order by all keys.
    for (auto k = keys.rbegin(); k != keys.rend(); ++k)
        sortByKey(data.columns[std::size_t(k->column)], rows, k->descending);
}

} // namespace kx
