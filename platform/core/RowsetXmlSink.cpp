/*
 * Passes rows on to a RowsetXmlWriter that exists only once begin has supplied the fields, so rows
 * or an end before that throw. Ready-made XML goes straight to the device through addXml instead,
 * which is refused once a writer exists.
 */
#include "platform/core/RowsetXmlSink.h"

#include "platform/core/Exception.h"

namespace kx {

RowsetSink::~RowsetSink() = default;

RowsetXmlSink::RowsetXmlSink(QIODevice& out) : out_(out) {}

// Destroying an unfinished writer_ still writes the end of its document, so the device must
// outlive the sink.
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
