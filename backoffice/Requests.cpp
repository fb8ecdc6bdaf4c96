/*
 * Reads the XML of three kinds of request into plain structures, raising an exception at the first
 * fault. Each parser keeps the document in its own frame, because the nodes and attributes it
 * reads only point into it, and copies what it needs into QStrings. Ledger set numbers and dates
 * are fully checked here. The codes of mapping items are taken as they stand;
 * MappingStore::normalised is what trims and checks such entries.
 */
#include "backoffice/Requests.h"
#include "platform/core/ShownValue.h"

#include "platform/core/Exception.h"

#include <pugixml.hpp>
#include <algorithm>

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

// The returned node belongs to doc, which the caller must keep alive while using it. The xml
// buffer itself is copied by load_buffer.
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

// Only a missing attribute raises; one that is present but empty passes.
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
    // Eight characters are not enough: 2024-1-5 has eight too and is refused for its hyphens. The
    // calendar is checked by QDate, which makes 20240230 invalid.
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
    // The digit test refuses signs, so "+5" fails although toInt would take it. The emptiness test
    // is needed because all_of is true for an empty range.
    bool ok = !v.isEmpty() && std::all_of(v.begin(), v.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    const int id = ok ? v.toInt(&ok) : 0;
    // toInt clears ok on overflow, so 2147483648 is refused, as is 0, while 007 gives 7.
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

MappingImportRequest parseMappingImportRequest(std::string_view xml)
{
    pugi::xml_document doc;
    const pugi::xml_node param = parseParam(doc, xml);
    MappingImportRequest request;
    request.ledgerSetId = parseLedgerSetId(required(param, "fZtbh"));
    // The order must match MappingEntry::t, where the last place, t[6], is T8.
    static const char* const analysis[7] = {"T1", "T2", "T3", "T4", "T5", "T6", "T8"};
    int number = 0;
    for (const pugi::xml_node& child : param.children()) {
        if (child.type() != pugi::node_element)
            continue;
        // Counts elements only, not comments or text between them. As each counted element becomes
        // one entry, the number agrees with the item numbers that MappingStore::normalised
        // reports.
        ++number;
        if (std::string_view(child.name()) != "Item")
            throw Exception(QStringLiteral("第%1项不是Item元素").arg(number));
        MappingEntry e;
        // A missing attribute reads as an empty text here instead of raising, unlike with
        // required().
        e.kxCode = text(child.attribute("kxCode"));
        e.sunCode = text(child.attribute("sunCode"));
        for (int k = 0; k < 7; ++k)
            e.t[k] = text(child.attribute(analysis[k]));
        request.items.push_back(std::move(e));
    }
    return request;
}

VoucherRequest parseVoucherRequest(std::string_view xml)
{
    pugi::xml_document doc;
    const pugi::xml_node param = parseParam(doc, xml);
    VoucherRequest request;
    const QString codes = required(param, "Fundid");
    request.begin = parseDate(required(param, "BeginDate"), QStringLiteral("开始日期"));
    request.end = parseDate(required(param, "endDate"), QStringLiteral("结束日期"));
    // Blank pieces and repeats are dropped and the first order is kept: "A01, A02,,A01" gives A01
    // and A02. A text of commas alone leaves the list empty without raising.
    for (const QString& piece : codes.split(u',')) {
        const QString code = piece.trimmed();
        if (!code.isEmpty() && !request.ledgerSetCodes.contains(code))
            request.ledgerSetCodes << code;
    }
    return request;
}

} // namespace kx::backoffice
