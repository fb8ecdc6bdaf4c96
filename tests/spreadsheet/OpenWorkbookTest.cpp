// What openWorkbook refuses before any reader sees the file: pipes and devices (also behind a
// link), which would block a reader or feed it without end, and files past the size limit.
#include "ReaderTestSupport.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

using namespace kx;
using namespace kx::spreadsheet;
using namespace kx::testing;

using OpenWorkbook = ReaderTest;

TEST_F(OpenWorkbook, RefusesPipesDevicesAndLinksToThem)
{
    const QString fifo = file(QStringLiteral("mapping.csv"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString zeroLink = file(QStringLiteral("mapping.xls"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zeroLink));
    const QString dbfFifo = file(QStringLiteral("mapping.dbf"));
    ASSERT_EQ(::mkfifo(dbfFifo.toLocal8Bit().constData(), 0600), 0);
    for (const QString& path : {fifo, zeroLink, dbfFifo}) {
        const QString message = messageOf([&] { openWorkbook(path); });
        EXPECT_TRUE(message.contains(QStringLiteral("不是普通文件"))) << str(message);
        EXPECT_TRUE(message.contains(QFileInfo(path).fileName())) << str(message);
    }
}

TEST_F(OpenWorkbook, RefusesAFileLargerThanTheLimit)
{
    const QString big = file(QStringLiteral("big.csv"));
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(MaxWorkbookFileBytes + 1)); // sparse: no disk space taken
    f.close();
    const QString message = messageOf([&] { openWorkbook(big); });
    EXPECT_TRUE(message.contains(QStringLiteral("512 MiB"))) << str(message);

    // Below the limit the reader reads it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("kxCode,T1\n1001,A\n");
    f.close();
    EXPECT_EQ(str(openWorkbook(big)->sheet(0).cell(2, 1).toString()), "1001");
}
