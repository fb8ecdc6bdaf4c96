// Column widths of both writers: a number or date column is as wide as its longest value in the
// whole report, known only after the last row, on every worksheet, also on those that ended
// before that value came; a text column keeps its width. Read back by xlrd (.xls) and, for
// .xlsx, from the worksheet parts by Python's zipfile, which also checks every part's CRC (in
// the central directory and in its local header).
// The .xlsx continuation takes over a million rows (slow).
#include "platform/spreadsheet/writers/SheetWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kx;
using namespace kx::spreadsheet;

namespace {

// Per worksheet, the widths of its columns in characters, as the file stores them.
const char* Script = R"py(
import json, re, sys, zipfile
path = sys.argv[1]
if path.endswith(".xls"):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    print(json.dumps([[s.colinfo_map[c].width / 256 for c in sorted(s.colinfo_map)] for s in book.sheets()]))
else:
    with zipfile.ZipFile(path) as z:
        bad = z.testzip()
        if bad:
            sys.exit("CRC of " + bad + " does not match")
        with open(path, "rb") as f:
            for info in z.infolist():
                f.seek(info.header_offset + 14)
                if int.from_bytes(f.read(4), "little") != info.CRC:
                    sys.exit("the local header of " + info.filename + " has another CRC")
        names = sorted((n for n in z.namelist() if n.startswith("xl/worksheets/")),
                       key=lambda n: int(re.search(r"(\d+)\.xml$", n).group(1)))
        widths = []
        for n in names:
            with z.open(n) as part:
                head = part.read(1 << 16).decode("utf-8", "replace")
            cols = head[head.index("<cols>"):head.index("</cols>")]
            widths.append([float(w) for w in re.findall(r'width="([^"]+)"', cols)])
        print(json.dumps(widths))
)py";

std::vector<std::vector<double>> storedWidths(const QString& file)
{
    QProcess python;
    python.start("/usr/bin/python3", {"-c", Script, file});
    EXPECT_TRUE(python.waitForFinished(600000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    std::vector<std::vector<double>> out;
    for (const QJsonValue& sheet : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        out.emplace_back();
        for (const QJsonValue& w : sheet.toArray())
            out.back().push_back(w.toDouble());
    }
    return out;
}

// A report whose widest amount and a date come only in its last row, after every worksheet
// but the last has ended. Columns: a text (10 characters), an amount with two decimals (6), a
// date (4), a general number (3).
void writeReport(const QString& file, int rows)
{
    auto writer = createSheetWriter(file);
    writer->begin(QString::fromUtf8("凭证"), QString::fromUtf8("标题"), {"text", "amount", "date", "general"},
                  {{ColumnFormat::Kind::Text, 0, 10}, {ColumnFormat::Kind::Number, 2, 6},
                   {ColumnFormat::Kind::Date, 0, 4}, {ColumnFormat::Kind::Number, -1, 3}});
    for (int i = 0; i + 1 < rows; ++i)
        writer->addRow({QString::fromUtf8("一段很长很长很长很长很长很长的摘要文字"), Decimal(i % 1000, 2), Variant(), 7});
    // "-123456789.50" and "0.000123": 13 and 8 characters.
    writer->addRow({"x", Decimal(-12345678950, 2), DateTime(QDate(2024, 12, 31)), 0.000123});
    writer->finish();
}

void expectWidenedOnEverySheet(const QString& file, std::size_t sheets, bool xls)
{
    const auto widths = storedWidths(file);
    ASSERT_EQ(widths.size(), sheets);
    for (std::size_t s = 0; s < sheets; ++s) {
        SCOPED_TRACE(::testing::Message() << "worksheet " << s + 1);
        ASSERT_EQ(widths[s].size(), 4u);
        // The stored width of n characters: exactly n in .xls; .xlsx adds the cell's padding
        // of 5 pixels of 7-pixel digits.
        const double padding = xls ? 0 : 5.0 / 7;
        EXPECT_NEAR(widths[s][0], 10 + padding, 0.01) << "a text column keeps its width";
        EXPECT_NEAR(widths[s][1], 13 + 1 + padding, 0.01);
        EXPECT_NEAR(widths[s][2], 10 + 1 + padding, 0.01);
        EXPECT_NEAR(widths[s][3], 8 + 1 + padding, 0.01);
    }
}

TEST(ColumnWidths, NumbersAndDatesWidenToTheirLongestValue)
{
    for (const char* format : {"xlsx", "xls"}) {
        SCOPED_TRACE(format);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("w.") + QLatin1String(format));
        writeReport(file, 100);
        expectWidenedOnEverySheet(file, 1, QByteArray(format) == "xls");
    }
}

TEST(ColumnWidths, EarlierXlsWorksheetsGetTheWidthsOfTheWholeReport)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("w.xls"));
    writeReport(file, 2 * 65534 + 1);
    expectWidenedOnEverySheet(file, 3, true);
}

TEST(ColumnWidths, SlowEarlierXlsxWorksheetsGetTheWidthsOfTheWholeReport)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("w.xlsx"));
    writeReport(file, 1048574 + 1);
    expectWidenedOnEverySheet(file, 2, false);
}

} // namespace
