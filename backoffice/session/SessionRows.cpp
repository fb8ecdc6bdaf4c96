// The rows road of a session that only produces its results as text.
#include "backoffice/contract/BackOffice.h"
#include "platform/core/recordset/RowsetSink.h"

namespace kx::backoffice {

int Session::callRows(const QString& method, const QString& requestXml, RowsetSink& rows, QString& error)
{
    QByteArray xml;
    const int status = call(method, requestXml, xml, error);
    if (status >= 0)
        rows.addXml(std::move(xml));
    return status;
}

} // namespace kx::backoffice
