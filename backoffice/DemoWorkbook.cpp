#include "backoffice/DemoWorkbook.h"

#include "backoffice/LedgerSetStore.h"
#include "backoffice/MappingStore.h"
#include "platform/core/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>
#include <xlsxwriter.h>

namespace kx::backoffice {
namespace {

[[noreturn]] void failed(const QString& path, lxw_error error)
{
    throw Exception(QStringLiteral("无法写入对照表工作簿[%1]：%2")
                        .arg(path, QString::fromUtf8(lxw_strerror(error))));
}

void check(const QString& path, lxw_error error)
{
    if (error != LXW_NO_ERROR)
        failed(path, error);
}

} // namespace

QString defaultDemoWorkbookPath(const ConnectionSettings& settings)
{
    const QString database = settings.sqlitePath.isEmpty() ? ConnectionSettings::defaultSqlitePath()
                                                           : settings.sqlitePath;
    return QFileInfo(database).absolutePath() + QStringLiteral("/demo-mapping.xlsx");
}

void writeMappingWorkbook(Database& db, const QString& path)
{
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        throw Exception(QStringLiteral("无法创建目录[%1]").arg(target.absolutePath()));
    // A name of our own beside the target; libxlsxwriter creates the file itself.
    QString temporary;
    {
        QTemporaryFile reserve(target.absolutePath() + QStringLiteral("/.demo-mapping-XXXXXX.xlsx"));
        reserve.setAutoRemove(false);
        if (!reserve.open())
            throw Exception(QStringLiteral("无法在[%1]中创建临时文件").arg(target.absolutePath()));
        temporary = reserve.fileName();
    }
    const QByteArray temporaryName = QFile::encodeName(temporary);
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(temporaryName.constData(), &options);
    if (!workbook) {
        QFile::remove(temporary);
        throw Exception(QStringLiteral("无法创建对照表工作簿[%1]").arg(path));
    }
    try {
        lxw_format* bold = workbook_add_format(workbook);
        format_set_bold(bold);
        static const char* const headers[9] = {"科目代码", "T1", "T2", "T3", "Sun科目代码", "T4", "T5", "T6", "T8"};
        for (const LedgerSet& ls : LedgerSetStore(db).all()) {
            const QByteArray sheetName = ls.name.toUtf8();
            check(path, workbook_validate_sheet_name(workbook, sheetName.constData()));
            lxw_worksheet* sheet = workbook_add_worksheet(workbook, sheetName.constData());
            if (!sheet)
                failed(path, LXW_ERROR_MEMORY_MALLOC_FAILED);
            check(path, worksheet_write_string(sheet, 0, 0, "科目对照表", bold));
            check(path, worksheet_write_string(sheet, 1, 0, QStringLiteral("账套代码：%1").arg(ls.code).toUtf8().constData(), nullptr));
            check(path, worksheet_write_string(sheet, 2, 0, QStringLiteral("账套名称：%1").arg(ls.name).toUtf8().constData(), nullptr));
            check(path, worksheet_write_string(sheet, 3, 0, "第6行起每行一个科目的对照关系", nullptr));
            for (int c = 0; c < 9; ++c)
                check(path, worksheet_write_string(sheet, 4, static_cast<lxw_col_t>(c), headers[c], bold));
            lxw_row_t row = 5;
            for (const MappingEntry& e : MappingStore(db).entries(ls.id)) {
                const QString* values[9] = {&e.kxCode, &e.t[0], &e.t[1], &e.t[2], &e.sunCode,
                                            &e.t[3], &e.t[4], &e.t[5], &e.t[6]};
                for (int c = 0; c < 9; ++c)
                    if (!values[c]->isEmpty())
                        check(path, worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c),
                                                           values[c]->toUtf8().constData(), nullptr));
                ++row;
            }
        }
    } catch (...) {
        workbook_close(workbook);
        QFile::remove(temporary);
        throw;
    }
    const lxw_error closed = workbook_close(workbook);
    if (closed != LXW_NO_ERROR) {
        QFile::remove(temporary);
        failed(path, closed);
    }
    if (std::rename(temporaryName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        QFile::remove(temporary);
        throw Exception(QStringLiteral("无法写入对照表工作簿[%1]").arg(path));
    }
}

} // namespace kx::backoffice
