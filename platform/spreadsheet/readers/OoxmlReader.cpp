/*
 * Reads the parts of an Office Open XML workbook in the order of their dependencies and builds a
 * CellGridWorkbook from them. The root relationships lead to the workbook part, whose own
 * relationships lead to the shared strings, the styles and the worksheets. Strings and styles must
 * be complete before the first worksheet, because its cells refer to them by index.
 */
#include "platform/spreadsheet/readers/OoxmlReader.h"

#include "platform/core/Exception.h"
#include "platform/spreadsheet/CellGrid.h"
#include "platform/spreadsheet/readers/OoxmlParts.h"
#include "platform/spreadsheet/readers/OoxmlSheetParser.h"

namespace kx::spreadsheet {

using namespace ooxml;

std::unique_ptr<Workbook> openOoxmlWorkbook(const QString& path, const ZipLimits& limits)
{
    ZipPackage package(path, limits);

    RelationshipsParser rootRels {QString()};
    rootRels.parse(package, QStringLiteral("_rels/.rels"));
    // The customary name serves when the root relationships are absent or list no office document,
    // which is why the result of their parse is not tested.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    if (const Relationship* doc = rootRels.findType("officeDocument"))
        workbookPart = doc->target;

    WorkbookPartParser workbook;
    if (!workbook.parse(package, workbookPart))
        package.fail(QStringLiteral("缺少工作簿部件“%1”，不是Excel工作簿").arg(workbookPart));

    RelationshipsParser rels(workbookPart);
    if (!rels.parse(package, relationshipsPartOf(workbookPart)))
        package.fail(QStringLiteral("缺少工作簿的关系部件"));

    SharedStringsParser shared;
    if (const Relationship* r = rels.findType("sharedStrings"))
        shared.parse(package, r->target);
    StylesParser styles;
    if (const Relationship* r = rels.findType("styles"))
        styles.parse(package, r->target);

    auto book = std::make_unique<CellGridWorkbook>();
    for (const SheetEntry& entry : workbook.sheets) {
        auto grid = std::make_unique<CellGrid>(entry.name);
        const Relationship* r = rels.find(entry.relationshipId);
        if (!r)
            package.fail(QStringLiteral("工作表“%1”的关系“%2”不存在")
                             .arg(entry.name, QString::fromStdString(entry.relationshipId)));
        // The parser keeps references to the grid and the tables; it lives for one pass of the
        // loop, and they outlast it.
        SheetPartParser sheet(*grid, shared.strings, styles.dateFormatOfXf, workbook.date1904);
        if (!sheet.parse(package, r->target))
            package.fail(QStringLiteral("缺少工作表“%1”的部件“%2”").arg(entry.name, r->target));
        grid->finish();
        book->add(std::move(grid));
    }
    return book;
}

} // namespace kx::spreadsheet
