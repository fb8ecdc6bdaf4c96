/*
 * Lays out text tables by terminal cells instead of characters. A first pass finds the widest cell
 * of each column, the second writes headers, a dashed rule and the rows, padded to those widths.
 */
#include "backoffice/tool/TextTable.h"

#include <algorithm>

namespace kx::backoffice::tool {
namespace {

bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

} // namespace

int displayWidth(const QString& text)
{
    int width = 0;
    // UCS-4 makes a character outside the basic plane count once and not as two surrogates; 凭证
    // gives 4, AB gives 2.
    for (char32_t c : text.toUcs4())
        width += isWide(c) ? 2 : 1;
    return width;
}

QString alignedTable(const QStringList& headers, const std::vector<QStringList>& rows)
{
    std::vector<int> widths(static_cast<std::size_t>(headers.size()), 0);
    auto measure = [&](const QStringList& row) {
        // Cells beyond the last header are neither measured nor written; a short row is filled
        // with empty cells.
        for (qsizetype i = 0; i < row.size() && i < headers.size(); ++i)
            widths[static_cast<std::size_t>(i)] = std::max(widths[static_cast<std::size_t>(i)], displayWidth(row[i]));
    };
    measure(headers);
    for (const QStringList& row : rows)
        measure(row);
    QString out;
    auto writeRow = [&](const QStringList& row) {
        QString line;
        for (qsizetype i = 0; i < headers.size(); ++i) {
            const QString cell = i < row.size() ? row[i] : QString();
            line += cell;
            // Two spaces separate columns: a cell of width 4 in a column of width 6 is followed by
            // 2 + 2 = 4.
            if (i + 1 < headers.size())
                line += QString(widths[static_cast<std::size_t>(i)] - displayWidth(cell) + 2, u' ');
        }
        while (line.endsWith(u' '))
            line.chop(1);
        out += line + u'\n';
    };
    writeRow(headers);
    QStringList rule;
    for (int w : widths)
        rule << QString(w, u'-');
    writeRow(rule);
    for (const QStringList& row : rows)
        writeRow(row);
    return out;
}

} // namespace kx::backoffice::tool
