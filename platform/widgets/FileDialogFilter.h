#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "kxplatform_export.h"

namespace kx {

// A file-dialog filter in the component library's form: pairs of description and pattern
// separated by "|" ("excel文件|*.xls|dbf文件|*.dbf"); a pattern may hold several masks
// separated by ";".
class KXPLATFORM_EXPORT FileDialogFilter {
public:
    struct Entry {
        QString description;
        QStringList masks; // "*.xls", "*.*"
    };

    FileDialogFilter() = default;
    explicit FileDialogFilter(const QString& pipeText);

    const std::vector<Entry>& entries() const { return entries_; }
    bool isEmpty() const { return entries_.empty(); }

    // Qt's form: "excel文件 (*.xls);;dbf文件 (*.dbf)". A description that already ends with
    // its masks in ASCII parentheses is kept as it is; one that ends with them in full-width
    // parentheses ("表格（*.xls）") has them put into ASCII ones ("表格 (*.xls)").
    QString toQtFilter() const;
    // The Qt name filter of entry index (0-based), as QFileDialog reports the selected one.
    QString qtEntry(int index) const;
    // 0-based index of a Qt name filter text, -1 when unknown.
    int indexOfQtEntry(const QString& qtFilter) const;

    // True when the file name matches one of the masks of entry index (case-insensitive).
    bool matches(int index, const QString& fileName) const;
    // The extension (".xls") of entry index when its first mask is a plain "*.ext"; empty else.
    QString plainExtension(int index) const;

private:
    std::vector<Entry> entries_;
};

// "*.xls", ".xls" and "xls" all give ".xls"; empty stays empty.
KXPLATFORM_EXPORT QString normalizedExtension(const QString& defaultExt);

} // namespace kx
