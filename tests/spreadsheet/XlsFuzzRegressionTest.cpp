// The fuzz target's seeds and every input it ever crashed on, read again: each one opens or
// raises kx::Exception, and nothing else happens (the sanitizer build checks the rest).
#include "CompoundFiles.h"

#include "platform/core/base/Exception.h"
#include "platform/spreadsheet/readers/XlsReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kx;

TEST(XlsFuzzRegression, SeedsAndFormerCrashesOpenOrRaise)
{
    QTemporaryDir dir;
    int inputs = 0;
    int opened = 0;
    for (const char* folder : {"corpus", "regressions"}) {
        const QDir source(QStringLiteral(KX_XLS_FUZZ_DIR) + QLatin1Char('/') + QLatin1String(folder));
        for (const QFileInfo& info : source.entryInfoList(QDir::Files)) {
            QFile in(info.filePath());
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            const QByteArray bytes = in.readAll();
            // As the fuzz target does: anything but a compound file is the workbook stream of one.
            QString path = info.filePath();
            if (!bytes.startsWith(QByteArray("\xD0\xCF\x11\xE0", 4))) {
                path = dir.filePath(info.fileName() + ".xls");
                kx::testing::writeCompoundFile(path, "Workbook", bytes);
            }
            ++inputs;
            try {
                const auto book = spreadsheet::openXlsWorkbook(path);
                for (int s = 0; s < book->sheetCount(); ++s)
                    (void)book->sheet(s).cell(book->sheet(s).firstRow(), book->sheet(s).firstColumn());
                ++opened;
            } catch (const Exception& e) {
                EXPECT_TRUE(e.message().contains(QFileInfo(path).fileName())) << e.message().toStdString();
            }
        }
    }
    EXPECT_GE(inputs, 4);
    EXPECT_GE(opened, 4); // the seeds are good workbooks
}
