#include "backoffice/session/Requests.h"
#include "platform/core/ShownValue.h"

#include "platform/core/Exception.h"

#include "platform/core/XmlErrorText.h"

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
    explicit MappingRequestParser(const char* encoding) : parser_(XML_ParserCreate(encoding))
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

    MappingImportRequest parse(const char* data, std::size_t bytes, std::size_t expectedItems, int bytesPerChar)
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
                                .arg(XML_GetCurrentByteIndex(parser_) / bytesPerChar));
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
    return MappingRequestParser("UTF-8").parse(xml.data(), xml.size(), items, 1);
}

namespace {

// The request exactly as the window writes it, read where it stands: each value a view of the
// text (no copy), so a worksheet's entries cost little more than the request itself. Values
// that XML would change or refuse (references, line ends, tabs, characters it cannot carry),
// and any other form, leave it to the XML parser: nothing is read differently.
class WindowRequestReader {
public:
    explicit WindowRequestReader(QStringView xml) : xml_(xml) {}

    std::optional<MappingImportRequest> read()
    {
        static const QLatin1String names[9] = {
            QLatin1String("<Item kxCode=\""), QLatin1String("\" T1=\""), QLatin1String("\" T2=\""),
            QLatin1String("\" T3=\""), QLatin1String("\" sunCode=\""), QLatin1String("\" T4=\""),
            QLatin1String("\" T5=\""), QLatin1String("\" T6=\""), QLatin1String("\" T8=\"")};
        QStringView id;
        if (!take(QLatin1String("<Param fZtbh = \"")) || !value(id) || !take(QLatin1String("\" >")))
            return std::nullopt;
        MappingImportRequest request;
        request.items.reserve(itemsIn(xml_));
        while (xml_.mid(at_).startsWith(QLatin1String("<Item "))) {
            QStringView v[9];
            for (int i = 0; i < 9; ++i)
                if (!take(names[i]) || !value(v[i]))
                    return std::nullopt;
            if (!take(QLatin1String("\"/>")))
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
        if (!take(QLatin1String("</Param>")) || at_ != xml_.size())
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

} // namespace

MappingImportRequest parseMappingImportRequest(QStringView xml)
{
    if (std::optional<MappingImportRequest> request = WindowRequestReader(xml).read())
        return std::move(*request);
    const std::size_t items = itemsIn(xml);
    return MappingRequestParser("UTF-16LE").parse(reinterpret_cast<const char*>(xml.utf16()), static_cast<std::size_t>(xml.size()) * 2, items, 2);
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
