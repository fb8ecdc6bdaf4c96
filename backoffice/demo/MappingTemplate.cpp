/*
 * Builds a mapping workbook with libxlsxwriter, one worksheet per ledger set. writeMappingTemplate
 * checks the names and reads the mappings first, and only then creates the directory and the
 * temporary file, so a refused name or a failed query leaves the target as it was. writeSheet then
 * fills the sheets one after the other with formats shared by the whole workbook. check turns a
 * library error into a failure of the replacement file, and the target is replaced only by the
 * commit at the end, after the workbook has closed without error.
 */
#include "backoffice/demo/MappingTemplate.h"

#include "backoffice/mapping/MappingStore.h"
#include "platform/core/base/Exception.h"
#include "platform/core/files/FileReplacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cerrno>
#include <xlsxwriter.h>

namespace kx::backoffice {
namespace {

constexpr int ColumnCount = 9;
constexpr lxw_row_t FirstDataRow = 5; // row 6, counted from 0
// The order must match widths and the values array in writeSheet. The Sun code stands between T3
// and T4, and T8 comes right after T6.
const char* const headings[ColumnCount] = {"科目代码", "T1", "T2", "T3", "Sun科目代码", "T4", "T5", "T6", "T8"};
const double widths[ColumnCount] = {16, 10, 10, 10, 16, 10, 10, 10, 10};

QString shownName(const LedgerSet& ls)
{
    return QStringLiteral("账套[%1 %2]").arg(ls.code, ls.name);
}

// libxlsxwriter's own texts are English. Only closing the workbook touches the file, and then
// the file system's reason is in errno.
void check(const FileReplacement& file, lxw_error error, int systemError = 0)
{
    if (error == LXW_NO_ERROR)
        return;
    // A call that passes no errno gets the library's error number in the text instead.
    file.fail(systemError != 0 ? FileReplacement::reasonOf(systemError)
                               : QStringLiteral("工作簿写入失败（错误%1）").arg(static_cast<int>(error)));
}

// Readers take "_xHHHH_" in a cell's text for the character HHHH; an underscore that would
// begin such a run is written as "_x005F_" so that the text reads back as it was.
bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

QByteArray cellText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The run is seven characters long, so i + 6 must still be an index of the text. "_x0041_"
        // becomes "_x005F_x0041_". The loop moves on by one character only, so a closing
        // underscore that begins another run is escaped too.
        const bool escapeLike = text.at(i) == u'_' && i + 6 < text.size() && text.at(i + 1) == u'x' && text.at(i + 6) == u'_'
                                && std::all_of(text.begin() + i + 2, text.begin() + i + 6, isHexDigit);
        if (escapeLike)
            out += QLatin1String("_x005F_");
        else
            out += text.at(i);
    }
    return out.toUtf8();
}

void requireWorksheetNames(const std::vector<LedgerSet>& ledgerSets)
{
    QHash<QString, const LedgerSet*> seen;
    for (const LedgerSet& ls : ledgerSets) {
        if (const QString problem = worksheetNameProblem(ls.name); !problem.isEmpty())
            throw Exception(QStringLiteral("%1的名称不能用作工作表名称：%2").arg(shownName(ls), problem));
        // Worksheet names are compared without regard to case, so "Abc" and "ABC" meet under the
        // key "abc". Identical names meet here as well.
        const QString key = ls.name.toCaseFolded();
        if (const auto it = seen.constFind(key); it != seen.cend())
            throw Exception(QStringLiteral("%1和%2的名称只有大小写不同，不能是同一工作簿的两个工作表")
                                .arg(shownName(*it.value()), shownName(ls)));
        seen.insert(key, &ls);
    }
}

// The workbook owns the formats: they are valid until it is closed or freed.
struct Formats {
    lxw_format* title;
    lxw_format* heading;
    lxw_format* text;
};

