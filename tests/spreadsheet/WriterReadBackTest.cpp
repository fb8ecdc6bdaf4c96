// Both workbook writers read back cell for cell by independent readers (openpyxl or xlrd,
// Gnumeric's importer, LibreOffice headless converting to CSV) and by our own reader, on a
// report with every kind of value that trips writers: codes with leading zeros, amounts that
// need 17 significant digits, markup characters, line breaks, CJK, control characters, a
// literal "_x000D_", empty cells; and on a voucher export of the window's 22 columns.
#include "IndependentReaders.h"
#include "WriterFixtures.h"

#include "platform/spreadsheet/Workbook.h"
#include "platform/spreadsheet/writers/SheetWriter.h"

#include <QDate>

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kx;
using namespace kx::spreadsheet;
using namespace kx::testing;

namespace {

const QString Title = QString::fromUtf8("凭证数据导出");

struct Report {
    std::vector<QString> headers;
    std::vector<ColumnFormat> columns;
    std::vector<VariantArray> rows;
};

// Column 3 carries control characters: only the .xls may not hold NUL, so the fixture keeps
// NUL out and the .xlsx escape table is checked on all the others.
Report trickyReport()
{
    using K = ColumnFormat::Kind;
    Report r;
    r.headers = {QString::fromUtf8("代码"), QString::fromUtf8("本位币"), QString::fromUtf8("名称"),
                 QString::fromUtf8("描述"), QString::fromUtf8("业务日期"), QString::fromUtf8("数值"), QString()};
    r.columns = {{K::Text, 0, 8}, {K::Number, 2, 22}, {K::Text, 0, 30}, {K::Text, 0, 20}, {K::Date, 0, 11}, {K::Number, -1, 25}, {K::Text, 0, 4}};
    r.rows = {
        {"00123", 123456789012345.67, QString::fromUtf8("A & B < C > \"D\" 'E'"), "_x000D_",
         DateTime(QDate(2024, 1, 31)), 0.1 + 0.2, Variant()},
        {"000", -0.1, QString::fromUtf8("第一行\n第二行"), QString::fromUtf8("ctl\x01\x1f\x7f|\r|end _x00A0\x01"), Variant(),
         1e-300, Variant()},
        {"0012", 5e15 + 0.5, QString::fromUtf8("中文摘要——凭证 €𝄞"), "_x005F_ and _xZZZZ_ and _x00e9_",
         DateTime(QDate(2024, 2, 29), ((13 * 60 + 45) * 60 + 30) * 1000), -123456.789012345678, Variant()},
        {Variant(), Variant(), "  spaced  ", "tab\there", DateTime(QDate(1900, 3, 1)), 123456789012345.67,
         "x"},
    };
    return r;
}

void write(const QString& path, const Report& report)
{
    auto writer = createSheetWriter(path);
    writer->begin(QString::fromUtf8("凭证"), Title, report.headers, report.columns);
    for (const VariantArray& row : report.rows)
        writer->addRow(row);
    writer->finish();
}

class WriterReadBack : public ::testing::TestWithParam<const char*> {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("report.") + QString::fromUtf8(GetParam())); }
    bool isXlsx() const { return QByteArray(GetParam()) == "xlsx"; }
};

// openpyxl 3.0 does not decode the _xHHHH_ escapes of .xlsx texts (it only drops "x005F_"), so
// for it the escapes are decoded here the way the format defines them; a literal "_x005F_", or a
// literal escape beside a control character, cannot survive its dropping and is left to the
// other readers.
QString asOpenpyxlGivesIt(const QString& text)
{
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype at = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(at, m.capturedStart() - at);
        out += QChar(static_cast<char16_t>(m.captured(1).toUShort(nullptr, 16)));
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

// Numbers compare exactly: the writers promise the same double back.
bool same(const Variant& read, const Variant& expected)
{
    if (expected.isNull() || (expected.isString() && expected.toString().isEmpty()))
        return read.isNull();
    if (expected.type() == Variant::Type::Double)
        return read.type() == Variant::Type::Double && read.toDouble() == expected.toDouble();
    return read == expected;
}

} // namespace

