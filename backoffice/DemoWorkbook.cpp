/*
 * Exports the stored account mappings of all ledger sets to an xlsx file through libxlsxwriter.
 * The workbook is built under a temporary name, closed, and only then committed over the target.
 * Errors from cell writes and from closing go through check, while other failures call
 * FileReplacement::fail directly; the code after such a call relies on it not returning.
 */
#include "backoffice/DemoWorkbook.h"

#include "backoffice/LedgerSetStore.h"
#include "backoffice/MappingStore.h"
#include "platform/core/Exception.h"
#include "platform/core/FileReplacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <xlsxwriter.h>

namespace kx::backoffice {
namespace {

// libxlsxwriter's own texts are English. Only closing the workbook touches the file, and then
// the file system's reason is in errno.
void check(const FileReplacement& file, lxw_error error, int systemError = 0)
{
    if (error == LXW_NO_ERROR)
        return;
    // A known file system reason takes precedence over the library's error number.
    file.fail(systemError != 0 ? FileReplacement::reasonOf(systemError)
                               : QStringLiteral("工作簿写入失败（错误%1）").arg(static_cast<int>(error)));
}

} // namespace

QString defaultDemoWorkbookPath(const ConnectionSettings& settings)
{
    // The engine is not looked at: PostgreSQL settings without a sqlitePath give the embedded
    // default's folder.
    const QString database = settings.sqlitePath.isEmpty() ? ConnectionSettings::defaultSqlitePath()
                                                           : settings.sqlitePath;
    return QFileInfo(database).absolutePath() + QStringLiteral("/demo-mapping.xlsx");
}

void writeMappingWorkbook(Database& db, const QString& path)
{
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        throw Exception(QStringLiteral("无法创建目录[%1]").arg(target.absolutePath()));
    FileReplacement file(path);
    // libxlsxwriter opens the temporary file by name and writes it when the workbook closes.
    const QByteArray temporaryName = QFile::encodeName(file.path());
    lxw_workbook_options options {};
    // In this mode a row is flushed once a later one begins, so cells must be written in row
    // order, as the loops below do.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(temporaryName.constData(), &options);
    if (!workbook)
        file.fail(FileReplacement::reasonOf(ENOMEM));
    try {
        lxw_format* bold = workbook_add_format(workbook);
        format_set_bold(bold);
        static const char* const headers[9] = {"科目代码", "T1", "T2", "T3", "Sun科目代码", "T4", "T5", "T6", "T8"};
        for (const LedgerSet& ls : LedgerSetStore(db).all()) {
            const QByteArray sheetName = ls.name.toUtf8();
            // Excel limits sheet names in length and characters and wants them unique, which a
            // stored ledger set name need not satisfy.
            if (workbook_validate_sheet_name(workbook, sheetName.constData()) != LXW_NO_ERROR)
                file.fail(QStringLiteral("账套名称[%1]不能用作工作表名称").arg(ls.name));
            lxw_worksheet* sheet = workbook_add_worksheet(workbook, sheetName.constData());
            if (!sheet)
                file.fail(FileReplacement::reasonOf(ENOMEM));
            check(file, worksheet_write_string(sheet, 0, 0, "科目对照表", bold));
            check(file, worksheet_write_string(sheet, 1, 0, QStringLiteral("账套代码：%1").arg(ls.code).toUtf8().constData(), nullptr));
            check(file, worksheet_write_string(sheet, 2, 0, QStringLiteral("账套名称：%1").arg(ls.name).toUtf8().constData(), nullptr));
            check(file, worksheet_write_string(sheet, 3, 0, "第6行起每行一个科目的对照关系", nullptr));
            for (int c = 0; c < 9; ++c)
                check(file, worksheet_write_string(sheet, 4, static_cast<lxw_col_t>(c), headers[c], bold));
            lxw_row_t row = 5;
            for (const MappingEntry& e : MappingStore(db).entries(ls.id)) {
                // Must match the order of headers: sunCode sits between T3 and T4, and t[6]
                // belongs under T8, as there is no T7 column.
                const QString* values[9] = {&e.kxCode, &e.t[0], &e.t[1], &e.t[2], &e.sunCode,
                                            &e.t[3], &e.t[4], &e.t[5], &e.t[6]};
                for (int c = 0; c < 9; ++c)
                    if (!values[c]->isEmpty())
                        check(file, worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c),
                                                           values[c]->toUtf8().constData(), nullptr));
                ++row;
            }
        }
    } catch (...) {
        // Releases the workbook without writing it out.
        lxw_workbook_free(workbook);
        throw;
    }
    // Cleared so that a stale value is not reported as the reason. workbook_close frees the
    // workbook itself, even on failure, so it stays outside the try, whose catch would free it
    // again.
    errno = 0;
    const lxw_error closed = workbook_close(workbook);
    check(file, closed, errno);
    file.commit();
}

} // namespace kx::backoffice
