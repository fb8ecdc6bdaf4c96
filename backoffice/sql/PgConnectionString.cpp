/*
 * Reads a connection string, as keyword=value pairs or as a URI, by libpq's own parser, and sorts
 * what it gives. The params keep all keywords for calls to libpq, the host, port, user and
 * database as fields, and the rest as an option text for Qt's driver. A password in the string is
 * refused, and bad input raises an Exception.
 */
#include "backoffice/sql/PgConnectionString.h"

#include "platform/core/base/Exception.h"
#include "platform/core/values/ShownValue.h"

#include <QRegularExpression>
#include <libpq-fe.h>
#include <memory>

namespace kx::backoffice {
namespace {

[[noreturn]] void malformed(const QString& why)
{
    throw Exception(QStringLiteral("PostgreSQL连接串格式错误：%1").arg(why));
}

// libpq's reason in the user's words; its own text is English (or whatever its translation
// makes of it), so only the offending piece is taken from it.
QString reasonOf(const QString& libpqText)
{
    // english is a regular expression looked for in libpq's message, words the UTF-8 text shown
    // instead. Where words has %1, the expression must have a group to fill it.
    struct Pattern {
        const char* english;
        const char* words;
    };
    // The delimiter "re" is needed because some expressions contain a bracket followed by a quote,
    // which would end a plain raw string.
    static const Pattern patterns[] = {
        {R"re(missing "=" after "(.*)" in connection info string)re", "关键字[%1]后缺少“=”"},
        {R"re(unterminated quoted string)re", "有未结束的引号"},
        {R"re(invalid connection option "(.*)")re", "关键字[%1]无效"},
        {R"re(invalid URI query parameter: "(.*)")re", "URI中的参数[%1]无效"},
        {R"re(invalid percent-encoded token: "(.*)")re", "URI中的百分号编码[%1]无效"},
        {R"re(key/value separator "=" in URI query parameter: "(.*)")re", "URI中的参数[%1]写法有误"},
        {R"re(IPv6 host address)re", "URI中的IPv6地址写法有误"},
        {R"re(unexpected character .* in URI)re", "URI中有不应出现的字符"},
    };
    // The first match wins. A message about a missing "=" after "abc" gives the first text with
    // abc in the brackets; a message that matches nothing, such as a translated one, gets the
    // general text below.
    for (const Pattern& p : patterns) {
        const QRegularExpressionMatch m = QRegularExpression(QString::fromLatin1(p.english)).match(libpqText);
        if (!m.hasMatch())
            continue;
        const QString words = QString::fromUtf8(p.words);
        return words.contains(QLatin1String("%1")) ? words.arg(shownValue(m.captured(1))) : words;
    }
    return QStringLiteral("无法解析（请按“关键字=值”或postgresql:// URI的格式书写）");
}

struct OptionsFree {
    void operator()(PQconninfoOption* o) const { PQconninfoFree(o); }
};

// In libpq's quoting a backslash goes before each quote and backslash, so it's becomes 'it\'s'.
// Blanks need nothing more than the outer quotes.
QString quoted(const QString& value)
{
    QString out = QStringLiteral("'");
    for (QChar c : value) {
        if (c == u'\'' || c == u'\\')
            out += u'\\';
        out += c;
    }
    out += u'\'';
    return out;
}

// One port, or a list of them for a list of hosts: numbers, or empty for the default.
void requirePorts(const QString& value)
{
    // "5432,,5433" passes, the empty place standing for the default; "5432,0" and "5432,70000"
    // raise with the whole list in the text.
    for (const QString& port : value.split(u',')) {
        if (port.isEmpty())
            continue;
        bool ok = false;
        const int n = port.toInt(&ok);
        if (!ok || n <= 0 || n > 65535)
            malformed(QStringLiteral("端口[%1]无效").arg(shownValue(value)));
    }
}

} // namespace

PgConnectionParams parsePgConnectionString(const QString& text)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        malformed(QStringLiteral("连接串为空"));
    char* error = nullptr;
    const std::unique_ptr<PQconninfoOption, OptionsFree> options(PQconninfoParse(s.toUtf8().constData(), &error));
    if (!options) {
        // Without a text libpq ran out of memory.
        const QString why = error ? reasonOf(QString::fromUtf8(error).trimmed()) : QStringLiteral("内存不足");
        // The message is libpq's memory and is freed here because malformed does not return; why
        // already holds its own copy.
        PQfreemem(error);
        malformed(why);
    }

    PgConnectionParams params;
    QStringList connectOptions;
    // libpq lists every keyword it knows and ends with a null one. Those that the string does not
    // give have no value and are skipped, so defaults do not enter the params.
    for (const PQconninfoOption* o = options.get(); o->keyword; ++o) {
        if (!o->val)
            continue;
        const QString key = QString::fromUtf8(o->keyword);
        const QString value = QString::fromUtf8(o->val);
        // Refused before anything is stored, so that no password gets into keywords or the option
        // text.
        if (key == QLatin1String("password"))
            throw Exception(QStringLiteral("连接串中不允许写密码(password)：请把密码写入PostgreSQL的密码文件(.pgpass)或服务文件(pg_service.conf)"));
        params.keywords.emplace_back(key, value);
        if (key == QLatin1String("host")) {
            params.host = value;
        } else if (key == QLatin1String("dbname")) {
            params.dbname = value;
        } else if (key == QLatin1String("user")) {
            params.user = value;
        } else if (key == QLatin1String("port") && !value.contains(u',')) {
            // A single port goes into the number field. A list such as "5432,5433" does not fit
            // there and goes below as an option, leaving the field untouched.
            requirePorts(value);
            params.port = value.toInt();
        } else {
            if (key == QLatin1String("port"))
                requirePorts(value);
            // Qt's driver splits its options at ';', so such a value cannot be passed intact.
            if (value.contains(u';'))
                malformed(QStringLiteral("关键字[%1]的值不能含“;”").arg(key));
            // For example sslmode='require'; several such pairs are joined by semicolons below.
            connectOptions << key + u'=' + quoted(value);
        }
    }
    params.connectOptions = connectOptions.join(u';');
    return params;
}

} // namespace kx::backoffice