TEST_P(WriterReadBack, IndependentReaderSeesEveryCellAsWritten)
{
    const Report report = trickyReport();
    write(file(), report);
    const auto sheets = readWithPython(file());
    ASSERT_EQ(sheets.size(), 1u);
    const ReadSheet& s = sheets[0];
    EXPECT_EQ(s.at(0, 0)->value, Variant(Title));
    EXPECT_TRUE(s.at(0, 0)->bold);
    ASSERT_EQ(s.merged.size(), 1u);
    EXPECT_EQ(s.merged[0], (std::vector<int> {0, 1, 0, static_cast<int>(report.columns.size())}));
    for (std::size_t c = 0; c < report.headers.size(); ++c)
        EXPECT_TRUE(same(s.at(1, static_cast<int>(c)) ? s.at(1, static_cast<int>(c))->value : Variant(),
                         Variant(report.headers[c])))
            << c;
    for (std::size_t r = 0; r < report.rows.size(); ++r)
        for (std::size_t c = 0; c < report.rows[r].size(); ++c) {
            const ReadCell* cell = s.at(static_cast<int>(r) + 2, static_cast<int>(c));
            Variant read = cell ? cell->value : Variant();
            if (isXlsx() && report.rows[r][c].isString()) {
                const QString wrote = report.rows[r][c].toString();
                const bool control = std::any_of(wrote.begin(), wrote.end(), [](QChar ch) {
                    return ch.unicode() < 0x20 && ch != u'\t' && ch != u'\n';
                });
                static const QRegularExpression literalEscape(QStringLiteral("_x[0-9A-Fa-f]{4}"));
                if (wrote.contains(QLatin1String("_x005F_")) || (control && wrote.contains(literalEscape)))
                    continue;
                if (control && read.isString())
                    read = asOpenpyxlGivesIt(read.toString());
            }
            EXPECT_TRUE(same(read, report.rows[r][c]))
                << "row " << r << " column " << c << ": read " << read.toString().toStdString() << ", wrote "
                << report.rows[r][c].toString().toStdString();
        }
    EXPECT_EQ(s.at(2, 1)->format, "0.00");
    EXPECT_EQ(s.at(2, 4)->format, "yyyy-mm-dd");
    EXPECT_EQ(s.at(4, 4)->format, "yyyy-mm-dd hh:mm:ss");
    ASSERT_GE(s.widths.size(), 3u);
    // Widths in the reader's units: characters (openpyxl) or 1/256 characters (xlrd).
    const double scale = isXlsx() ? 1 : 256;
    EXPECT_NEAR(s.widths[1] / scale, 22, 1.0);
    EXPECT_NEAR(s.widths[2] / scale, 30, 1.0);
}

TEST_P(WriterReadBack, OurReaderSeesEveryCellAsWritten)
{
    const Report report = trickyReport();
    write(file(), report);
    const auto book = openWorkbook(file());
    ASSERT_EQ(book->sheetCount(), 1);
    const Sheet& s = book->sheet(0);
    EXPECT_EQ(s.cell(1, 1), Variant(Title));
    for (std::size_t c = 0; c < report.headers.size(); ++c)
        EXPECT_TRUE(same(s.cell(2, static_cast<int>(c) + 1), Variant(report.headers[c]))) << c;
    for (std::size_t r = 0; r < report.rows.size(); ++r)
        for (std::size_t c = 0; c < report.rows[r].size(); ++c) {
            const Variant read = s.cell(static_cast<int>(r) + 3, static_cast<int>(c) + 1);
            EXPECT_TRUE(same(read, report.rows[r][c]))
                << "row " << r << " column " << c << ": read " << read.toString().toStdString() << ", wrote "
                << report.rows[r][c].toString().toStdString();
        }
}

// LibreOffice shows cells as their formats say: codes keep their zeros, amounts show the
// column's two decimals, dates as yyyy-mm-dd; texts come through unchanged.
TEST_P(WriterReadBack, LibreOfficeConvertsEveryCellAsShown)
{
    const Report report = trickyReport();
    write(file(), report);
    const auto csv = csvFromLibreOffice(file());
    if (!csv)
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    const QString& text = *csv;
    // LibreOffice shows at most 15 significant digits, so the 17-digit amounts show rounded
    // here (they are checked exactly by the other readers); its CSV quotes every text. The
    // control characters are left to the other readers: LibreOffice drops them from .xlsx.
    const QString expected = QString::fromUtf8(
        "\"凭证数据导出\",,,,,,\n"
        "\"代码\",\"本位币\",\"名称\",\"描述\",\"业务日期\",\"数值\",\n"
        "\"00123\",123456789012346.00,\"A & B < C > \"\"D\"\" 'E'\",\"_x000D_\",2024-01-31,0.3,\n"
        "\"000\",-0.10,\"第一行\n第二行\",\"ctl");
    EXPECT_TRUE(text.startsWith(expected)) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(
        "\n\"0012\",5000000000000000.00,\"中文摘要——凭证 €𝄞\",\"_x005F_ and _xZZZZ_ and _x00e9_\","
        "2024-02-29 13:45:30,-123456.789012346,\n")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QString::fromUtf8("\n,,\"  spaced  \",\"tab\there\",1900-03-01,123456789012346,\"x\"\n")))
        << text.toStdString();
}