void writeSheet(const FileReplacement& file, lxw_workbook* workbook, const Formats& formats, const LedgerSet& ls,
                const std::vector<MappingEntry>& entries)
{
    const QByteArray sheetName = ls.name.toUtf8();
    // Validated first, so that a null from workbook_add_worksheet below is left to mean a lack of
    // memory.
    if (workbook_validate_sheet_name(workbook, sheetName.constData()) != LXW_NO_ERROR)
        throw Exception(QStringLiteral("%1的名称不能用作工作表名称").arg(shownName(ls)));
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, sheetName.constData());
    if (!sheet)
        file.fail(FileReplacement::reasonOf(ENOMEM));
    // Text format on the whole of every column: what is typed below the headings stays text.
    for (int c = 0; c < ColumnCount; ++c)
        check(file, worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), widths[c], formats.text));
    // Row 5, counted from 0, is the first that scrolls: the title, the notes and the headings stay
    // in view.
    worksheet_freeze_panes(sheet, FirstDataRow, 0);
    // In constant-memory mode a row is flushed once a later one begins, so cells must be written
    // from the top row down.
    check(file, worksheet_write_string(sheet, 0, 0, "科目对照表", formats.title));
    check(file, worksheet_write_string(sheet, 1, 0, QStringLiteral("账套代码：%1").arg(ls.code).toUtf8().constData(), formats.text));
    check(file, worksheet_write_string(sheet, 2, 0, QStringLiteral("账套名称：%1").arg(ls.name).toUtf8().constData(), formats.text));
    check(file, worksheet_write_string(sheet, 3, 0, "第6行起每行一个科目的对照关系；第1列为空的行不导入", formats.text));
    for (int c = 0; c < ColumnCount; ++c)
        check(file, worksheet_write_string(sheet, 4, static_cast<lxw_col_t>(c), headings[c], formats.heading));
    lxw_row_t row = FirstDataRow;
    for (const MappingEntry& e : entries) {
        // Puts the entry into the order of the headings. t[3] to t[6] are T4, T5, T6 and T8, which
        // leaves column 4 to the Sun code.
        const QString* values[ColumnCount] = {&e.kxCode, &e.t[0], &e.t[1], &e.t[2], &e.sunCode,
                                              &e.t[3], &e.t[4], &e.t[5], &e.t[6]};
        // An empty code gets no cell of its own; the column's text format still covers the place.
        for (int c = 0; c < ColumnCount; ++c)
            if (!values[c]->isEmpty())
                check(file, worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c), cellText(*values[c]).constData(), formats.text));
        ++row;
    }
}

} // namespace

// Tests the rules one after the other and returns the text of the first one broken.
QString worksheetNameProblem(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("名称为空");
    // size() counts UTF-16 units, so a character outside the Basic Multilingual Plane counts as
    // two.
    if (name.size() > 31)
        return QStringLiteral("超过31个字符");
    for (const QChar c : QStringLiteral("[]:*?/\\"))
        if (name.contains(c))
            return QStringLiteral("含有字符“%1”（工作表名称不能含 [ ] : * ? / \\）").arg(c);
    if (name.startsWith(u'\'') || name.endsWith(u'\''))
        return QStringLiteral("以单引号开头或结尾");
    if (name.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("History是电子表格程序保留的工作表名称");
    return {};
}

void writeMappingTemplate(Database& db, const std::vector<LedgerSet>& ledgerSets, const QString& path, TemplateRows rows)
{
    requireWorksheetNames(ledgerSets);
    // mappings[i] belongs to ledgerSets[i]. With TemplateRows::Empty the lists stay empty and each
    // sheet ends at its headings.
    std::vector<std::vector<MappingEntry>> mappings(ledgerSets.size());
    if (rows == TemplateRows::CurrentMapping) {
        const MappingStore store(db);
        for (std::size_t i = 0; i < ledgerSets.size(); ++i)
            mappings[i] = store.entries(ledgerSets[i].id);
    }

    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        throw Exception(QStringLiteral("无法创建目录[%1]").arg(target.absolutePath()));
    FileReplacement file(path);
    // libxlsxwriter opens the temporary file by name and writes it when the workbook closes.
    const QByteArray temporaryName = QFile::encodeName(file.path());
    lxw_workbook_options options {};
    // Keeps the current row of a sheet in memory rather than all of its cells, which matters for
    // large mappings.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(temporaryName.constData(), &options);
    if (!workbook)
        file.fail(FileReplacement::reasonOf(ENOMEM));
    try {
        Formats formats {workbook_add_format(workbook), workbook_add_format(workbook), workbook_add_format(workbook)};
        format_set_bold(formats.title);
        format_set_font_size(formats.title, 14);
        format_set_bold(formats.heading);
        format_set_num_format(formats.heading, "@");
        format_set_bg_color(formats.heading, 0xDDEBF7);
        format_set_border(formats.heading, LXW_BORDER_THIN);
        format_set_num_format(formats.text, "@");
        for (std::size_t i = 0; i < ledgerSets.size(); ++i)
            writeSheet(file, workbook, formats, ledgerSets[i], mappings[i]);
    } catch (...) {
        // Releases the workbook without writing it; workbook_close would also write the
        // half-filled file.
        lxw_workbook_free(workbook);
        throw;
    }
    // A successful call need not reset errno, so an old value is cleared here, or it could be
    // reported as the reason for this failure.
    errno = 0;
    // This stands outside the try because workbook_close frees the workbook even when it fails,
    // and the handler above would free it a second time.
    const lxw_error closed = workbook_close(workbook);
    check(file, closed, errno);
    file.commit();
}

} // namespace kx::backoffice
