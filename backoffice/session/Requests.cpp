#include "backoffice/session/Requests.h"
#include "platform/core/values/ShownValue.h"

#include "platform/core/base/Exception.h"

#include "platform/core/xml/XmlErrorText.h"

#include <QByteArrayView>
#include <expat.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <optional>

namespace kx::backoffice {
namespace {

// The parser's own description is English; the user reads what went wrong in our words.
QString parseFault(pugi::xml_parse_status status)
{
    switch (status) {
    case pugi::status_out_of_memory:
        return QStringLiteral("内存不足");
    case pugi::status_bad_start_element:
    case pugi::status_bad_end_element:
    case pugi::status_end_element_mismatch:
    case pugi::status_unrecognized_tag:
        return QStringLiteral("元素不完整或不匹配");
    case pugi::status_bad_attribute:
        return QStringLiteral("属性写法错误");
    case pugi::status_bad_pcdata:
    case pugi::status_bad_cdata:
        return QStringLiteral("文本含有不能识别的内容");
    case pugi::status_no_document_element:
        return QStringLiteral("没有根元素");
    default:
        return QStringLiteral("结构错误");
    }
}

pugi::xml_node parseParam(pugi::xml_document& doc, std::string_view xml)
{
    const pugi::xml_parse_result result =
        doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result)
        throw Exception(QStringLiteral("请求参数不是有效的XML：%1（位置%2）")
                            .arg(parseFault(result.status))
                            .arg(result.offset));
    pugi::xml_node param = doc.document_element();
    if (std::string_view(param.name()) != "Param")
        throw Exception(QStringLiteral("请求参数缺少Param元素"));
    return param;
}

QString text(const pugi::xml_attribute& a)
{
    return QString::fromUtf8(a.value());
}

QString required(const pugi::xml_node& node, const char* name)
{
    const pugi::xml_attribute a = node.attribute(name);
    if (!a)
        throw Exception(QStringLiteral("请求参数缺少属性[%1]").arg(QLatin1String(name)));
    return text(a);
}

QDate parseDate(const QString& value, const QString& what)
{
    const QString v = value.trimmed();
    bool digits = v.size() == 8 && std::all_of(v.begin(), v.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    const QDate date = digits ? QDate(v.left(4).toInt(), v.mid(4, 2).toInt(), v.mid(6, 2).toInt()) : QDate();
    if (!date.isValid())
        throw Exception(QStringLiteral("%1[%2]格式错误，应为yyyymmdd").arg(what, shownValue(value)));
    return date;
}

} // namespace

int parseLedgerSetId(const QString& value)
{
    const QString v = value.trimmed();
    bool ok = !v.isEmpty() && std::all_of(v.begin(), v.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    const int id = ok ? v.toInt(&ok) : 0;
    if (!ok || id <= 0)
        throw Exception(QStringLiteral("账套编号[%1]无效").arg(shownValue(value)));
    return id;
}

FundIdRequest parseFundIdRequest(std::string_view xml)
{
    pugi::xml_document doc;
    const pugi::xml_node param = parseParam(doc, xml);
    return {required(param, "fundName").trimmed()};
}

namespace {

// How many items a request text holds at most, to make room for them at once (an empty text
// counts no match, where Qt's count says -1).
template<typename Text>
std::size_t itemsIn(Text text)
{
    const qsizetype n = text.isEmpty() ? 0 : text.count(QLatin1String("<Item"));
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// The mapping request is the one that grows with a worksheet: it is parsed as it streams
// through Expat, each item straight into its entry, with no document tree beside it.
class MappingRequestParser {
public:
    MappingRequestParser() : parser_(XML_ParserCreate("UTF-8"))
    {
        if (!parser_)
            throw Exception(QStringLiteral("内存不足"));
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &MappingRequestParser::onStart, &MappingRequestParser::onEnd);
        // A request has no business with document type definitions: none is read.
        XML_SetStartDoctypeDeclHandler(parser_, [](void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
            static_cast<MappingRequestParser*>(self)->stop(QStringLiteral("请求参数不是有效的XML：不允许文档类型定义"));
        });
    }
    ~MappingRequestParser() { XML_ParserFree(parser_); }
    MappingRequestParser(const MappingRequestParser&) = delete;
    MappingRequestParser& operator=(const MappingRequestParser&) = delete;

    MappingImportRequest parse(const char* data, std::size_t bytes, std::size_t expectedItems)
    {
        request_.items.reserve(expectedItems);
        const XML_Status status = XML_Parse(parser_, data, static_cast<int>(bytes), XML_TRUE);
        if (!error_.isEmpty())
            throw Exception(error_);
        if (status != XML_STATUS_OK) {
            // Inside Param the fault lies in the item after those read.
            const QString where = depth_ >= 1 ? QStringLiteral("第%1项").arg(number_ + 1) : QString();
            throw Exception(QStringLiteral("请求参数不是有效的XML：%1%2（位置%3）")
                                .arg(where, xmlErrorText(XML_GetErrorCode(parser_)))
                                .arg(charactersBefore(data, XML_GetCurrentByteIndex(parser_))));
        }
        return std::move(request_);
    }

private:
    static const char* attribute(const XML_Char** attributes, const char* name)
    {
        for (int i = 0; attributes[i]; i += 2)
            if (std::strcmp(attributes[i], name) == 0)
                return attributes[i + 1];
        return nullptr;
    }
    static QString text(const char* utf8) { return utf8 ? QString::fromUtf8(utf8) : QString(); }
    // The position the parser stopped at, in characters.
    static qsizetype charactersBefore(const char* data, XML_Index index)
    {
        qsizetype characters = 0;
        for (XML_Index i = 0; i < index; ++i)
            characters += (static_cast<unsigned char>(data[i]) & 0xC0) != 0x80;
        return characters;
    }

    void stop(const QString& message)
    {
        if (error_.isEmpty())
            error_ = message;
        XML_StopParser(parser_, XML_FALSE);
    }

    void start(const char* name, const XML_Char** attributes)
    {
        ++depth_;
        if (depth_ == 1) {
            if (std::strcmp(name, "Param") != 0)
                throw Exception(QStringLiteral("请求参数缺少Param元素"));
            const char* id = attribute(attributes, "fZtbh");
            if (!id)
                throw Exception(QStringLiteral("请求参数缺少属性[fZtbh]"));
            request_.ledgerSetId = parseLedgerSetId(text(id));
            return;
        }
        if (depth_ != 2)
            return; // what lies inside an item is not read
        ++number_;
        if (std::strcmp(name, "Item") != 0)
            throw Exception(QStringLiteral("第%1项不是Item元素").arg(number_));
        static const char* const analysis[7] = {"T1", "T2", "T3", "T4", "T5", "T6", "T8"};
        MappingEntry e;
        for (int i = 0; attributes[i]; i += 2) {
            const char* n = attributes[i];
            if (std::strcmp(n, "kxCode") == 0) {
                e.kxCode = text(attributes[i + 1]);
            } else if (std::strcmp(n, "sunCode") == 0) {
                e.sunCode = text(attributes[i + 1]);
            } else {
                for (int k = 0; k < 7; ++k)
                    if (std::strcmp(n, analysis[k]) == 0)
                        e.t[k] = text(attributes[i + 1]);
            }
        }
        request_.items.push_back(std::move(e));
    }

    // Handlers must not let exceptions cross Expat's C frames.
    static void onStart(void* self, const XML_Char* name, const XML_Char** attributes)
    {
        auto* p = static_cast<MappingRequestParser*>(self);
        try {
            p->start(name, attributes);
        } catch (const Exception& e) {
            p->stop(e.message());
        } catch (...) {
            p->stop(QStringLiteral("内存不足"));
        }
    }
    static void onEnd(void* self, const XML_Char*) { --static_cast<MappingRequestParser*>(self)->depth_; }

    XML_Parser parser_;
    MappingImportRequest request_;
    QString error_;
    int depth_ = 0;
    int number_ = 0;
};

} // namespace

MappingImportRequest parseMappingImportRequest(std::string_view xml)
{
    const std::size_t items = itemsIn(QByteArrayView(xml.data(), static_cast<qsizetype>(xml.size())));
    return MappingRequestParser().parse(xml.data(), xml.size(), items);
}

namespace {

// The attributes of an item in the order and spacing the window writes them.
constexpr std::string_view itemParts[9] = {"<Item kxCode=\"", "\" T1=\"", "\" T2=\"", "\" T3=\"", "\" sunCode=\"",
                                           "\" T4=\"", "\" T5=\"", "\" T6=\"", "\" T8=\""};
constexpr std::string_view itemEnd = "\"/>";
constexpr std::string_view paramHead = "<Param fZtbh = \"";
constexpr std::string_view paramHeadEnd = "\" >";
constexpr std::string_view paramEnd = "</Param>";

QLatin1String latin1(std::string_view text)
{
    return QLatin1String(text.data(), static_cast<qsizetype>(text.size()));
}

// The request exactly as the window writes it, read where it stands: each value a view of the
// text (no copy), so a worksheet's entries cost little more than the request itself. Values
// that XML would change or refuse (references, line ends, tabs, characters it cannot carry),
// and any other form, leave it to the XML parser: nothing is read differently.
class WindowRequestReader {
public:
    explicit WindowRequestReader(QStringView xml) : xml_(xml) {}

    std::optional<MappingImportRequest> read()
    {
        QStringView id;
        if (!take(latin1(paramHead)) || !value(id) || !take(latin1(paramHeadEnd)))
            return std::nullopt;
        MappingImportRequest request;
        request.items.reserve(itemsIn(xml_));
        while (xml_.mid(at_).startsWith(QLatin1String("<Item "))) {
            QStringView v[9];
            for (int i = 0; i < 9; ++i)
                if (!take(latin1(itemParts[i])) || !value(v[i]))
                    return std::nullopt;
            if (!take(latin1(itemEnd)))
                return std::nullopt;
            MappingEntry e;
            e.kxCode = view(v[0]);
            e.t[0] = view(v[1]);
            e.t[1] = view(v[2]);
            e.t[2] = view(v[3]);
            e.sunCode = view(v[4]);
            for (int k = 3; k < 7; ++k)
                e.t[k] = view(v[k + 2]);
            request.items.push_back(std::move(e));
        }
        if (!take(latin1(paramEnd)) || at_ != xml_.size())
            return std::nullopt;
        request.ledgerSetId = parseLedgerSetId(id.toString());
        return request;
    }

private:
    bool take(QLatin1String text)
    {
        if (!xml_.mid(at_).startsWith(text))
            return false;
        at_ += text.size();
        return true;
    }
    // Up to the closing quote; false for a character that XML reads otherwise than it stands.
    bool value(QStringView& out)
    {
        const qsizetype begin = at_;
        for (; at_ < xml_.size(); ++at_) {
            const char16_t u = xml_[at_].unicode();
            if (u == u'"') {
                out = xml_.mid(begin, at_ - begin);
                return true;
            }
            if (u < 0x20 || u == u'&' || u == u'<' || (u >= 0xD800 && u <= 0xDFFF) || u >= 0xFFFE)
                return false;
        }
        return false;
    }
    static QString view(QStringView v) { return v.isEmpty() ? QString() : QString::fromRawData(v.data(), v.size()); }

    QStringView xml_;
    qsizetype at_ = 0;
};

// The text as UTF-8 for the parser, a lone surrogate as a byte no UTF-8 has, which the parser
// refuses where it stands, as it refuses the surrogate in UTF-16.
std::string parserText(QStringView xml)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(xml.size()) + static_cast<std::size_t>(xml.size()) / 2);
    const qsizetype n = xml.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = xml[i].unicode();
        if (u < 0x80) {
            out += char(u);
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(xml[i + 1].unicode())) {
            const char32_t c = QChar::surrogateToUcs4(u, xml[i + 1].unicode());
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
            ++i;
        } else if (QChar::isSurrogate(u)) {
            out += char(0xFF);
        } else if (u < 0x800) {
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else {
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

} // namespace

MappingImportRequest parseMappingImportRequest(QStringView xml)
{
    if (std::optional<MappingImportRequest> request = WindowRequestReader(xml).read())
        return std::move(*request);
    // Any other form through the parser's UTF-8 road, as the bytes are: Expat tells some name
    // characters apart otherwise in UTF-16 (U+00B5 in an attribute's name).
    return parseMappingImportRequest(std::string_view(parserText(xml)));
}

namespace {

// Looks the window's UTF-8 text through: the same form as WindowRequestReader, every value
// valid UTF-8 of characters that stand in XML as they are.
class Utf8WindowForm {
public:
    explicit Utf8WindowForm(std::string_view xml) : xml_(xml) {}

    bool take(std::string_view text)
    {
        if (xml_.substr(at_, text.size()) != text)
            return false;
        at_ += text.size();
        return true;
    }
    bool startsWith(std::string_view text) const { return xml_.substr(at_, text.size()) == text; }
    bool atEnd() const { return at_ == xml_.size(); }
    std::size_t at() const { return at_; }

    // Up to the closing quote.
    bool value(std::string_view& out)
    {
        const std::size_t begin = at_;
        const std::size_t n = xml_.size();
        while (at_ < n) {
            const unsigned char c = static_cast<unsigned char>(xml_[at_]);
            if (c < 0x80) {
                if (c == '"') {
                    out = xml_.substr(begin, at_ - begin);
                    return true;
                }
                if (c < 0x20 || c == '&' || c == '<')
                    return false;
                ++at_;
                continue;
            }
            const std::size_t bytes = sequence(at_);
            if (bytes == 0)
                return false;
            at_ += bytes;
        }
        return false;
    }

private:
    std::uint8_t byte(std::size_t i) const { return i < xml_.size() ? static_cast<std::uint8_t>(xml_[i]) : 0; }
    static bool continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

    // The length of the UTF-8 sequence of a character XML carries starting at i, or 0: no
    // overlong forms, surrogates, U+FFFE, U+FFFF or values past U+10FFFF.
    std::size_t sequence(std::size_t i) const
    {
        const std::uint8_t lead = byte(i), b1 = byte(i + 1);
        if (lead >= 0xC2 && lead <= 0xDF)
            return continuation(b1) ? 2 : 0;
        if (lead >= 0xE0 && lead <= 0xEF) {
            const std::uint8_t b2 = byte(i + 2);
            if (!continuation(b1) || !continuation(b2))
                return 0;
            if ((lead == 0xE0 && b1 < 0xA0) || (lead == 0xED && b1 >= 0xA0))
                return 0;
            if (lead == 0xEF && b1 == 0xBF && b2 >= 0xBE)
                return 0;
            return 3;
        }
        if (lead >= 0xF0 && lead <= 0xF4) {
            if (!continuation(b1) || !continuation(byte(i + 2)) || !continuation(byte(i + 3)))
                return 0;
            if ((lead == 0xF0 && b1 < 0x90) || (lead == 0xF4 && b1 >= 0x90))
                return 0;
            return 4;
        }
        return 0;
    }

    std::string_view xml_;
    std::size_t at_ = 0;
};

} // namespace

std::optional<MappingRequestRows> MappingRequestRows::read(std::string_view xml)
{
    Utf8WindowForm form(xml);
    std::string_view id;
    if (!form.take(paramHead) || !form.value(id) || !form.take(paramHeadEnd))
        return std::nullopt;
    const std::size_t first = form.at();
    std::size_t items = 0;
    while (form.startsWith(itemParts[0])) {
        std::string_view v;
        for (const std::string_view part : itemParts)
            if (!form.take(part) || !form.value(v))
                return std::nullopt;
        if (!form.take(itemEnd))
            return std::nullopt;
        ++items;
    }
    if (!form.take(paramEnd) || !form.atEnd())
        return std::nullopt;
    const int ledgerSetId = parseLedgerSetId(QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size())));
    return MappingRequestRows(xml, first, items, ledgerSetId);
}

MappingRequestRows::MappingRequestRows(std::string_view xml, std::size_t firstItem, std::size_t items, int ledgerSetId)
    : xml_(xml), firstItem_(firstItem), items_(items), ledgerSetId_(ledgerSetId)
{
    restart();
}

void MappingRequestRows::restart()
{
    at_ = firstItem_;
    left_ = items_;
}

bool MappingRequestRows::next(MappingRowTexts& row)
{
    if (left_ == 0)
        return false;
    // The form was looked through: each value runs to the next quote.
    std::string_view v[9];
    for (int i = 0; i < 9; ++i) {
        at_ += itemParts[i].size();
        const std::size_t end = xml_.find('"', at_);
        v[i] = xml_.substr(at_, end - at_);
        at_ = end;
    }
    at_ += itemEnd.size();
    --left_;
    row.kxCode = v[0];
    row.t[0] = v[1];
    row.t[1] = v[2];
    row.t[2] = v[3];
    row.sunCode = v[4];
    for (int k = 3; k < 7; ++k)
        row.t[k] = v[k + 2];
    return true;
}

VoucherRequest parseVoucherRequest(std::string_view xml)
{
    pugi::xml_document doc;
    const pugi::xml_node param = parseParam(doc, xml);
    VoucherRequest request;
    const QString codes = required(param, "Fundid");
    request.begin = parseDate(required(param, "BeginDate"), QStringLiteral("开始日期"));
    request.end = parseDate(required(param, "endDate"), QStringLiteral("结束日期"));
    for (const QString& piece : codes.split(u',')) {
        const QString code = piece.trimmed();
        if (!code.isEmpty() && !request.ledgerSetCodes.contains(code))
            request.ledgerSetCodes << code;
    }
    return request;
}

} // namespace kx::backoffice
