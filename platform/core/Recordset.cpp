/*
 * Gives each recordset its own filtered, sorted and positioned look at rows that clones may share.
 * The rows live in impl_, while view_ holds the filter, the sort keys, the index and the cursor. A
 * read turns a position into a storage row through rowAt() and then asks the column for that row.
 * recordCount() does more than count: it brings the index up to date with added rows, so readers
 * call it before rowAt(), and const methods can change the view. Setting a filter or sort rebuilds
 * the index and puts the cursor on the first record.
 */
#include "platform/core/Recordset.h"

#include "platform/core/Exception.h"
#include "platform/core/RecordsetFilter.h"
#include "platform/core/RecordsetSort.h"
#include "platform/core/RecordsetStorage.h"
#include "platform/core/RowsetXmlWriter.h"

#include <QBuffer>
#include <charconv>
#include <numeric>

namespace kx {

// This recordset's own look at the shared rows. Without filter and sort the order is the
// storage order and no index is kept.
struct Recordset::View {
    bool readOnly = false;
    QString filterText;
    QString sortText;
    std::unique_ptr<RecordFilter> filter;
    std::vector<SortKey> sortKeys;

    // While false, order stays empty and a position is itself the storage row number.
    bool indexed = false;
    std::vector<std::uint32_t> order; // storage rows in view order, when indexed
    std::uint32_t rowsSeen = 0; // storage rows the index has looked at
    std::vector<std::int32_t> positionOfRow; // reverse of order, built on demand
    bool positionsValid = false;

    int pos = 0; // 0-based; -1 before the first record, count() after the last

    // Rows added since the index was built join it at the end, as new records do.
    void sync(const Impl& data)
    {
        if (!indexed || rowsSeen == data.rows) return;
        // New rows are filtered but not sorted in: with order 2, 0, 1 a fourth row gives 2, 0, 1,
        // 3, and takes its sorted place at the next rebuild().
        for (std::uint32_t r = rowsSeen; r < data.rows; ++r)
            if (!filter || filter->matches(r)) order.push_back(r);
        rowsSeen = data.rows;
        positionsValid = false;
    }

    int count(const Impl& data)
    {
        sync(data);
        return indexed ? int(order.size()) : int(data.rows);
    }

    std::uint32_t rowAt(int position0) const
    {
        // No range check here: the caller must have synced the view and tested the position
        // against count().
        return indexed ? order[std::size_t(position0)] : std::uint32_t(position0);
    }

