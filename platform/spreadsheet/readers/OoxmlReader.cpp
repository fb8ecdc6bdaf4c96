/*
 * Opens an Excel package and serves its sheets one at a time. Opening follows the relationships
 * from the package root to the workbook part, and from there to the shared strings, the styles and
 * the sheet parts. What the sheets share is kept in the source object, and read() combines it with
 * a single sheet part to build a grid.
 */
#include "platform/spreadsheet/readers/OoxmlReader.h"

#include "platform/core/base/Exception.h"
#include "platform/core/values/ShownValue.h"
#include "platform/spreadsheet/CellGrid.h"
#include "platform/spreadsheet/SheetNameCheck.h"
#include "platform/spreadsheet/SheetSource.h"
#include "platform/spreadsheet/readers/OoxmlParts.h"
#include "platform/spreadsheet/readers/OoxmlSheetParser.h"

namespace kx::spreadsheet {

using namespace ooxml;

namespace {

// The package with what every sheet needs (shared strings, date styles, date system) read on
// opening; the sheet parts are parsed when asked for.
class OoxmlSheets final : public SheetSource {
public:
    OoxmlSheets(const QString& path, const ZipLimits& limits, int lastColumn)
        : package_(path, QStringLiteral("Excel工作簿"), limits), lastColumn_(lastColumn)
    {
        // The result is not checked: without root relationships the search finds nothing and the
        // usual workbook path stays in force.
        RelationshipsParser rootRels {QString()};
        rootRels.parse(package_, QStringLiteral("_rels/.rels"));
        QString workbookPart = QStringLiteral("xl/workbook.xml");
        if (const Relationship* doc = rootRels.findType("officeDocument"))
            workbookPart = doc->target;

        WorkbookPartParser workbook;
        if (!workbook.parse(package_, workbookPart))
            package_.fail(QStringLiteral("缺少工作簿部件“%1”，不是Excel工作簿").arg(shownValue(workbookPart)));
        date1904_ = workbook.date1904;

        RelationshipsParser rels(workbookPart);
        if (!rels.parse(package_, relationshipsPartOf(workbookPart)))
            package_.fail(QStringLiteral("缺少工作簿的关系部件"));

        // Both parts are optional; without them the string table and the list of date formats stay
        // empty.
        if (const Relationship* r = rels.findType("sharedStrings"))
            shared_.parse(package_, r->target);
        if (const Relationship* r = rels.findType("styles"))
            styles_.parse(package_, r->target);

        for (const SheetEntry& entry : workbook.sheets) {
            const Relationship* r = rels.find(entry.relationshipId);
            if (!r)
                package_.fail(QStringLiteral("工作表“%1”的关系“%2”不存在")
                                  .arg(shownValue(entry.name), shownValue(std::string_view(entry.relationshipId))));
            // Checked on opening, so a missing sheet part shows up at once and not when that sheet
            // is first read.
            if (!package_.contains(r->target))
                package_.fail(QStringLiteral("缺少工作表“%1”的部件“%2”").arg(shownValue(entry.name), shownValue(r->target)));
            // names_ and parts_ grow together, as read() uses one index for both.
            names_.push_back(entry.name);
            parts_.push_back(r->target);
        }
        try {
            requireDistinctSheetNames(names_);
        } catch (const Exception& e) {
            package_.fail(e.message());
        }
    }

    const std::vector<QString>& names() const override { return names_; }

    // index0 counts from zero and must lie within names(); it is not checked here. Each call
    // parses the part anew and gives the caller a grid of its own.
    std::unique_ptr<CellGrid> read(int index0) override
    {
        const auto i = static_cast<std::size_t>(index0);
        auto grid = std::make_unique<CellGrid>(names_[i], lastColumn_, shared_.strings);
        SheetPartParser sheet(*grid, shared_.strings->size(), styles_.dateFormatOfXf, date1904_);
        if (!sheet.parse(package_, parts_[i]))
            package_.fail(QStringLiteral("缺少工作表“%1”的部件“%2”").arg(shownValue(names_[i]), shownValue(parts_[i])));
        grid->finish();
        return grid;
    }

private:
    // Stays a member because read() unpacks sheet parts long after the constructor has finished.
    ZipPackage package_;
    int lastColumn_;
    bool date1904_ = false;
    SharedStringsParser shared_;
    StylesParser styles_;
    std::vector<QString> names_;
    std::vector<QString> parts_;
};

} // namespace

std::unique_ptr<Workbook> openOoxmlWorkbook(const QString& path, const ZipLimits& limits, const ReadOptions& options)
{
    return workbookFrom(std::make_unique<OoxmlSheets>(path, limits, options.lastColumn), options);
}

} // namespace kx::spreadsheet
