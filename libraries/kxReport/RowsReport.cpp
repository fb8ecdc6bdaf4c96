/*
 * Streams a producer's rowset into a sheet writer in batches, laid out by a grid's columns.
 * begin() types the fields and starts the writer, the row methods gather rows that flush() hands
 * over in batches, and end() flushes the rest; addXml() replaces that whole sequence with one
 * parsed recordset. finish() is accepted only after end() or addXml(). The steps that feed the
 * writer run in guarded(), which keeps the first failure and raises it into the producer, so that
 * later steps are refused too.
 */
#include "libraries/kxReport/RowsReport.h"

#include "libraries/kxReport/ExportFailureText.h"
#include "libraries/kxReport/ReportLayout.h"
#include "platform/core/base/Exception.h"
#include "platform/core/recordset/RowsetBatch.h"
#include "platform/grid/TDBGridEh.h"
#include "platform/spreadsheet/writers/SheetWriter.h"

#include <QHash>

namespace kx::report {

namespace {
// Both the fill level at which addRow flushes and the step by which addXml cuts its recordset:
// 1200 rows become batches of 512, 512 and 176.
constexpr std::uint32_t BatchRows = 512;
const char* const UnreadableText = "后台返回的数据无法读取";

// Raised into the producer when the report cannot go on; its text is the report's failure.
class ReportStopped : public Exception {
public:
    using Exception::Exception;
};

// Rows holding a value the rowset reader refuses.
class UnreadableRows : public Exception {
public:
    UnreadableRows() : Exception(QString::fromUtf8(UnreadableText)) {}
};

// What the writer's threads read while they make the cells of a batch: set up by begin, not
// changed after.
struct Columns {
    std::vector<FieldInfo> fields; // as the reader gives them back
    std::optional<ReportLayout> layout;
    std::vector<int> fieldOfColumn; // -1: the rows lack the column's field
};
} // namespace

struct RowsReport::Impl {
    const TDBGridEh& grid;
    QString sheetName;
    QString title;
    ReportProgress progress;
    // Shared with the callbacks given to the writer, so the fields and the layout live as long as
    // the last callback that holds them.
    std::shared_ptr<Columns> columns;
    std::unique_ptr<spreadsheet::SheetWriter> writer;
    RowsetBatch batch;
    // Rows handed to the writer; those still in batch are not counted yet.
    std::int64_t rows = 0;
    bool begun = false;
    // Set after the last guarded step succeeded, so a failed final flush leaves it false and
    // finish() stays refused.
    bool ended = false;
    bool unreadable = false;
    QString failure;

    Impl(const TDBGridEh& g, const QString& path, const QString& s, const QString& t, ReportProgress p)
        : grid(g), sheetName(s), title(t), progress(std::move(p)), writer(spreadsheet::createSheetWriter(path))
    {
    }

    // Leaves failure empty, so that callers can tell unreadable rows from a failure of the report
    // itself.
    [[noreturn]] void refuse()
    {
        unreadable = true;
        throw ReportStopped(QString::fromUtf8(UnreadableText));
    }

    // Runs a step of the report; a failure is kept and raised into the producer.
    template<typename Step>
    void guarded(Step step)
    {
        // A producer that swallowed the first exception and goes on gets the same text again, and
        // its step does not run.
        if (!failure.isEmpty() || unreadable)
            throw ReportStopped(failure.isEmpty() ? QString::fromUtf8(UnreadableText) : failure);
        try {
            step();
        } catch (const ReportStopped&) {
            // refuse() has recorded the state already. ReportStopped derives from Exception, so
            // without this handler the one for Exception would store its text in failure.
            throw;
        } catch (const UnreadableRows&) {
            // Thrown by the callback of flush() when a batch cannot be read back; it ends as the
            // unreadable state, not as a failure text.
            refuse();
        } catch (const Exception& e) {
            failure = e.message();
            throw ReportStopped(failure);
        } catch (const std::exception&) {
            // The writer's own failure, never the producer's: it is told as the export's.
            failure = exportFailureText(std::current_exception());
            throw ReportStopped(failure);
        }
    }

