/*
 * Reads a PostgreSQL connection string, in keyword or URI form, into the separate settings that
 * Qt's driver wants. Both parsers reduce their form to the same ordered list of key and value
 * pairs, so one loop applies the rules to either. That loop refuses a password, takes out host,
 * port, dbname and user, and packs the remaining keywords into the option text. Any error ends the
 * parse with an exception, so no partial result is returned.
 */
#include "backoffice/PgConnectionString.h"

#include "platform/core/Exception.h"
#include "platform/core/ShownValue.h"

#include <QUrl>
#include <QUrlQuery>
#include <utility>
#include <vector>

namespace kx::backoffice {
namespace {

using Pairs = std::vector<std::pair<QString, QString>>;

[[noreturn]] void malformed(const QString& why)
{
    throw Exception(QStringLiteral("PostgreSQL连接串格式错误：%1").arg(why));
}

// Splits text such as host=db port = 5433 into pairs, with spaces allowed around the equals sign.
// A value is either bare, ending at the next space, or in single quotes, where it may hold spaces
// or be empty.
Pairs parseKeywords(const QString& s)
{
    Pairs pairs;
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto skipSpace = [&] { while (i < n && s[i].isSpace()) ++i; };
    while (true) {
        skipSpace();
        if (i >= n)
            break;
        const qsizetype start = i;
        while (i < n && !s[i].isSpace() && s[i] != u'=')
            ++i;
        const QString key = s.mid(start, i - start);
        skipSpace();
        if (i >= n || s[i] != u'=')
            malformed(QStringLiteral("关键字[%1]后缺少“=”").arg(shownValue(key)));
        ++i;
        skipSpace();
        QString value;
        if (i < n && s[i] == u'\'') {
            ++i;
            bool closed = false;
            while (i < n) {
                // A backslash takes the next character literally, so an escaped quote does not end
                // the value. This has to be tested before the closing quote.
                if (s[i] == u'\\' && i + 1 < n) {
                    value += s[i + 1];
                    i += 2;
                } else if (s[i] == u'\'') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    value += s[i++];
                }
            }
            if (!closed)
                malformed(QStringLiteral("关键字[%1]的值缺少结束引号").arg(shownValue(key)));
        } else {
            while (i < n && !s[i].isSpace()) {
                if (s[i] == u'\\' && i + 1 < n) {
                    value += s[i + 1];
                    i += 2;
                } else {
                    value += s[i++];
                }
            }
        }
        // Reached by input such as =x, where the key scan stops at once on the equals sign.
        if (key.isEmpty())
            malformed(QStringLiteral("缺少关键字"));
        pairs.emplace_back(key, value);
    }
    return pairs;
}

Pairs parseUri(const QString& s)
{
    const QUrl url(s, QUrl::StrictMode);
    if (!url.isValid())
        malformed(url.errorString());
    Pairs pairs;
    // The password is passed on as a pair so that the caller's check refuses it in this form too.
    if (!url.password().isEmpty())
        pairs.emplace_back(QStringLiteral("password"), url.password());
    if (!url.host().isEmpty())
        pairs.emplace_back(QStringLiteral("host"), url.host());
    // QUrl reports a missing port as -1.
    if (url.port() != -1)
        pairs.emplace_back(QStringLiteral("port"), QString::number(url.port()));
    if (!url.userName().isEmpty())
        pairs.emplace_back(QStringLiteral("user"), url.userName());
    QString path = url.path();
    // The path of a URL carries its leading slash, which is not part of the database name.
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    if (!path.isEmpty())
        pairs.emplace_back(QStringLiteral("dbname"), path);
    for (const auto& item : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        pairs.emplace_back(item.first, item.second);
    return pairs;
}

// Wraps a value for the option text, escaping quotes and backslashes: it's becomes 'it\'s'. Values
// with spaces, or empty ones, thus stay one option.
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

} // namespace

PgConnectionParams parsePgConnectionString(const QString& text)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        malformed(QStringLiteral("连接串为空"));
    const bool uri = s.startsWith(QLatin1String("postgresql://")) || s.startsWith(QLatin1String("postgres://"));
    const Pairs pairs = uri ? parseUri(s) : parseKeywords(s);

    PgConnectionParams params;
    QStringList options;
    for (const auto& [key, value] : pairs) {
        if (key == QLatin1String("password"))
            throw Exception(QStringLiteral("连接串中不允许写密码(password)：请把密码写入PostgreSQL的密码文件(.pgpass)或服务文件(pg_service.conf)"));
        // Holds each accepted pair in input order, including the four that also get a member of
        // their own.
        params.keywords.emplace_back(key, value);
        if (key == QLatin1String("host")) {
            params.host = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            const int port = value.toInt(&ok);
            // The accepted range is 1 to 65535; 0 and text that is not a number are refused.
            if (!ok || port <= 0 || port > 65535)
                malformed(QStringLiteral("端口[%1]无效").arg(shownValue(value)));
            params.port = port;
        } else if (key == QLatin1String("dbname")) {
            params.dbname = value;
        } else if (key == QLatin1String("user")) {
            params.user = value;
        } else {
            // Qt's driver splits its options at ';', so such a value cannot be passed intact.
            if (value.contains(u';'))
                malformed(QStringLiteral("关键字[%1]的值不能含“;”").arg(shownValue(key)));
            // The key goes into the option text without quoting, so a character other than a
            // letter, digit or underscore could change how that text is split.
            for (QChar c : key)
                if (!(c.isLetterOrNumber() || c == u'_'))
                    malformed(QStringLiteral("关键字[%1]无效").arg(shownValue(key)));
            options << key + u'=' + quoted(value);
        }
    }
    // Two extra keywords give, for example, sslmode='require';connect_timeout='5'.
    params.connectOptions = options.join(u';');
    return params;
}

} // namespace kx::backoffice
