#pragma once

#include "platform/core/recordset/RowsetSink.h"
#include "platform/core/recordset/RowsetXmlWriter.h"

#include <QIODevice>
#include <optional>

#include "kxcore_export.h"

namespace kx {

// A rowset sink that writes the rowset XML into a device as the rows come.
class KXCORE_EXPORT RowsetXmlSink final : public RowsetSink {
public:
    explicit RowsetXmlSink(QIODevice& out);
    ~RowsetXmlSink() override;

    void begin(const std::vector<FieldInfo>& fields) override;
    void addRowTexts(const std::vector<const QString*>& values) override;
    void end() override;
    void addXml(QByteArray xml) override;

private:
    RowsetXmlWriter& writer();

    QIODevice& out_;
    std::optional<RowsetXmlWriter> writer_;
};

} // namespace kx
