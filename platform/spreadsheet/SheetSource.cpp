#include "platform/spreadsheet/SheetSource.h"

#include "platform/core/base/Exception.h"

#include <malloc.h>

namespace kx::spreadsheet {

namespace {

class OnDemandWorkbook final : public Workbook {
public:
    explicit OnDemandWorkbook(std::unique_ptr<SheetSource> source) : source_(std::move(source)) {}

    int sheetCount() const override { return static_cast<int>(source_->names().size()); }
    QString sheetName(int index0) const override
    {
        check(index0);
        return source_->names()[static_cast<std::size_t>(index0)];
    }
    const Sheet& sheet(int index0) const override
    {
        check(index0);
        if (index0 != current_ || !grid_) {
            // The sheet before goes first, so that two are never held at once, and its memory
            // back to the system: the allocator would keep blocks of the sizes it has seen for
            // reuse, and a run's peak would grow with the sheets read before.
            grid_.reset();
            current_ = -1;
            malloc_trim(0);
            grid_ = source_->read(index0);
            current_ = index0;
        }
        return *grid_;
    }

private:
    void check(int index0) const
    {
        if (index0 < 0 || index0 >= sheetCount())
            throw Exception(QStringLiteral("工作表序号%1超出范围（共%2个）").arg(index0 + 1).arg(sheetCount()));
    }

    std::unique_ptr<SheetSource> source_;
    mutable std::unique_ptr<CellGrid> grid_;
    mutable int current_ = -1;
};

} // namespace

std::unique_ptr<Workbook> workbookFrom(std::unique_ptr<SheetSource> source, const ReadOptions& options)
{
    if (options.sheetsOnDemand)
        return std::make_unique<OnDemandWorkbook>(std::move(source));
    auto book = std::make_unique<CellGridWorkbook>();
    for (int i = 0; i < static_cast<int>(source->names().size()); ++i)
        book->add(source->read(i));
    return book;
}

} // namespace kx::spreadsheet
