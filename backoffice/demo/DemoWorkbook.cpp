/*
 * Chooses where the demo mapping workbook goes, next to the SQLite file, and writes the current
 * mapping of all ledger sets into it through the mapping template.
 */
#include "backoffice/demo/DemoWorkbook.h"

#include "backoffice/demo/MappingTemplate.h"
#include "backoffice/users/LedgerSetStore.h"

#include <QFileInfo>

namespace kx::backoffice {

QString defaultDemoWorkbookPath(const ConnectionSettings& settings)
{
    // Only sqlitePath is looked at, not the engine.
    const QString database = settings.sqlitePath.isEmpty() ? ConnectionSettings::defaultSqlitePath()
                                                           : settings.sqlitePath;
    return QFileInfo(database).absolutePath() + QStringLiteral("/demo-mapping.xlsx");
}

void writeMappingWorkbook(Database& db, const QString& path)
{
    writeMappingTemplate(db, LedgerSetStore(db).all(), path, TemplateRows::CurrentMapping);
}

} // namespace kx::backoffice
