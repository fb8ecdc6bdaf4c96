// A worksheet whose XML passes 4 GiB: the package needs ZIP64 sizes. Checked with Python's
// zipfile, which reads the ZIP64 records, inflates the part (checking its CRC) and lets the rows
// be counted as they stream by. Slow: over 4 GiB of XML is written and read.
#include "platform/spreadsheet/writers/SheetWriter.h"

#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kx;
using namespace kx::spreadsheet;

TEST(XlsxZip64, ASheetPartBeyondFourGibibytesReadsBack)
{
    QTemporaryDir dir;
    // The package itself is small (the rows repeat); the room is for a margin.
    const qint64 room = QStorageInfo(dir.path()).bytesAvailable();
    if (room < (qint64(1) << 30))
        GTEST_SKIP() << "needs 1 GiB free beside the test's files, has " << room / (1 << 20) << " MiB";
    const QString file = dir.filePath("large.xlsx");
    const int rows = 1048576 - 1; // under the header row
    // Longer than the shared-string limit: every cell carries its text.
    const QString text = QString(4200, u'x') + QStringLiteral("&<>");
    {
        auto writer = createSheetWriter(file);
        writer->begin(QStringLiteral("S"), QString(), {"t"}, {{ColumnFormat::Kind::Text, 0, 10}});
        const VariantArray row {text};
        for (int i = 0; i < rows; ++i)
            writer->addRow(row);
        writer->finish();
    }
    const char* script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    info = z.getinfo("xl/worksheets/sheet1.xml")
    rows, last, tail = 0, b"", b""
    with z.open(info) as part:
        while True:
            chunk = part.read(1 << 24)
            if not chunk:
                break
            rows += (tail + chunk).count(b"<row ") - tail.count(b"<row ")
            tail = chunk[-16:]
            last = (last + chunk)[-20000:]
    print(info.file_size, rows)
    sys.stdout.write(last[last.rfind(b"<t>") + 3:last.rfind(b"</t>")].decode())
)";
    QProcess python;
    python.start("/usr/bin/python3", {"-c", script, file});
    ASSERT_TRUE(python.waitForFinished(1800000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QList<QByteArray> lines = python.readAllStandardOutput().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const QList<QByteArray> figures = lines[0].split(' ');
    ASSERT_EQ(figures.size(), 2);
    EXPECT_GT(figures[0].toULongLong(), 0xFFFFFFFFull);
    EXPECT_EQ(figures[1].toLongLong(), rows + 1);
    EXPECT_EQ(lines[1], QString(4200, u'x').toUtf8() + "&amp;&lt;&gt;");
}
