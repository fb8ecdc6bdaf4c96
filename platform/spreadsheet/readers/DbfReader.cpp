/*
 * Reads a DBF table through shapelib into a workbook of one sheet, with the field names in row 1
 * and the records not marked deleted from row 2 on. checkHeader tests the header against the
 * file's size and closes the file before shapelib opens it. Values arrive as strings and are
 * converted by field type; field names and texts go through one decoder, whose code page
 * dbfCodePageName derives from the table's declaration. The first problem found ends the read with
 * an exception, so no partial workbook is returned.
 */
#include "platform/spreadsheet/readers/DbfReader.h"

#include "platform/core/values/DateTime.h"
#include "platform/core/base/Exception.h"
#include "platform/spreadsheet/CellGrid.h"
#include "platform/core/files/TextEncoding.h"
#include "platform/spreadsheet/readers/ReadFailure.h"

#include <QFile>
#include <QFileInfo>

#include <shapefil.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

namespace kx::spreadsheet {

namespace {

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    failReading(path, reason);
}

// Shapelib reports through a hook; keep its last message for ours.
thread_local std::string lastShapelibError;
void captureError(const char* message)
{
    lastShapelibError = message ? message : "";
}

unsigned readU16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t readU32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Checks the header against the file before shapelib trusts it: sizes that agree with each
// other and a file long enough for every record.
void checkHeader(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        fail(path, QStringLiteral("文件不存在"));
    // Cleared so that an error left by an earlier call is not given as the reason; if the open
    // sets none, EACCES stands in.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        fail(path, readFailureReason(errno != 0 ? errno : EACCES));
    const qint64 size = file.size();
    errno = 0;
    const QByteArray head = file.read(32);
    if (file.error() != QFileDevice::NoError)
        fail(path, readFailureReason(errno != 0 ? errno : EIO));
    if (head.size() < 32)
        fail(path, QStringLiteral("文件头不完整，不是有效的DBF文件"));
    const auto* h = reinterpret_cast<const unsigned char*>(head.constData());
    const std::uint32_t records = readU32(h + 4);
    const unsigned headerLength = readU16(h + 8);
    const unsigned recordLength = readU16(h + 10);
    if (headerLength < 33 || recordLength < 1 || (headerLength - 1) / 32 < 1)
        fail(path, QStringLiteral("文件头已损坏，不是有效的DBF文件"));
    if (size < headerLength)
        fail(path, QStringLiteral("字段定义不完整，文件已截断"));
    const QByteArray fields = file.read(headerLength - 32);
    if (file.error() != QFileDevice::NoError)
        fail(path, readFailureReason(errno != 0 ? errno : EIO));
    const auto* f = reinterpret_cast<const unsigned char*>(fields.constData());
    unsigned width = 1; // the deletion flag
    int count = 0;
    // Definitions take 32 bytes each and end at 0x0D. The bound on off also ends the walk when
    // that byte is missing, so nothing past the block is read.
    for (qsizetype off = 0; off + 32 <= fields.size() && f[off] != 0x0D; off += 32, ++count) {
        const unsigned char type = f[off + 11];
        // A 'C' field with 44 in this byte and 1 in the next is 44 + 256 = 300 wide.
        unsigned w = f[off + 16];
        if (type == 'C')
            w += f[off + 17] * 256u; // long character fields keep the high byte in "decimals"
        width += w;
    }
    if (count == 0)
        fail(path, QStringLiteral("没有字段定义，不是有效的DBF文件"));
    // Only a record shorter than its fields is a contradiction; a longer one is accepted.
    if (width > recordLength)
        fail(path, QStringLiteral("字段宽度之和（%1）超过记录长度（%2），文件已损坏").arg(width).arg(recordLength));
    // Computed in 64 bits, because 100,000,000 records of 100 bytes already pass the 32-bit range.
    // Extra bytes after the last record are allowed.
    if (static_cast<std::uint64_t>(size) < headerLength + std::uint64_t(records) * recordLength)
        fail(path, QStringLiteral("文件声明%1条记录，但数据不完整，文件已截断").arg(records));
}

// Several ids share a code page. An id not listed gives 0, which codePageName treats like 936.
int ldidCodePage(int ldid)
{
    switch (ldid) {
    case 0x01:
    case 0x09:
    case 0x0B:
    case 0x0D:
    case 0x0F:
    case 0x11:
    case 0x15:
    case 0x18:
    case 0x19:
    case 0x1B:
        return 437;
    case 0x02:
    case 0x0A:
    case 0x0E:
    case 0x10:
    case 0x12:
    case 0x14:
    case 0x16:
    case 0x1A:
    case 0x1D:
    case 0x25:
    case 0x37:
        return 850;
    case 0x03:
    case 0x58:
    case 0x59: return 1252;
    case 0x08:
    case 0x17:
    case 0x66: return 865;
    case 0x13:
    case 0x7B: return 932;
    case 0x1C:
    case 0x6C: return 863;
    case 0x1F:
    case 0x22:
    case 0x23:
    case 0x40:
    case 0x64:
    case 0x87: return 852;
    case 0x24: return 860;
    case 0x26:
    case 0x65: return 866;
    case 0x4D:
    case 0x7A: return 936;
    case 0x4E:
    case 0x79: return 949;
    case 0x4F:
    case 0x78: return 950;
    case 0x50:
    case 0x7C: return 874;
    case 0x67: return 861;
    case 0x6A:
    case 0x86: return 737;
    case 0x6B:
    case 0x88: return 857;
    case 0x7D: return 1255;
    case 0x7E: return 1256;
    case 0xC8: return 1250;
    case 0xC9: return 1251;
    case 0xCA: return 1254;
    case 0xCB: return 1253;
    case 0xCC: return 1257;
    default: return 0; // none, or "the system's ANSI code page"
    }
}

QByteArray codePageName(int codePage)
{
    if (codePage == 0 || codePage == 936)
        return "GB18030"; // contains GBK; also what "the system's code page" is for our users
    return "CP" + QByteArray::number(codePage);
}

} // namespace

