#include "libraries/kxReport/RowsReport.h"

#include "libraries/kxReport/ReportLayout.h"
#include "platform/core/Exception.h"
#include "platform/core/RowsetBatch.h"
#include "platform/grid/TDBGridEh.h"
#include "platform/spreadsheet/writers/SheetWriter.h"

#include <QHash>

namespace kx::report {

namespace {
constexpr std::uint32_t BatchRows = 1024;

// Raised into the producer when the report cannot go on; its text is the report's failure.
class ReportStopped : public Exception {
public:
    using Exception::Exception;
};
} // namespace

struct RowsReport::Impl {
    const TDBGridEh& grid;
    QString sheetName;
    QString title;
    ReportProgress progress;
    std::unique_ptr<spreadsheet::SheetWriter> writer;
    std::optional<ReportLayout> layout;
    std::vector<FieldInfo> fields; // as the reader gives them back
    std::vector<int> fieldOfColumn; // -1: the rows lack the column's field
    RowsetBatch batch;
    VariantArray row;
    std::int64_t rows = 0;
    bool begun = false;
    bool ended = false;
    bool unreadable = false;
    QString failure;

    Impl(const TDBGridEh& g, const QString& path, const QString& s, const QString& t, ReportProgress p)
        : grid(g), sheetName(s), title(t), progress(std::move(p)), writer(spreadsheet::createSheetWriter(path))
    {
    }

    // Runs a step of the report; a failure is kept and raised into the producer.
    template<typename Step>
    void guarded(Step step)
    {
        if (!failure.isEmpty() || unreadable)
            throw ReportStopped(failure.isEmpty() ? QString::fromUtf8("后台返回的数据无法读取") : failure);
        try {
            step();
        } catch (const ReportStopped&) {
            throw;
        } catch (const Exception& e) {
            failure = e.message();
            throw ReportStopped(failure);
        } catch (const std::bad_alloc&) {
            failure = QString::fromUtf8("导出失败：内存不足");
            throw ReportStopped(failure);
        }
    }

    void start(const std::vector<FieldInfo>& given)
    {
        try {
            fields = rowsetFieldsAsRead(given);
        } catch (const Exception&) {
            refuse(); // a schema the reader refuses
        }
        QHash<QString, int> byName;
        for (std::size_t i = 0; i < fields.size(); ++i)
            byName.insert(fields[i].name.toLower(), static_cast<int>(i));
        layout.emplace(grid, [&](const QString& name) -> std::optional<ReportField> {
            const auto found = byName.constFind(name.toLower());
            if (found == byName.constEnd())
                return std::nullopt;
            return reportFieldOf(fields[static_cast<std::size_t>(*found)]);
        });
        for (const ReportLayout::Column& c : layout->columns())
            fieldOfColumn.push_back(c.hasField ? byName.value(c.fieldName.toLower(), -1) : -1);
        row.resize(fieldOfColumn.size());
        batch.reserve(fields.size(), BatchRows);
        writer->begin(sheetName, title, layout->headers(), layout->formats());
        begun = true;
    }

    [[noreturn]] void refuse()
    {
        unreadable = true;
        throw ReportStopped(QString::fromUtf8("后台返回的数据无法读取"));
    }

    // The rows gathered so far into the workbook.
    void flush()
    {
        if (batch.rows() == 0)
            return;
        RecordsetPtr read;
        try {
            read = batch.toRecordset(fields);
        } catch (const Exception&) {
            refuse();
        }
        batch = RowsetBatch();
        batch.reserve(fields.size(), BatchRows);
        write(*read);
    }

    void write(const Recordset& read)
    {
        const int count = read.recordCount();
        for (int pos = 0; pos < count; ++pos) {
            if (progress)
                progress(rows, -1);
            for (std::size_t c = 0; c < fieldOfColumn.size(); ++c)
                row[c] = fieldOfColumn[c] >= 0 ? layout->cell(c, read.valueAt(pos, fieldOfColumn[c])) : Variant();
            writer->addRow(row);
            ++rows;
        }
    }
};

RowsReport::RowsReport(const TDBGridEh& grid, const QString& path, const QString& sheetName, const QString& title,
                       ReportProgress progress)
    : impl_(std::make_unique<Impl>(grid, path, sheetName, title, std::move(progress)))
{
}

RowsReport::~RowsReport() = default;

void RowsReport::begin(const std::vector<FieldInfo>& fields)
{
    Impl& d = *impl_;
    if (d.begun)
        throw Exception(QStringLiteral("The rowset has begun already"));
    d.guarded([&] { d.start(fields); });
}

void RowsReport::addRowTexts(const std::vector<const QString*>& values)
{
    Impl& d = *impl_;
    if (!d.begun || d.ended)
        throw Exception(QStringLiteral("A row of the rowset came before its fields or after its end"));
    if (values.size() != d.fields.size())
        throw Exception(QStringLiteral("A row needs %1 values, %2 were given").arg(d.fields.size()).arg(values.size()));
    d.guarded([&] {
        d.batch.addRow(values);
        if (d.batch.rows() == BatchRows)
            d.flush();
    });
}

void RowsReport::end()
{
    Impl& d = *impl_;
    if (!d.begun || d.ended)
        throw Exception(QStringLiteral("The rowset ended before its fields or twice"));
    d.guarded([&] { d.flush(); });
    d.ended = true;
}

void RowsReport::addXml(QByteArray xml)
{
    Impl& d = *impl_;
    if (d.begun)
        throw Exception(QStringLiteral("The rowset has begun already"));
    const QByteArray text = std::move(xml);
    d.guarded([&] {
        RecordsetPtr read;
        try {
            read = Recordset::fromXml(std::string_view(text.constData(), std::size_t(text.size())));
        } catch (const Exception&) {
            d.refuse();
        }
        std::vector<FieldInfo> fields;
        for (int i = 0; i < read->fieldCount(); ++i)
            fields.push_back(read->field(i));
        d.start(fields);
        d.write(*read);
    });
    d.ended = true;
}

void RowsReport::finish()
{
    Impl& d = *impl_;
    if (!d.ended)
        throw Exception(QStringLiteral("The rowset has not ended"));
    d.writer->finish();
}

std::int64_t RowsReport::rows() const { return impl_->rows; }
bool RowsReport::ended() const { return impl_->ended; }
QString RowsReport::failure() const { return impl_->failure; }
bool RowsReport::unreadable() const { return impl_->unreadable; }

} // namespace kx::report
