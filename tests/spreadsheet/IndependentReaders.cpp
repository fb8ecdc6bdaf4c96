/*
 * Reads a spreadsheet file through outside programs and libraries and brings each result into a
 * form that tests can hold against the values written. The Python and Gnumeric paths both run one
 * script and turn its JSON into ReadSheet objects, FreeXL fills the same structure in-process, and
 * LibreOffice yields plain CSV text. A program that is not installed gives an empty optional,
 * while a failed read raises std::runtime_error. Single cells then go to differs, which returns an
 * empty string for a match.
 */
#include "IndependentReaders.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <freexl.h>
#include <stdexcept>

#include <cmath>

namespace kx::testing {

// Both indexes count from zero. Rows may differ in length, so the column is checked against its
// own row. The pointer leads into rows and is valid only while that vector is unchanged.
const ReadCell* ReadSheet::at(int row0, int col0) const
{
    if (row0 < 0 || row0 >= static_cast<int>(rows.size()))
        return nullptr;
    const auto& row = rows[row0];
    return col0 >= 0 && col0 < static_cast<int>(row.size()) ? &row[col0] : nullptr;
}

namespace {

// The sheets that dump_workbook.py prints for args.
std::vector<ReadSheet> readWithDumpScript(const QStringList& args, const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList {QStringLiteral(KX_DUMP_WORKBOOK_SCRIPT)} + args);
    // The limit is in milliseconds, so ten minutes.
    python.waitForFinished(600000);
    const QByteArray output = python.readAllStandardOutput();
    // The exit status comes first because an exit code means nothing after a crash. The script's
    // error output goes into the message, as the test has no other sight of it.
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        throw std::runtime_error("reader failed on " + path.toStdString() + ": " + python.readAllStandardError().toStdString());
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(output, &error);
    // A parse failure gives a null document, and so does empty output.
    if (doc.isNull()) {
        throw std::runtime_error("reader gave no JSON: " + error.errorString().toStdString());
    }
    std::vector<ReadSheet> sheets;
    for (const QJsonValue& s : doc.object().value("sheets").toArray()) {
        const QJsonObject so = s.toObject();
        ReadSheet sheet;
        sheet.name = so.value("name").toString();
        for (const QJsonValue& r : so.value("rows").toArray()) {
            std::vector<ReadCell> row;
            for (const QJsonValue& c : r.toArray()) {
                const QJsonObject co = c.toObject();
                ReadCell cell;
                const QString t = co.value("t").toString();
                const QJsonValue v = co.value("v");
                // The tag, not the JSON type, picks the Variant type. Tag "s" with "2" stays the
                // text 2, while "f" with 2 becomes a Double. Error values are kept as text, and an
                // unlisted tag leaves the cell Null.
                if (t == "s" || t == "e")
                    cell.value = v.toString();
                else if (t == "f")
                    cell.value = v.toDouble();
                else if (t == "b")
                    cell.value = v.toBool();
                else if (t == "d")
                    cell.value = *DateTime::parseIso(v.toString());
                // A key absent from the JSON reads as an empty format and as not bold.
                cell.format = co.value("f").toString();
                cell.bold = co.value("bold").toBool();
                row.push_back(cell);
            }
            sheet.rows.push_back(std::move(row));
        }
        for (const QJsonValue& m : so.value("merged").toArray()) {
            std::vector<int> range;
            for (const QJsonValue& x : m.toArray())
                range.push_back(x.toInt());
            sheet.merged.push_back(range);
        }
        // An unset width still takes its place in the list as -1, so that the index remains the
        // column number.
        for (const QJsonValue& w : so.value("widths").toArray())
            sheet.widths.push_back(w.isNull() ? -1 : w.toDouble());
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

} // namespace

std::vector<ReadSheet> readWithPython(const QString& path) { return readWithDumpScript({path}, path); }

std::optional<std::vector<ReadSheet>> readWithGnumeric(const QString& path)
{
    // Checked before the script starts, so a missing program gives an empty result and not an
    // exception.
    if (QStandardPaths::findExecutable(QStringLiteral("ssconvert")).isEmpty())
        return std::nullopt;
    return readWithDumpScript({QStringLiteral("--gnumeric"), path}, path);
}

std::vector<ReadSheet> readWithFreeXl(const QString& path)
{
    const void* handle = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (freexl_open(name.constData(), &handle) != FREEXL_OK) {
        // FreeXL can hand out a handle even when opening fails, and it has to be released before
        // the throw.
        if (handle)
            freexl_close(handle);
        throw std::runtime_error("FreeXL cannot open " + path.toStdString());
    }
    unsigned int count = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count);
    std::vector<ReadSheet> sheets;
    for (unsigned short s = 0; s < count; ++s) {
        ReadSheet sheet;
        const char* sheetName = nullptr;
        freexl_get_worksheet_name(handle, s, &sheetName);
        sheet.name = QString::fromUtf8(sheetName);
        // The dimensions and cell values below are those of the active worksheet, so the selection
        // has to come before them.
        freexl_select_active_worksheet(handle, s);
        unsigned int rows = 0;
        unsigned short columns = 0;
        freexl_worksheet_dimensions(handle, &rows, &columns);
        // A cell is pushed for each position within the dimensions, even when its value is Null,
        // so that vector indexes match sheet positions.
        for (unsigned int r = 0; r < rows; ++r) {
            std::vector<ReadCell> row;
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue v;
                ReadCell cell;
                if (freexl_get_cell_value(handle, r, c, &v) == FREEXL_OK) {
                    // Integers are widened to double because differs accepts only a Double for a
                    // number: a stored 7 becomes 7.0. FreeXL delivers dates as text, which is
                    // parsed here. Types not listed leave the cell Null.
                    switch (v.type) {
                    case FREEXL_CELL_INT: cell.value = static_cast<double>(v.value.int_value); break;
                    case FREEXL_CELL_DOUBLE: cell.value = v.value.double_value; break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT: cell.value = QString::fromUtf8(v.value.text_value); break;
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME: cell.value = *DateTime::parseIso(QString::fromUtf8(v.value.text_value)); break;
                    default: break;
                    }
                }
                row.push_back(cell);
            }
            sheet.rows.push_back(std::move(row));
        }
        sheets.push_back(std::move(sheet));
    }
    freexl_close(handle);
    return sheets;
}

