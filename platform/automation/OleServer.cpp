/*
 * Maps class names to factories in one process-wide table, which CreateOleObject reads and
 * ScopedOleServer changes for a while.
 */
#include "platform/automation/OleServer.h"

#include "platform/automation/SpreadsheetServer.h"
#include "platform/core/base/Exception.h"

#include <QHash>

namespace kx {

namespace {

QHash<QString, OleServerFactory>& registry()
{
    static QHash<QString, OleServerFactory> servers {
        {QStringLiteral("excel.application"), [] { return createSpreadsheetApplication(); }},
    };
    return servers;
}

QString keyOf(const QString& className)
{
    return className.trimmed().toLower();
}

} // namespace

OleVariant CreateOleObject(const QString& className)
{
    const auto it = registry().constFind(keyOf(className));
    // An empty factory counts as no server.
    if (it == registry().constEnd() || !*it)
        throw Exception(QStringLiteral("无效的类别字符串：“%1”，没有这个自动化服务").arg(className));
    return (*it)();
}

ScopedOleServer::ScopedOleServer(const QString& className, OleServerFactory factory) : key_(keyOf(className))
{
    // The old factory is kept for the destructor, so guards on one name must end in reverse order
    // of their creation.
    previous_ = registry().value(key_);
    registry().insert(key_, std::move(factory));
}

ScopedOleServer::~ScopedOleServer()
{
    // Empty means there was nothing to put back.
    if (previous_)
        registry().insert(key_, std::move(previous_));
    else
        registry().remove(key_);
}

} // namespace kx
