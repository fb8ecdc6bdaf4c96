#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "kxcore_export.h"

namespace kx {

// An INI file held as its original lines, so that an edit touches only the line it changes.
// Lines are "[section]", "key=value", comments (';' or '#'), blank lines and anything else,
// all kept. Names are compared without regard to letter case, as Windows INI files are; keys
// before the first section belong to no section and are never read. A UTF-8 byte-order mark
// and the file's line endings are kept.
class KXCORE_EXPORT IniDocument {
public:
    static IniDocument parse(const QByteArray& bytes);
    QByteArray toBytes() const;
    // The file's document; an empty one for a file that does not exist yet. Raises
    // kx::Exception for a file that cannot be read, and for a path that leads (through any
    // symbolic links) to something other than a regular file: a device or a pipe is never
    // opened, so reading can neither hang nor touch it.
    static IniDocument load(const QString& fileName);
    // Writes the document to fileName, creating its folder, through FileReplacement: every
    // write checked, synced, then renamed over the old file, which any failure leaves as it
    // was. Raises kx::Exception "无法写入文件…：<reason>".
    void save(const QString& fileName) const;

    std::optional<QString> value(const QString& section, const QString& key) const;
    // Replaces the first matching key's value, or appends the key to the first matching
    // section, or appends the section. Returns false, changing nothing, for a section, key or
    // value that an INI line cannot hold.
    bool setValue(const QString& section, const QString& key, const QString& value);

    static bool canHoldSection(const QString& section);
    static bool canHoldKey(const QString& key);
    static bool canHoldValue(const QString& value);

private:
    struct Line {
        QByteArray raw; // without its line ending
        QByteArray ending; // "\n", "\r\n" or "" for a last line without one
    };
    // Sections are found by scanning: INI files are small.
    int findSectionHeader(const QString& section) const; // -1 when absent
    int sectionEnd(int headerLine) const; // first line after the section
    int findKey(int begin, int end, const QString& key) const;
    QByteArray newLineEnding() const;
    void appendLine(const QByteArray& raw);

    bool bom_ = false;
    std::vector<Line> lines_;
};

} // namespace kx
