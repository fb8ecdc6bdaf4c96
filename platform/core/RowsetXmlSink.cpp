/*
 * Holds the sink's default path for UTF-8 rows and a sink that writes a rowset as XML to a device.
 * The writer is made by begin, and its presence tells the states apart: rows and end need it,
 * while begin and addXml refuse once it is there.
 */
#include "platform/core/RowsetXmlSink.h"

#include "platform/core/Exception.h"
#include "platform/core/XmlAttributeText.h"

namespace kx {

RowsetSink::~RowsetSink() = default;

void RowsetSink::addRowUtf8(const std::vector<std::string_view>& values)
{
    std::vector<QString> texts;
    texts.reserve(values.size());
    std::vector<const QString*> row;
    row.reserve(values.size());
    for (const std::string_view v : values)
        texts.push_back(v.data() ? utf8Text(v) : QString());
    // Pointers are taken once texts is full, so no growth can move the strings; a Null has an
    // unused empty string there to keep the indexes in step.
    for (std::size_t i = 0; i < values.size(); ++i)
        row.push_back(values[i].data() ? &texts[i] : nullptr);
    addRowTexts(row);
}

RowsetXmlSink::RowsetXmlSink(QIODevice& out) : out_(out) {}

RowsetXmlSink::~RowsetXmlSink() = default;

void RowsetXmlSink::begin(const std::vector<FieldInfo>& fields)
{
    if (writer_) throw Exception(QStringLiteral("The rowset has begun already"));
    writer_.emplace(out_, fields);
}

RowsetXmlWriter& RowsetXmlSink::writer()
{
    if (!writer_) throw Exception(QStringLiteral("A row of the rowset came before its fields"));
    return *writer_;
}

void RowsetXmlSink::addRowTexts(const std::vector<const QString*>& values) { writer().addRowTexts(values); }

void RowsetXmlSink::end() { writer().finish(); }

void RowsetXmlSink::addXml(QByteArray xml)
{
    if (writer_) throw Exception(QStringLiteral("The rowset has begun already"));
    if (out_.write(xml) != xml.size())
        throw Exception(QStringLiteral("Could not write the rowset XML: %1").arg(out_.errorString()));
}

} // namespace kx