// Turns the declaration into an encoding name for the decoder in openDbfWorkbook. An empty result
// means UTF-8, where the bytes are only validated, so a table that declares nothing must get a
// real name and gets GB18030.
QByteArray dbfCodePageName(const char* declared)
{
    if (!declared || !*declared)
        return "GB18030";
    QByteArray text = QByteArray(declared).trimmed().toUpper();
    // "LDID/77" is 0x4D, hence 936 and GB18030. Text that is no number reads as 0 and ends at
    // GB18030 too.
    if (text.startsWith("LDID/"))
        return codePageName(ldidCodePage(text.mid(5).toInt()));
    // Tested ahead of the numeric branch, which would turn "65001" into "CP65001" instead of the
    // empty name.
    if (text == "UTF-8" || text == "UTF8" || text == "65001")
        return {};
    // The prefixes come off in turn, so "ANSI 1252", "cp1252" and "1252" all end as "CP1252".
    if (text.startsWith("ANSI ") || text.startsWith("OEM "))
        text = text.mid(text.indexOf(' ') + 1);
    if (text.startsWith("CP"))
        text = text.mid(2);
    bool numeric = false;
    const int number = text.toInt(&numeric);
    if (numeric)
        return codePageName(number);
    if (text == "GBK" || text == "GB2312" || text == "GB18030" || text == "CHINESE")
        return "GB18030";
    // A name not known here goes on in upper case, for the converter to judge.
    return text;
}