namespace {

// What two readers give for one cell: the same kind, value, format and boldness.
QString readDifferently(const ReadCell* first, const ReadCell* second)
{
    static const ReadCell empty;
    const ReadCell& a = first ? *first : empty;
    const ReadCell& b = second ? *second : empty;
    QString why = differs(b, a.value);
    if (why.isEmpty() && a.value.isNull() != b.value.isNull())
        why = QStringLiteral("one is empty");
    if (why.isEmpty() && !a.value.isNull() && a.format != b.format)
        why = QStringLiteral("format %1 against %2").arg(a.format, b.format);
    if (why.isEmpty() && !a.value.isNull() && a.bold != b.bold)
        why = QStringLiteral("bold %1 against %2").arg(a.bold).arg(b.bold);
    return why;
}

} // namespace

// Gnumeric's importer leans on every cell naming its place: it reads the whole export as the
// format's own reader does, and as it was written.
TEST_P(WriterReadBack, GnumericReadsAVoucherExportAsTheFormatsOwnReader)
{
    const TypedReport report = voucherReport(1000);
    writeReport(file(), QString::fromUtf8("凭证"), Title, report);
    const auto gnumeric = readWithGnumeric(file());
    if (!gnumeric) {
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "Gnumeric (ssconvert) is not installed";
        GTEST_SKIP() << "Gnumeric (ssconvert) is not installed";
    }
    const auto own = readWithPython(file());
    ASSERT_EQ(gnumeric->size(), 1u);
    ASSERT_EQ(own.size(), 1u);
    const ReadSheet& g = (*gnumeric)[0];
    const ReadSheet& o = own[0];
    EXPECT_EQ(g.name, o.name);
    EXPECT_EQ(g.merged, o.merged);
    ASSERT_EQ(g.merged.size(), 1u);
    EXPECT_EQ(g.merged[0], (std::vector<int> {0, 1, 0, 22}));

    const int rows = static_cast<int>(std::max(g.rows.size(), o.rows.size()));
    ASSERT_EQ(rows, 1002);
    int reported = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 22; ++c) {
            const QString why = readDifferently(o.at(r, c), g.at(r, c));
            if (!why.isEmpty() && ++reported <= 20)
                ADD_FAILURE() << "row " << r << " column " << c << ": " << why.toStdString();
        }
    EXPECT_EQ(reported, 0) << "cells that Gnumeric reads otherwise";

    // And as written.
    ASSERT_TRUE(g.at(0, 0));
    EXPECT_EQ(g.at(0, 0)->value, Variant(Title));
    EXPECT_TRUE(g.at(0, 0)->bold);
    for (int c = 0; c < 22; ++c) {
        ASSERT_TRUE(g.at(1, c));
        EXPECT_EQ(g.at(1, c)->value, Variant(report.headers[static_cast<std::size_t>(c)])) << c;
    }
    reported = 0;
    for (std::size_t r = 0; r < report.rows.size(); ++r)
        for (std::size_t c = 0; c < report.rows[r].size(); ++c) {
            const ReadCell* cell = g.at(static_cast<int>(r) + 2, static_cast<int>(c));
            const QString why = differs(cell ? *cell : ReadCell {}, report.rows[r][c]);
            if (!why.isEmpty() && ++reported <= 20)
                ADD_FAILURE() << "row " << r << " column " << c << ": " << why.toStdString();
        }
    EXPECT_EQ(reported, 0) << "cells that Gnumeric reads otherwise than written";
    EXPECT_EQ(g.at(2, 3)->format, "0.00");
    EXPECT_EQ(g.at(2, 8)->format, "yyyy-mm-dd");
}

INSTANTIATE_TEST_SUITE_P(Formats, WriterReadBack, ::testing::Values("xlsx", "xls"));
