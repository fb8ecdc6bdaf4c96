// The .xlsx writer on random reports: columns, title, headers and rows made from the input,
// written through the writer, read back by our reader, and every cell compared with what was
// written. A difference aborts: the fuzzer then keeps the input.
#include "platform/core/base/Exception.h"
#include "platform/spreadsheet/readers/OoxmlReader.h"
#include "platform/spreadsheet/writers/SheetWriter.h"
#include "platform/spreadsheet/writers/XlsxWriter.h"

#include <QDate>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace kx;
using namespace kx::spreadsheet;

namespace {

// Hands out the input as a stream of values. Past the end it yields zeros, so the generators below
// need no length checks and the same input always builds the same report.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    template<typename T>
    T value()
    {
        // Filled byte by byte, so a value cut off by the end of the input gets zeros for the rest;
        // memcpy avoids an unaligned read.
        T v {};
        std::uint8_t bytes[sizeof(T)] = {};
        for (auto& b : bytes)
            b = byte();
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }

private:
    // Borrowed from the fuzzer, not owned.
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Characters that trip writers: markup, the escape's own letters, controls, CR, CJK, a
// non-character, a surrogate pair.
const char16_t Alphabet[] = {u'&', u'<', u'>', u'"', u'\'', u'_', u'x', u'0', u'0', u'D', u'F', u'5', u'\r',
                             u'\n', u'\t', 0x01, 0x1F, 0x00, u' ', u'中', u'文', u'A', 0xFFFE, 0xFFFF, 0x7F, 0xE9};

QString text(Input& in)
{
    const int length = in.byte() % 40;
    QString s;
    for (int i = 0; i < length; ++i) {
        // One byte gives one character: 0x80 is 128, and 128 % 95 = 33 gives 0x41, 'A'. 0xFF adds
        // a surrogate pair, so the string can hold more UTF-16 units than length.
        const std::uint8_t b = in.byte();
        if (b == 0xFF)
            s += QString::fromUtf8("😀");
        else if (b >= 0x80)
            s += QChar(0x20 + b % 0x5F); // printable ASCII
        else
            s += QChar(Alphabet[b % (sizeof Alphabet / sizeof Alphabet[0])]);
    }
    return s;
}

// Draws a kind, then its content. compare() relies on each kind drawn here having an exact form in
// the file.
Variant value(Input& in)
{
    switch (in.byte() % 8) {
    case 0:
        return Variant();
    case 1:
    case 2:
        return text(in);
    case 3: {
        const double d = in.value<double>();
        // A number cell has no form for NaN or infinity, so these become 0.
        return std::isfinite(d) ? d : 0.0;
    }
    case 4:
        return std::int32_t(in.value<std::int32_t>());
    case 5:
        return in.byte() % 2 == 0;
    case 6: {
        // Starting at 1 March 1900 keeps clear of the 29 February 1900 that the format's 1900 date
        // system counts although it never existed. The range reaches into 2064.
        const int days = in.value<std::uint16_t>() % 60000;
        const int ms = static_cast<int>(in.value<std::uint32_t>() % 86400000u);
        return DateTime(QDate(1900, 3, 1).addDays(days), in.byte() % 2 ? ms : 0);
    }
    default:
        // The shift leaves at most 52 significant bits with the sign, which a double holds
        // exactly; a full 64-bit integer could be rounded on the way back.
        return std::int64_t(in.value<std::int64_t>() >> 12);
    }
}

// Code units in hex, because control characters and non-characters would not show in the plain
// text.
QByteArray utf16(const Variant& v)
{
    const QString s = v.toString();
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2).toHex(' ');
}

[[noreturn]] void differ(int row, int column, const Variant& wrote, const Variant& read)
{
    std::fprintf(stderr, "row %d column %d: wrote %s (%s), read %s (%s)\n", row, column, qPrintable(wrote.toString()),
                 utf16(wrote).constData(), qPrintable(read.toString()), utf16(read).constData());
    std::abort();
}

