#pragma once

#include <QString>

namespace kx::spreadsheet {

// The temporary file a workbook writer fills beside its target. commit() renames it over the
// target in one step; until then, and when the writer gives up or is destroyed, the target
// stays as it was and the temporary file is removed. Failures raise kx::Exception with
// "无法写入文件" and the target's name and the reason.
class OutputFile {
public:
    explicit OutputFile(const QString& targetPath);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const QString& targetPath() const { return target_; }
    const QString& tempPath() const { return temp_; }
    // The folder of the target, for the writer's own scratch files.
    QString folder() const;

    void commit();
    // Raises the writer's failure for this target.
    [[noreturn]] void fail(const QString& reason) const;

private:
    QString target_;
    QString temp_;
    bool committed_ = false;
};

} // namespace kx::spreadsheet