    void start(const std::vector<FieldInfo>& given)
    {
        auto c = std::make_shared<Columns>();
        try {
            c->fields = rowsetFieldsAsRead(given);
        } catch (const Exception&) {
            refuse(); // a schema the reader refuses
        }
        // Keyed by lower-case name, so that the layout finds a field whatever the case of the
        // grid's spelling.
        QHash<QString, int> byName;
        for (std::size_t i = 0; i < c->fields.size(); ++i)
            byName.insert(c->fields[i].name.toLower(), static_cast<int>(i));
        c->layout.emplace(grid, [&](const QString& name) -> std::optional<ReportField> {
            const auto found = byName.constFind(name.toLower());
            if (found == byName.constEnd())
                return std::nullopt;
            return reportFieldOf(c->fields[static_cast<std::size_t>(*found)]);
        });
        // One entry for each layout column, in column order, which is the form fill() takes. Names
        // are resolved once here and not again for each batch.
        for (const ReportLayout::Column& column : c->layout->columns())
            c->fieldOfColumn.push_back(column.hasField ? byName.value(column.fieldName.toLower(), -1) : -1);
        // Handed over complete: the writer takes its headers and formats from here, and its
        // threads read the object from the first batch on.
        columns = std::move(c);
        batch.reserve(columns->fields.size(), BatchRows);
        writer->begin(sheetName, title, columns->layout->headers(), columns->layout->formats());
        // Set last, so that rows are refused after a start that threw.
        begun = true;
    }

    // The rows gathered so far to the writer, whose threads read them and make their cells.
    void flush()
    {
        const auto count = static_cast<int>(batch.rows());
        if (count == 0)
            return;
        // The callback may run on another thread after flush() has returned, so the full batch
        // moves into a shared constant object. The member is then built anew, because a moved-from
        // batch must not be relied on to be empty.
        auto rowsOf = std::make_shared<const RowsetBatch>(std::move(batch));
        batch = RowsetBatch();
        batch.reserve(columns->fields.size(), BatchRows);
        // Captures the shared objects and not this, since the producer's thread goes on changing
        // the members of Impl.
        writer->addRows(count, [c = columns, rowsOf](spreadsheet::CellBlock& cells) {
            RecordsetPtr read;
            try {
                read = rowsOf->toRecordset(c->fields);
            } catch (const Exception&) {
                throw UnreadableRows();
            }
            c->layout->fill(cells, *read, 0, read->recordCount(), c->fieldOfColumn);
        });
        rows += count;
        // The total goes out as -1, because the number of rows is not known while the producer is
        // still giving them.
        if (progress)
            progress(rows, -1);
    }

    template<typename Add>
    void addRow(std::size_t width, Add add)
    {
        // Errors of order or width are thrown outside guarded(), so they are not kept as the
        // report's failure.
        if (!begun || ended)
            throw Exception(QStringLiteral("A row of the rowset came before its fields or after its end"));
        if (width != columns->fields.size())
            throw Exception(QStringLiteral("A row needs %1 values, %2 were given").arg(columns->fields.size()).arg(width));
        guarded([&] {
            add(batch);
            if (batch.rows() == BatchRows)
                flush();
        });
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
    impl_->addRow(values.size(), [&](RowsetBatch& b) { b.addRow(values); });
}

void RowsReport::addRowUtf8(const std::vector<std::string_view>& values)
{
    impl_->addRow(values.size(), [&](RowsetBatch& b) { b.addRowUtf8(values); });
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
        // fieldOfColumn holds positions in the fields as the reader gives them back, so the parsed
        // recordset is asked for its own positions.
        const std::vector<int> inRead = d.columns->layout->fieldsIn(*read);
        const int count = read->recordCount();
        for (int pos = 0; pos < count; pos += static_cast<int>(BatchRows)) {
            const int n = std::min(static_cast<int>(BatchRows), count - pos);
            // The callbacks share one recordset and each fills its own range: 600 rows give one
            // for rows 0 to 511 and one for rows 512 to 599.
            d.writer->addRows(n, [c = d.columns, read, inRead, pos, n](spreadsheet::CellBlock& cells) {
                c->layout->fill(cells, *read, pos, n, inRead);
            });
            d.rows += n;
        }
    });
    d.ended = true;
}

void RowsReport::finish()
{
    Impl& d = *impl_;
    if (!d.ended)
        throw Exception(QStringLiteral("The rowset has not ended"));
    // Turns the internal ReportStopped into a plain Exception with the kept text; failure and
    // unreadable stay set for the caller to tell the cause.
    try {
        d.guarded([&] { d.writer->finish(); });
    } catch (const ReportStopped&) {
        throw Exception(d.unreadable ? QString::fromUtf8(UnreadableText) : d.failure);
    }
}

std::int64_t RowsReport::rows() const { return impl_->rows; }
int RowsReport::sheets() const { return impl_->writer->sheetCount(); }
bool RowsReport::ended() const { return impl_->ended; }
QString RowsReport::failure() const { return impl_->failure; }
bool RowsReport::unreadable() const { return impl_->unreadable; }

} // namespace kx::report