// The written type decides what may come back, since the file keeps fewer types than Variant: an
// empty string must read as null, and integers must read as doubles.
void compare(int row, int column, const Variant& wrote, const Variant& read)
{
    switch (wrote.type()) {
    case Variant::Type::Null:
        if (!read.isNull())
            differ(row, column, wrote, read);
        return;
    case Variant::Type::String:
        if (wrote.toString().isEmpty() ? !read.isNull() : !(read.isString() && read.toString() == wrote.toString()))
            differ(row, column, wrote, read);
        return;
    case Variant::Type::Bool:
        if (read.type() != Variant::Type::Bool || read.toBool() != wrote.toBool())
            differ(row, column, wrote, read);
        return;
    case Variant::Type::DateTime:
        if (read.type() != Variant::Type::DateTime || !(read.toDateTime() == wrote.toDateTime()))
            differ(row, column, wrote, read);
        return;
    default:
        // Numbers read back as the same double, whatever the column's format.
        if (read.type() != Variant::Type::Double || read.toDouble() != wrote.toDouble())
            differ(row, column, wrote, read);
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("round-trip.xlsx"));
    Input in(data, size);
    const int columns = 1 + in.byte() % 6;
    std::vector<ColumnFormat> formats;
    std::vector<QString> headers;
    for (int c = 0; c < columns; ++c) {
        ColumnFormat f;
        const std::uint8_t kind = in.byte();
        // One byte sets both: 0x47 is 71, so the kind is 71 % 5 = 1 and the decimals are 4 - 2 =
        // 2. Decimals run from -2 to 13, so negative counts reach the writer too.
        f.kind = static_cast<ColumnFormat::Kind>(kind % 5);
        f.decimals = static_cast<int>(kind >> 4) - 2;
        f.widthChars = in.byte() / 2.0;
        formats.push_back(f);
        headers.push_back(text(in));
    }
    const QString title = in.byte() % 2 ? text(in) : QString();
    std::vector<VariantArray> rows;
    // Each row takes at least one byte for its cell count, so the loop ends even when all rows are
    // empty.
    while (!in.empty() && rows.size() < 300) {
        VariantArray row;
        // A row may have fewer cells than there are columns, even none.
        const int cells = in.byte() % (columns + 1);
        for (int c = 0; c < cells; ++c)
            row.push_back(value(in));
        rows.push_back(std::move(row));
    }
    try {
        auto writer = createXlsxWriter(path);
        writer->begin(QStringLiteral("S"), title, headers, formats);
        for (const VariantArray& row : rows)
            writer->addRow(row);
        writer->finish();
    } catch (const Exception& e) {
        // Unlike in the reader fuzzers, an exception is a failure here: the writer has to accept
        // every report built above.
        std::fprintf(stderr, "writer failed: %s\n", qPrintable(e.message()));
        std::abort();
    }
    // Outside the try block, so a file that our reader rejects stops the fuzzer as well.
    const auto book = openOoxmlWorkbook(path);
    if (book->sheetCount() != 1)
        std::abort();
    const Sheet& sheet = book->sheet(0);
    // With a title, the headers are in row 2 and the data starts in row 3; without one, in rows 1
    // and 2.
    const int first = (title.isEmpty() ? 1 : 2) + 1; // rows count from 1, after title and header
    if (!title.isEmpty())
        compare(0, 0, title, sheet.cell(1, 1));
    for (int c = 0; c < columns; ++c)
        compare(-1, c, headers[static_cast<std::size_t>(c)], sheet.cell(first - 1, c + 1));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < columns; ++c) {
            // Cells that a short row left out must read back as null.
            const Variant wrote = c < static_cast<int>(rows[r].size()) ? rows[r][c] : Variant();
            compare(static_cast<int>(r), c, wrote, sheet.cell(first + static_cast<int>(r), c + 1));
        }
    return 0;
}