std::optional<QString> csvFromLibreOffice(const QString& path)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return std::nullopt;
    // A profile of its own keeps this run apart from a LibreOffice the user may have open. Both
    // directories vanish on return, so the CSV is read before then.
    QTemporaryDir profile;
    QTemporaryDir out;
    QProcess lo;
    // The filter options go by position: 44 is the comma as separator, 34 the double quote, 76 the
    // UTF-8 character set and 1 the first line to export.
    lo.start(soffice, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                       QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                       QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"), QStringLiteral("--outdir"),
                       out.path(), path});
    if (!lo.waitForFinished(600000) || lo.exitCode() != 0)
        throw std::runtime_error("LibreOffice failed on " + path.toStdString() + ": " + lo.readAllStandardError().toStdString());
    // Only the last suffix is replaced, so a.b.xls becomes a.b.csv. The file is checked as well as
    // the exit code, since a conversion can end with code 0 and write nothing.
    QFile csv(out.filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".csv")));
    if (!csv.open(QIODevice::ReadOnly))
        throw std::runtime_error("LibreOffice wrote no CSV for " + path.toStdString() + ": " + lo.readAllStandardOutput().toStdString());
    return QString::fromUtf8(csv.readAll());
}

// The type of the expected value picks the rule.
QString differs(const ReadCell& cell, const Variant& expected)
{
    const Variant& got = cell.value;
    // Keeps failure messages readable: a text of 100 characters shows its first 40, its length and
    // its last 20.
    auto shown = [](const Variant& v) {
        const QString text = v.toString();
        return text.size() <= 80 ? text
                                 : text.left(40) + QStringLiteral("…[%1 characters]…").arg(text.size()) + text.right(20);
    };
    // The type numbers tell apart values that print alike, such as the text 1 and the number 1.
    auto explain = [&] {
        return QStringLiteral("expected %1 (type %2), read %3 (type %4)")
            .arg(shown(expected))
            .arg(static_cast<int>(expected.type()))
            .arg(shown(got))
            .arg(static_cast<int>(got.type()));
    };
    switch (expected.type()) {
    case Variant::Type::Null:
        return got.isNull() || (got.isString() && got.stringRef().isEmpty()) ? QString() : explain();
    case Variant::Type::String:
        // An empty text and an empty cell look the same in a spreadsheet.
        if (expected.stringRef().isEmpty() && got.isNull())
            return {};
        return got.isString() && got.stringRef() == expected.stringRef() ? QString() : explain();
    case Variant::Type::Bool:
        return got.type() == Variant::Type::Bool && got.toBool() == expected.toBool() ? QString() : explain();
    case Variant::Type::DateTime:
        if (got.type() != Variant::Type::DateTime)
            return explain();
        // Readers round to the second or the millisecond.
        return std::abs(got.toDateTime().toSerial() - expected.toDateTime().toSerial()) < 1.0 / 86400
                   ? QString()
                   : explain();
    default:
        // Every other expected type is compared as a double, without tolerance.
        if (got.type() != Variant::Type::Double)
            return explain();
        return got.toDouble() == expected.toDouble() ? QString() : explain();
    }
}

} // namespace kx::testing
