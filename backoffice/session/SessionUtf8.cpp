// The UTF-8 road of a session that only takes its requests as text.
#include "backoffice/contract/BackOffice.h"

namespace kx::backoffice {

int Session::callUtf8(const QString& method, QByteArrayView requestXml, QByteArray& resultXml, QString& error)
{
    return call(method, QString::fromUtf8(requestXml), resultXml, error);
}

} // namespace kx::backoffice
