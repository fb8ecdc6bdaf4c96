/*
 * Turns a pair of dates into the period label and the request text, each with its own date layout.
 */
#include "kxExportToSun/window/VoucherRequest.h"

#include "platform/core/xml/XmlAttributeText.h"

namespace kx {

namespace {
QString dashed(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
QString digits(const QDate& d) { return d.toString(QStringLiteral("yyyyMMdd")); }
} // namespace

QString VoucherPeriodText(const QDate& begin, const QDate& end)
{
    return dashed(begin) + QStringLiteral("至") + dashed(end);
}

QString VoucherRequestXml(const QString& fundIds, const QDate& begin, const QDate& end)
{
    // One arg() call fills all three places in a single pass, so a %2 inside fundIds stays as
    // text.
    return QStringLiteral("<Param Fundid=\"%1\" BeginDate=\"%2\" endDate=\"%3\"/>")
        .arg(XmlAttributeText(fundIds), XmlAttributeText(digits(begin)),
             XmlAttributeText(digits(end)));
}

} // namespace kx
