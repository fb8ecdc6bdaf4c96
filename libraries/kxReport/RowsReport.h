#pragma once

#include "libraries/kxReport/GridReport.h"
#include "platform/core/RowsetSink.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace kx {
class TDBGridEh;
}

namespace kx::report {

// Writes a rowset into a workbook file as its producer makes it, with a grid's columns: the
// grid's layout (ReportLayout), each value read by the rowset reader's rule, so that the file is
// the one writeGridReport writes once the same rows are the grid's. No recordset is built;
// memory does not grow with the rows.
//
// The rows go into a temporary file; finish(), called once the producer has succeeded, puts it
// in place of the target. Destroyed without it, the report leaves the target untouched. A
// failure of the report itself (the file cannot be written, a value the reader would refuse) is
// raised into the producer, to stop it, and kept: failure() or unreadable() tell it apart from
// the producer's own.
class RowsReport final : public RowsetSink {
public:
    // Opens the temporary file at once, so that a target that cannot be written fails before
    // the producer starts. Raises kx::Exception.
    RowsReport(const TDBGridEh& grid, const QString& path, const QString& sheetName, const QString& title,
               ReportProgress progress = {});
    ~RowsReport() override;
    RowsReport(const RowsReport&) = delete;
    RowsReport& operator=(const RowsReport&) = delete;

    void begin(const std::vector<FieldInfo>& fields) override;
    void addRowTexts(const std::vector<const QString*>& values) override;
    void addRowUtf8(const std::vector<std::string_view>& values) override;
    void end() override;
    void addXml(QByteArray xml) override;

    // Writes the workbook in place of the target. Raises kx::Exception; failure() or
    // unreadable() then tell why.
    void finish();

    std::int64_t rows() const;
    // The worksheets the rows take.
    int sheets() const;
    bool ended() const;
    // The file could not be written: why, in the user's words; empty while it could.
    QString failure() const;
    // The rows held a value the rowset reader refuses (or no rowset came): what the producer
    // gave is unreadable.
    bool unreadable() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kx::report
