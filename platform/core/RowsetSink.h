#pragma once

#include "platform/core/Recordset.h"

#include <QByteArray>
#include <QString>
#include <string_view>
#include <vector>

#include "kxcore_export.h"

namespace kx {

// Where a producer puts a rowset while it makes it, so that the whole never has to exist twice:
// the fields once, then the rows, then end(). A producer that holds its result as rowset XML
// text already hands that over in one piece instead. Whatever a sink received before a failure
// of its producer is the caller's to discard.
class KXCORE_EXPORT RowsetSink {
public:
    virtual ~RowsetSink();

    virtual void begin(const std::vector<FieldInfo>& fields) = 0;
    // Texts in the fields' written form (decimals with their digits, dates as yyyy-mm-dd or
    // yyyy-mm-ddThh:mm:ss), one per field; a null pointer is Null.
    virtual void addRowTexts(const std::vector<const QString*>& values) = 0;
    // The same as UTF-8, for a producer that has its texts so (a view without data is Null);
    // the views need live only for the call. By default each becomes its text (utf8Text) for
    // addRowTexts.
    virtual void addRowUtf8(const std::vector<std::string_view>& values);
    virtual void end() = 0;

    // The result as rowset XML (schema and rows), in place of begin, rows and end.
    virtual void addXml(QByteArray xml) = 0;
};

} // namespace kx