std::unique_ptr<Workbook> openDbfWorkbook(const QString& path, const ReadOptions& options)
{
    checkHeader(path);

    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    // Takes the place of the default hook, which prints to stderr.
    hooks.Error = &captureError;
    lastShapelibError.clear();
    DBFHandle dbf = DBFOpenLL(QFile::encodeName(path).constData(), "rb", &hooks);
    // Shapelib's own message is English: the user reads ours.
    if (!dbf)
        fail(path, QStringLiteral("不是有效的DBF文件，或文件已损坏"));
    // Closes the table on every way out, including the exceptions fail raises below. It is set up
    // after the null check, so it holds an open handle.
    struct Closer {
        DBFHandle h;
        ~Closer() { DBFClose(h); }
    } closer {dbf};

    const QByteArray codePage = dbfCodePageName(DBFGetCodePage(dbf));
    // A text that does not decode in the table's code page (or a wrong .cpg) is refused, as a
    // CSV file's is: a mapping must not store replacement characters for the user's codes.
    auto decode = [&](const char* raw, int row, int column) -> QString {
        const std::string_view bytes(raw ? raw : "");
        std::optional<QByteArray> utf8;
        try {
            if (codePage.isEmpty()) {
                if (isValidUtf8(bytes))
                    utf8 = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
            } else {
                utf8 = toUtf8Exactly(bytes, codePage.constData());
            }
        } catch (const Exception& e) {
            fail(path, e.message());
        }
        // An unset result means in both branches that the bytes do not fit the encoding; an
        // exception from the converter has already been reported above.
        if (!utf8)
            fail(path, QStringLiteral("第%1行第%2列：文本不是有效的%3编码（请检查文件的代码页或.cpg文件）")
                           .arg(row)
                           .arg(column)
                           .arg(codePage.isEmpty() ? QStringLiteral("UTF-8") : QString::fromLatin1(codePage)));
        return QString::fromUtf8(*utf8);
    };

    auto grid = std::make_unique<CellGrid>(QFileInfo(path).completeBaseName(), options.lastColumn);
    const int fieldCount = DBFGetFieldCount(dbf);
    std::vector<char> types(static_cast<std::size_t>(fieldCount));
    for (int i = 0; i < fieldCount; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0, decimals = 0;
        DBFGetFieldInfo(dbf, i, name, &width, &decimals);
        // The file's own type letter is kept, since the switch below handles 'L' and 'D' apart
        // from text.
        types[static_cast<std::size_t>(i)] = DBFGetNativeFieldType(dbf, i);
        grid->setCell(1, i + 1, decode(name, 1, i + 1));
    }

    // Runs apart from r, because a deleted record takes no row: if the first record is deleted,
    // the second lands in row 2. Decoding errors therefore name the sheet row, while an unreadable
    // record is named by its place in the file.
    int row = 2;
    const int recordCount = DBFGetRecordCount(dbf);
    for (int r = 0; r < recordCount; ++r) {
        if (DBFIsRecordDeleted(dbf, r))
            continue;
        for (int i = 0; i < fieldCount; ++i) {
            const char* raw = DBFReadStringAttribute(dbf, r, i);
            if (!raw)
                fail(path, QStringLiteral("第%1条记录无法读取").arg(r + 1));
            const std::string value(raw); // shapelib reuses its buffer
            Variant cell;
            switch (types[static_cast<std::size_t>(i)]) {
            case 'N':
            case 'F':
                // A null number leaves the cell empty instead of making it 0.
                if (!DBFIsAttributeNULL(dbf, r, i)) {
                    char* end = nullptr;
                    const double d = std::strtod(value.c_str(), &end);
                    // It is a number only if strtod used up the whole text: "12.5" becomes a
                    // Double, "12A" stays text. The last test rules out an empty string, where end
                    // also points at the terminator.
                    cell = (end && *end == '\0' && end != value.c_str()) ? Variant(d) : Variant(decode(value.c_str(), row, i + 1));
                }
                break;
            case 'L':
                // Any other first character, such as '?', leaves the cell empty, neither true nor
                // false.
                if (!value.empty()) {
                    const char c = value[0];
                    if (c == 'T' || c == 't' || c == 'Y' || c == 'y')
                        cell = true;
                    else if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
                        cell = false;
                }
                break;
            case 'D':
                // An empty string finds no other character either, so it counts as no date, like
                // "00000000".
                if (value.find_first_not_of(" 0") == std::string::npos) {
                    // blank or zeros: no date
                } else if (value.size() == 8 && value.find_first_not_of("0123456789") == std::string::npos) {
                    // The test for eight digits comes first, so stoi has a number to read in each
                    // slice.
                    const int y = std::stoi(value.substr(0, 4)), m = std::stoi(value.substr(4, 2)), d = std::stoi(value.substr(6, 2));
                    // "20230230" has the right form but names no day, so it is kept as text and
                    // not lost. Being all digits, it needs no decoding.
                    if (QDate(y, m, d).isValid())
                        cell = DateTime::fromCivil(y, m, d);
                    else
                        cell = QString::fromStdString(value);
                } else {
                    cell = decode(value.c_str(), row, i + 1);
                }
                break;
            // Field types without a case above, 'C' among them, are kept as text.
            default:
                if (!value.empty())
                    cell = decode(value.c_str(), row, i + 1);
                break;
            }
            grid->setCell(row, i + 1, std::move(cell));
        }
        ++row;
    }
    grid->finish();
    auto book = std::make_unique<CellGridWorkbook>();
    book->add(std::move(grid));
    return book;
}

} // namespace kx::spreadsheet
