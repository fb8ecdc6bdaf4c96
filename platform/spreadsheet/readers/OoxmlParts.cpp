/*
 * Parses the small parts of an Excel package that the sheets depend on: relationships, the sheet
 * list, shared strings and cell formats. Each parser collects its results in public members while
 * the XML streams through its handlers, and callers read them after parsing. Order carries meaning
 * in two of them: shared strings and cell formats are referred to by position, so each item must
 * add exactly one entry. The free functions handle part names, escaped text and cell references.
 */
#include "platform/spreadsheet/readers/OoxmlParts.h"

#include "platform/spreadsheet/FormatCode.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace kx::spreadsheet::ooxml {

namespace {

// Transitional and strict files use different URIs for the same relationship type but agree on the
// last segment, so comparing that covers both. Text without a slash is kept whole.
std::string lastSegment(const char* uri)
{
    std::string_view v(uri);
    const auto slash = v.rfind('/');
    return std::string(slash == std::string_view::npos ? v : v.substr(slash + 1));
}

bool isTrue(const char* value)
{
    return value && (std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// An empty name stands for the package itself and gives "_rels/.rels".
QString relationshipsPartOf(const QString& partName)
{
    const qsizetype slash = partName.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : partName.left(slash + 1);
    return folder + QStringLiteral("_rels/") + partName.mid(slash + 1) + QStringLiteral(".rels");
}

// From "xl/workbook.xml", the target "../media/a.png" starts with the folder "xl", drops it at
// ".." and gives "media/a.png". An empty source splits into one empty segment, so removing the
// last one is valid there too.
QString resolveTarget(const QString& sourcePart, const QString& target)
{
    QStringList segments;
    if (!target.startsWith(QLatin1Char('/'))) {
        segments = sourcePart.split(QLatin1Char('/'));
        segments.removeLast(); // the source part's own name
    }
    for (const QString& s : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (s == QLatin1String("."))
            continue;
        if (s == QLatin1String("..")) {
            // A ".." beyond the package root is ignored.
            if (!segments.isEmpty())
                segments.removeLast();
            continue;
        }
        segments.append(s);
    }
    return segments.join(QLatin1Char('/'));
}

// The pointer refers into the vector, so it holds only as long as relationships is not changed;
// null when the id is unknown.
const Relationship* RelationshipsParser::find(const std::string& id) const
{
    for (const Relationship& r : relationships)
        if (r.id == id)
            return &r;
    return nullptr;
}

// Expects the shortened type, such as "styles", and gives the first match in document order.
const Relationship* RelationshipsParser::findType(const std::string& type) const
{
    for (const Relationship& r : relationships)
        if (r.type == type)
            return &r;
    return nullptr;
}

void RelationshipsParser::startElement(std::string_view name, Attributes attributes)
{
    if (name != "Relationship")
        return;
    const char* id = attribute(attributes, "Id");
    const char* type = attribute(attributes, "Type");
    const char* target = attribute(attributes, "Target");
    const char* mode = attribute(attributes, "TargetMode");
    // External targets are not parts of the package, so they must not be resolved to a part name;
    // entries lacking an attribute are skipped as well.
    if (!id || !type || !target || (mode && std::strcmp(mode, "External") == 0))
        return;
    relationships.push_back(Relationship {id, lastSegment(type), resolveTarget(source_, QString::fromUtf8(target))});
}

void WorkbookPartParser::startElement(std::string_view name, Attributes attributes)
{
    if (name == "workbookPr") {
        date1904 = isTrue(attribute(attributes, "date1904"));
    } else if (name == "sheet") {
        const char* sheetName = attribute(attributes, "name");
        const char* rid = attribute(attributes, "id"); // r:id
        if (!sheetName || !rid)
            fail(QStringLiteral("工作表缺少名称或关系"));
        sheets.push_back(SheetEntry {QString::fromUtf8(sheetName), rid});
    }
}

void SharedStringsParser::startElement(std::string_view name, Attributes)
{
    if (name == "si") {
        inItem_ = true;
        current_.clear();
    } else if (name == "rPh") {
        // Phonetic runs hold "t" elements of their own, which the depth keeps out of the item's
        // text.
        ++phoneticDepth_;
    } else if (name == "t" && inItem_ && phoneticDepth_ == 0) {
        inText_ = true;
    }
}

void SharedStringsParser::endElement(std::string_view name)
{
    if (name == "si") {
        // Empty items are added too, since cells refer to strings by index and a gap would shift
        // all later ones. Decoding waits until the runs are joined.
        strings->add(decodeOoxmlText(current_));
        inItem_ = false;
    } else if (name == "rPh") {
        --phoneticDepth_;
    } else if (name == "t") {
        inText_ = false;
    }
}

void SharedStringsParser::characters(std::string_view text)
{
    if (inText_)
        current_.append(text);
}

void StylesParser::startElement(std::string_view name, Attributes attributes)
{
    if (name == "numFmt") {
        const char* id = attribute(attributes, "numFmtId");
        const char* code = attribute(attributes, "formatCode");
        if (id && code)
            customFormats_[static_cast<unsigned>(std::strtoul(id, nullptr, 10))] = QString::fromUtf8(code);
    } else if (name == "cellXfs") {
        // "xf" elements also occur in cellStyleXfs; counting those would shift the indexes that
        // cells use.
        inCellXfs_ = true;
    } else if (name == "xf" && inCellXfs_) {
        const char* id = attribute(attributes, "numFmtId");
        const unsigned formatId = id ? static_cast<unsigned>(std::strtoul(id, nullptr, 10)) : 0;
        // The lookup happens while streaming, so the numFmt elements have to come before cellXfs,
        // as the format orders them.
        const auto custom = customFormats_.find(formatId);
        // A code written in the file decides, also when it is given to a built-in id.
        const bool date = custom != customFormats_.end()
                              ? isDateFormatCode(custom->second)
                              : isBuiltInDateFormat(static_cast<std::uint16_t>(std::min(formatId, 0xFFFFu)));
        dateFormatOfXf.push_back(date);
    }
}

void StylesParser::endElement(std::string_view name)
{
    if (name == "cellXfs")
        inCellXfs_ = false;
}

// An escape takes seven characters: "_x000D_" becomes character 13, and i moves on by 6 plus the
// loop's own step. An escaped underscore protects literal text: "_x005F_x000D_" gives "_x000D_",
// because the decoded underscore is not looked at again. Anything that does not fit the pattern is
// copied as it stands.
QString decodeOoxmlText(std::string_view utf8)
{
    if (utf8.find("_x") == std::string_view::npos)
        return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '_' && i + 6 < utf8.size() && utf8[i + 1] == 'x' && utf8[i + 6] == '_') {
            int code = 0;
            bool ok = true;
            for (std::size_t k = 2; k < 6; ++k) {
                const int h = hexValue(utf8[i + k]);
                if (h < 0) {
                    ok = false;
                    break;
                }
                code = code * 16 + h;
            }
            if (ok) {
                const QByteArray ch = QString(QChar(static_cast<char16_t>(code))).toUtf8();
                out.append(ch.constData(), static_cast<std::size_t>(ch.size()));
                i += 6;
                continue;
            }
        }
        out.push_back(utf8[i]);
    }
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

// Letters are read as base 26 without a zero: in "AB12", A gives 1 and B gives 1 * 26 + 2 = 28,
// with row 12. The bounds keep the numbers within int and are wider than a real sheet, so callers
// cannot take them for the sheet limits. On false, row and column are left untouched.
bool parseCellReference(std::string_view ref, int& row, int& column)
{
    std::size_t i = 0;
    long col = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') {
        col = col * 26 + (ref[i] - 'A' + 1);
        if (col > 1'000'000)
            return false;
        ++i;
    }
    while (i < ref.size() && ref[i] >= 'a' && ref[i] <= 'z') { // lenient: lower-case letters
        col = col * 26 + (ref[i] - 'a' + 1);
        if (col > 1'000'000)
            return false;
        ++i;
    }
    if (col == 0 || i == ref.size())
        return false;
    long r = 0;
    const auto [end, ec] = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
    // The digits must reach the end of the text, so "B12x" and "B1:C2" are refused.
    if (ec != std::errc() || end != ref.data() + ref.size() || r < 1 || r > 10'000'000)
        return false;
    row = static_cast<int>(r);
    column = static_cast<int>(col);
    return true;
}

} // namespace kx::spreadsheet::ooxml