    void rebuild(const Impl& data)
    {
        positionsValid = false;
        positionOfRow.clear();
        indexed = filter || !sortKeys.empty();
        order.clear();
        rowsSeen = data.rows;
        if (!indexed) {
            order.shrink_to_fit();
            return;
        }
        if (filter) {
            // Filtering comes first, so the sort only handles rows that passed; they enter in
            // storage order.
            for (std::uint32_t r = 0; r < data.rows; ++r)
                if (filter->matches(r)) order.push_back(r);
        } else {
            order.resize(data.rows);
            std::iota(order.begin(), order.end(), 0u);
        }
        if (!sortKeys.empty()) sortRows(data, order, sortKeys);
    }
};

Recordset::Recordset(std::vector<FieldInfo> fields)
    : impl_(std::make_shared<Impl>(std::move(fields))), view_(std::make_unique<View>())
{
}

Recordset::Recordset(std::shared_ptr<Impl> impl) : impl_(std::move(impl)), view_(std::make_unique<View>()) {}

// Defined here because destroying the unique_ptr needs the full View type, which the header only
// declares.
Recordset::~Recordset() = default;

std::size_t Recordset::memoryBytes() const
{
    std::size_t bytes = 0;
    // Only the shared columns are counted, not this view's index.
    for (const Column& c : impl_->columns)
        bytes += c.valueBytes();
    return bytes;
}

std::shared_ptr<Recordset> Recordset::adopt(std::shared_ptr<Impl> rows)
{
    return std::shared_ptr<Recordset>(new Recordset(std::move(rows)));
}

void Recordset::addRow(const VariantArray& values)
{
    if (view_->readOnly) throw Exception(QStringLiteral("The recordset is read-only"));
    if (values.size() != impl_->columns.size())
        throw Exception(QStringLiteral("A row needs %1 values, %2 were given").arg(impl_->columns.size()).arg(values.size()));
    // A value that does not convert adds nothing of the row.
    std::size_t done = 0;
    try {
        for (; done < values.size(); ++done)
            impl_->columns[done].appendVariant(values[done]);
    } catch (const Exception& e) {
        // Columns must stay equally long. If the third value fails, done is 2 and columns 0 and 1
        // each drop the value just added; the failing column is not popped. The row is committed
        // only after every column has taken its value.
        for (std::size_t i = 0; i < done; ++i)
            impl_->columns[i].popBack();
        throw Exception(QStringLiteral("Field '%1': %2").arg(impl_->fields[done].name, e.message()));
    }
    impl_->commitRow();
}

int Recordset::fieldCount() const { return int(impl_->fields.size()); }

const FieldInfo& Recordset::field(int index) const
{
    if (index < 0 || index >= fieldCount())
        throw Exception(QStringLiteral("Field index %1 is out of range (0..%2)").arg(index).arg(fieldCount() - 1));
    return impl_->fields[std::size_t(index)];
}

int Recordset::fieldIndex(QStringView name) const { return impl_->fieldIndex(name); }

int Recordset::requireField(QStringView name) const
{
    const int i = impl_->fieldIndex(name);
    if (i < 0) throw Exception(QStringLiteral("Field '%1' not found").arg(name));
    return i;
}

int Recordset::recordCount() const { return view_->count(*impl_); }

int Recordset::absolutePosition() const
{
    const int n = recordCount();
    // An empty recordset reports BOF here, although eof() is true for it as well. With three
    // records, pos 0 gives 1, pos 2 gives 3 and pos 3 gives EOF.
    if (n == 0 || view_->pos < 0) return PositionBOF;
    if (view_->pos >= n) return PositionEOF;
    return view_->pos + 1;
}

void Recordset::setAbsolutePosition(int position)
{
    const int n = recordCount();
    if (position < 1 || position > n)
        throw Exception(QStringLiteral("The position %1 is out of range (1..%2)").arg(position).arg(n));
    view_->pos = position - 1;
}

bool Recordset::eof() const { return view_->pos >= recordCount(); }
bool Recordset::bof() const { return recordCount() == 0 || view_->pos < 0; }

void Recordset::moveFirst()
{
    // Called for its effect of syncing the index; the count is not needed, because position 0 is
    // also right for an empty recordset.
    recordCount();
    view_->pos = 0;
}

void Recordset::moveNext()
{
    // Stepping off the last record is allowed and leaves the cursor at EOF; only a further step
    // raises. A loop can therefore test eof() after each move.
    if (eof()) throw Exception(QStringLiteral("Cannot move past the end of the recordset: it is at EOF"));
    ++view_->pos;
}

void Recordset::movePrevious()
{
    // From EOF this step returns to the last record, and from the first record it goes to BOF.
    if (bof()) throw Exception(QStringLiteral("Cannot move before the start of the recordset: it is at BOF"));
    --view_->pos;
}

void Recordset::moveLast()
{
    const int n = recordCount();
    view_->pos = n == 0 ? 0 : n - 1;
}

namespace {

[[noreturn]] void noCurrentRecord()
{
    throw Exception(QStringLiteral("There is no current record: the recordset is at BOF or EOF"));
}

} // namespace

Recordset::Bookmark Recordset::bookmark() const
{
    if (bof() || eof()) noCurrentRecord();
    return view_->rowAt(view_->pos);
}

void Recordset::setBookmark(Bookmark bookmark)
{
    const int p = positionOf(bookmark);
    // Raised before the cursor is touched, so a failed jump leaves the current record as it was.
    if (p < 0)
        throw Exception(QStringLiteral("The bookmark %1 does not name a record visible through the filter").arg(bookmark));
    view_->pos = p;
}

Variant Recordset::value(int fieldIndex) const
{
    if (bof() || eof()) noCurrentRecord();
    return valueAt(view_->pos, fieldIndex);
}

Variant Recordset::value(QStringView fieldName) const { return value(requireField(fieldName)); }

bool Recordset::isNull(int fieldIndex) const
{
    if (bof() || eof()) noCurrentRecord();
    return isNullAt(view_->pos, fieldIndex);
}

namespace {

void checkPosition(int position0, int count)
{
    if (position0 < 0 || position0 >= count)
        throw Exception(QStringLiteral("The record position %1 is out of range (0..%2)").arg(position0).arg(count - 1));
}

} // namespace

Variant Recordset::valueAt(int position0, int fieldIndex) const
{
    checkPosition(position0, recordCount());
    // Called only for its range check, which the column access below does not make.
    field(fieldIndex);
    return impl_->columns[std::size_t(fieldIndex)].value(view_->rowAt(position0));
}

std::string_view Recordset::textAt(int position0, int fieldIndex) const
{
    checkPosition(position0, recordCount());
    if (field(fieldIndex).type != FieldType::String)
        throw Exception(QStringLiteral("The field '%1' holds no text").arg(field(fieldIndex).name));
    const Column& column = impl_->columns[std::size_t(fieldIndex)];
    const std::uint32_t row = view_->rowAt(position0);
    // Null and an empty string look alike in this result; isNullAt() tells them apart.
    return column.isNull(row) ? std::string_view() : column.text(row);
}

bool Recordset::isNullAt(int position0, int fieldIndex) const
{
    checkPosition(position0, recordCount());
    field(fieldIndex);
    return impl_->columns[std::size_t(fieldIndex)].isNull(view_->rowAt(position0));
}

Recordset::Bookmark Recordset::bookmarkAt(int position0) const
{
    checkPosition(position0, recordCount());
    return view_->rowAt(position0);
}

int Recordset::positionOf(Bookmark bookmark) const
{
    recordCount();
    if (bookmark < 0 || bookmark >= Bookmark(impl_->rows)) return -1;
    View& v = *view_;
    if (!v.indexed) return int(bookmark);
    if (!v.positionsValid) {
        // The reverse table is filled once and then serves look-ups until the index changes. With
        // three stored rows and order 2, 0 it becomes 1, -1, 0: bookmark 2 is at position 0, and
        // bookmark 1 is filtered out.
        v.positionOfRow.assign(impl_->rows, -1);
        for (std::size_t i = 0; i < v.order.size(); ++i)
            v.positionOfRow[v.order[i]] = std::int32_t(i);
        v.positionsValid = true;
    }
    return v.positionOfRow[std::size_t(bookmark)];
}

std::shared_ptr<Recordset> Recordset::clone() const
{
    std::shared_ptr<Recordset> c(new Recordset(impl_));
    // The flag sits in the clone's own view, so the source stays writable, and rows added there
    // show up in the clone.
    c->view_->readOnly = true;
    return c;
}

bool Recordset::isReadOnly() const { return view_->readOnly; }

QString Recordset::filter() const { return view_->filterText; }

void Recordset::setFilter(const QString& criteria)
{
    // Compile first: a bad text leaves the recordset as it was.
    auto compiled = RecordFilter::compile(*impl_, criteria);
    view_->filter = std::move(compiled);
    view_->filterText = criteria;
    // The sort keys are still in the view, so the new selection comes out in the current sort
    // order.
    view_->rebuild(*impl_);
    view_->pos = 0;
}

QString Recordset::sort() const { return view_->sortText; }

void Recordset::setSort(const QString& sortText)
{
    auto keys = parseSortText(*impl_, sortText);
    view_->sortKeys = std::move(keys);
    view_->sortText = sortText;
    // The rebuild starts from storage order, not from the previous sort, so records with equal
    // keys fall back to storage order. An active filter stays in force.
    view_->rebuild(*impl_);
    view_->pos = 0;
}

namespace {

// A stored value in the form the rowset XML writes it.
std::string_view writtenForm(const Column& col, std::uint32_t row, char* buf)
{
    // The caller must rule out Null and supply at least 64 characters. Most results lie in buf, so
    // each must be used before the next call overwrites it.
    switch (col.type()) {
    case FieldType::String: return col.text(row);
    case FieldType::Boolean: return col.integer(row) ? std::string_view("True") : std::string_view("False");
    case FieldType::Single: {
        // Narrowed to float so that the shortest digits for a float are written: 0.1 held as a
        // double widened from float would otherwise come out as 0.10000000149011612.
        const auto r = std::to_chars(buf, buf + 64, float(col.real(row)));
        return std::string_view(buf, std::size_t(r.ptr - buf));
    }
    case FieldType::Double: {
        const auto r = std::to_chars(buf, buf + 64, col.real(row));
        return std::string_view(buf, std::size_t(r.ptr - buf));
    }
    case FieldType::Numeric:
    case FieldType::Decimal:
    // Exact numbers are held as an integer plus a scale: 12345 with scale 2 stands for 123.45, and
    // no floating-point step is involved.
    case FieldType::Currency: return std::string_view(buf, Decimal(col.integer(row), col.scale()).format(buf));
    case FieldType::Date: {
        const DateTime d = DateTime::fromPacked(col.integer(row));
        // A Date is written in the short form only when its time is zero, while the two date-time
        // types below pass false regardless.
        return std::string_view(buf, d.formatIso(buf, !d.hasTime()));
    }
    case FieldType::DateTime:
    case FieldType::DateTimeTz:
        return std::string_view(buf, DateTime::fromPacked(col.integer(row)).formatIso(buf, false));
    default: {
        const auto r = std::to_chars(buf, buf + 64, col.integer(row));
        return std::string_view(buf, std::size_t(r.ptr - buf));
    }
    }
}

} // namespace

void Recordset::writeXml(QIODevice& out) const
{
    RowsetXmlWriter writer(out, impl_->fields);
    const int n = recordCount();
    char buf[64];
    for (int p = 0; p < n; ++p) {
        const std::uint32_t row = view_->rowAt(p);
        writer.beginRow();
        for (std::size_t c = 0; c < impl_->columns.size(); ++c) {
            const Column& col = impl_->columns[c];
            // A Null hands nothing to the writer, whereas an empty string is still passed on as a
            // value.
            if (!col.isNull(row)) writer.addValueUtf8(int(c), writtenForm(col, row, buf));
        }
        writer.endRow();
    }
    writer.finish();
}

QByteArray Recordset::toXml() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeXml(buffer);
    buffer.close();
    return bytes;
}

} // namespace kx
