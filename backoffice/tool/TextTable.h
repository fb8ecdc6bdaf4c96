#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace kx::backoffice::tool {

// Columns aligned for a terminal: wide (CJK) characters take two cells.
QString alignedTable(const QStringList& headers, const std::vector<QStringList>& rows);
int displayWidth(const QString& text);

} // namespace kx::backoffice::tool
