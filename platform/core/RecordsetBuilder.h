#pragma once

#include "platform/core/RowsetSink.h"

#include <memory>

#include "kxcore_export.h"

namespace kx {

// Builds a recordset from a rowset while its producer makes it, so that the result never
// exists as text. Fields and values come out as reading the rowset XML that RowsetXmlSink
// would have written gives them. A rowset that reading would refuse (a value that is no
// value of its field, a bad schema) spoils the build: what was built is dropped at once and
// take() gives null, as XmlToRecordSet does for such a text; nothing raises into the producer
// for it. A producer that breaks the sink's order (rows before fields, a row of the wrong
// width) gets kx::Exception.
class KXCORE_EXPORT RecordsetBuilder final : public RowsetSink {
public:
    RecordsetBuilder();
    ~RecordsetBuilder() override;
    RecordsetBuilder(const RecordsetBuilder&) = delete;
    RecordsetBuilder& operator=(const RecordsetBuilder&) = delete;

    void begin(const std::vector<FieldInfo>& fields) override;
    void addRowTexts(const std::vector<const QString*>& values) override;
    void addRowUtf8(const std::vector<std::string_view>& values) override;
    void end() override;
    void addXml(QByteArray xml) override;

    // The recordset once the rowset ended cleanly, else null; handed over once.
    RecordsetPtr take();

private:
    template<typename Add>
    void addRowWith(std::size_t width, Add add);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kx
