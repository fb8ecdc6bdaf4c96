#include "platform/core/RecordsetBuilder.h"

#include "platform/core/Exception.h"
#include "platform/core/RecordsetStorage.h"
#include "platform/core/RowsetValueText.h"
#include "platform/core/RowsetXmlWriter.h"
#include "platform/core/XmlAttributeText.h"

#include <QBuffer>
#include <limits>
#include <string>

namespace kx {

namespace {

// The fields as reading their written schema gives them back (generated names, scales only
// for exact numbers, sizes only when positive, ...): one rule, the reader's.
std::vector<FieldInfo> fieldsAsRead(const std::vector<FieldInfo>& fields)
{
    QByteArray xml;
    {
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

} // namespace

struct RecordsetBuilder::Impl {
    enum class State { Empty,
                       Rows,
                       Ended,
                       Spoiled };
    State state = State::Empty;
    std::shared_ptr<Recordset::Impl> rows;
    RecordsetPtr result;
    std::string text; // one value's UTF-8, reused

    void spoil()
    {
        rows.reset();
        result.reset();
        state = State::Spoiled;
    }
};

RecordsetBuilder::RecordsetBuilder() : impl_(std::make_unique<Impl>()) {}

RecordsetBuilder::~RecordsetBuilder() = default;

void RecordsetBuilder::begin(const std::vector<FieldInfo>& fields)
{
    if (impl_->state != Impl::State::Empty) throw Exception(QStringLiteral("The rowset has begun already"));
    impl_->state = Impl::State::Rows;
    try {
        impl_->rows = std::make_shared<Recordset::Impl>(fieldsAsRead(fields));
    } catch (const Exception&) {
        impl_->spoil();
    }
}

void RecordsetBuilder::addRowTexts(const std::vector<const QString*>& values)
{
    Impl& d = *impl_;
    if (d.state == Impl::State::Spoiled) return;
    if (d.state != Impl::State::Rows) throw Exception(QStringLiteral("A row of the rowset came before its fields or after its end"));
    Recordset::Impl& rows = *d.rows;
    if (values.size() != rows.fields.size())
        throw Exception(QStringLiteral("A row needs %1 values, %2 were given").arg(rows.fields.size()).arg(values.size()));
    if (rows.rows >= std::uint32_t(std::numeric_limits<std::int32_t>::max())) {
        d.spoil();
        return;
    }
    try {
        for (std::size_t c = 0; c < values.size(); ++c) {
            Column& column = rows.columns[c];
            if (!values[c]) {
                column.appendNull();
                continue;
            }
            d.text.clear();
            appendXmlCarriedText(d.text, *values[c]);
            appendWrittenValue(column, rows.fields[c], d.text, rows.rows + 1);
        }
    } catch (const Exception&) {
        d.spoil();
        return;
    }
    rows.commitRow();
}

void RecordsetBuilder::end()
{
    Impl& d = *impl_;
    if (d.state == Impl::State::Spoiled) return;
    if (d.state != Impl::State::Rows) throw Exception(QStringLiteral("The rowset ended before its fields or twice"));
    d.result = Recordset::adopt(std::move(d.rows));
    d.state = Impl::State::Ended;
}

void RecordsetBuilder::addXml(QByteArray xml)
{
    Impl& d = *impl_;
    if (d.state != Impl::State::Empty) throw Exception(QStringLiteral("The rowset has begun already"));
    const QByteArray text = std::move(xml);
    try {
        d.result = Recordset::fromXml(std::string_view(text.constData(), std::size_t(text.size())));
        d.state = Impl::State::Ended;
    } catch (const std::exception&) {
        d.spoil();
    }
}

RecordsetPtr RecordsetBuilder::take()
{
    if (impl_->state != Impl::State::Ended) return nullptr;
    return std::move(impl_->result);
}

} // namespace kx
