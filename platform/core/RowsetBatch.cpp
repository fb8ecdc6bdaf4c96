/*
 * Packs rows of texts into one byte string with an end offset per value, and later reads them back
 * into typed columns or a whole recordset. UTF-16 rows are brought to the form XML carries when
 * they are added, while UTF-8 rows are copied raw and put right on reading. A value starts where
 * the last one that was not Null ended, so offsets must stay in row order and below the bit that
 * marks Null. The fields as read come from writing a rowset without rows and reading it back.
 */
#include "platform/core/RowsetBatch.h"

#include "platform/core/Exception.h"
#include "platform/core/RecordsetStorage.h"
#include "platform/core/RowsetValueText.h"
#include "platform/core/RowsetXmlWriter.h"
#include "platform/core/XmlAttributeText.h"

#include <QBuffer>

#include <cstring>

namespace kx {

void RowsetBatch::reserve(std::size_t width, std::uint32_t rows)
{
    bytes_.reserve(std::size_t(16) * width * rows);
    ends_.reserve(width * rows);
}

void RowsetBatch::addText(std::string_view utf8)
{
    // Checked before the append, so that an offset can never reach the bit that stands for Null.
    if (bytes_.size() + utf8.size() >= NullMark)
        throw Exception(QStringLiteral("A batch of rows holds at most 2 GB of text"));
    bytes_.append(utf8);
    ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
}

void RowsetBatch::addRow(const std::vector<const QString*>& values)
{
    std::string carried;
    for (const QString* v : values) {
        if (!v) {
            addNull();
            continue;
        }
        carried.clear();
        appendXmlCarriedText(carried, *v);
        addText(carried);
    }
    ++rows_;
}

void RowsetBatch::addRowUtf8(const std::vector<std::string_view>& values)
{
    // The producer's thread copies a row's bytes once, in one pass; reading does the rest.
    std::size_t size = 0;
    // The size is known before anything changes, so a row that does not fit leaves the batch as it
    // was.
    for (const std::string_view v : values)
        size += v.size();
    const std::size_t at = bytes_.size();
    if (at + size >= NullMark)
        throw Exception(QStringLiteral("A batch of rows holds at most 2 GB of text"));
    bytes_.resize(at + size);
    char* p = bytes_.data() + at;
    const std::size_t first = ends_.size();
    ends_.resize(first + values.size());
    std::uint32_t* end = ends_.data() + first;
    auto offset = static_cast<std::uint32_t>(at);
    for (const std::string_view v : values) {
        // A view with data but no length is an empty text, not Null.
        if (!v.data()) {
            *end++ = offset | NullMark;
            continue;
        }
        std::memcpy(p, v.data(), v.size());
        p += v.size();
        offset += static_cast<std::uint32_t>(v.size());
        *end++ = offset;
    }
    ++rows_;
}

void RowsetBatch::readInto(std::vector<Column>& columns, const std::vector<FieldInfo>& fields) const
{
    const std::size_t width = fields.size();
    // The test of rows_ also keeps the message from dividing by zero.
    if (rows_ > 0 && ends_.size() != width * rows_)
        throw Exception(QStringLiteral("A row needs %1 values, %2 were given").arg(width).arg(ends_.size() / rows_));
    std::size_t at = 0;
    std::size_t from = 0;
    std::string carried;
    for (std::uint32_t i = 0; i < rows_; ++i)
        for (std::size_t c = 0; c < width; ++c, ++at) {
            const std::uint32_t end = ends_[at];
            // Null takes no bytes, so from stays where it is: "ab", Null, "c" have the ends 2, 2
            // with the mark, and 3, and "c" is read from 2 to 3.
            if (end & NullMark) {
                columns[c].appendNull();
                continue;
            }
            std::string_view text(bytes_.data() + from, end - from);
            from = end;
            if (!xmlCarriesAsItIs(text)) {
                carried.clear();
                appendXmlCarriedText(carried, text);
                text = carried;
            }
            appendWrittenValue(columns[c], fields[c], text, i + 1);
        }
}

RecordsetPtr RowsetBatch::toRecordset(const std::vector<FieldInfo>& fields) const
{
    auto rows = std::make_shared<Recordset::Impl>(fields);
    readInto(rows->columns, rows->fields);
    rows->rows = rows_;
    return Recordset::adopt(std::move(rows));
}

std::vector<FieldInfo> rowsetFieldsAsRead(const std::vector<FieldInfo>& fields)
{
    QByteArray xml;
    {
        // The inner block ends the writer and the buffer before xml is read.
        QBuffer buffer(&xml);
        buffer.open(QIODevice::WriteOnly);
        RowsetXmlWriter writer(buffer, fields);
        writer.finish();
    }
    const RecordsetPtr schema = Recordset::fromXml(std::string_view(xml.constData(), std::size_t(xml.size())));
    std::vector<FieldInfo> out;
    out.reserve(std::size_t(schema->fieldCount()));
    for (int i = 0; i < schema->fieldCount(); ++i)
        out.push_back(schema->field(i));
    return out;
}

} // namespace kx
