#include "backoffice/contract/TextRules.h"
#include "platform/core/ShownValue.h"

#include "platform/core/Exception.h"
#include "platform/core/XmlAttributeText.h"

#include <QList>

namespace kx::backoffice {
namespace {

bool isTrimmed(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control || c == QChar(0xFEFF);
}

} // namespace

QString trimCode(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString requireCarried(const QString& text, const QString& what)
{
    if (xmlCanCarry(text))
        return text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const QStringView character = QStringView(text).mid(i, pair ? 2 : 1);
        if (!xmlCanCarry(character))
            throw Exception(QStringLiteral("%1含有不能保存的字符U+%2")
                                .arg(what, QStringLiteral("%1").arg(character[0].unicode(), 4, 16, QLatin1Char('0')).toUpper()));
        if (pair)
            ++i;
    }
    return text;
}

QString checkLength(const QString& text, int maxLength, const QString& what)
{
    requireCarried(text, what);
    // Lengths count characters as the databases do, not UTF-16 units.
    if (text.toUcs4().size() > maxLength)
        throw Exception(QStringLiteral("%1[%2]超过%3个字符").arg(what, shownValue(text)).arg(maxLength));
    return text;
}

QString requireText(const QString& text, int maxLength, const QString& what)
{
    if (text.isEmpty())
        throw Exception(QStringLiteral("%1不能为空").arg(what));
    return checkLength(text, maxLength, what);
}

QString requireCurrency(const QString& text)
{
    QString c = text.trimmed().toUpper();
    bool ok = c.size() == 3;
    for (QChar ch : c)
        ok = ok && ch >= u'A' && ch <= u'Z';
    if (!ok)
        throw Exception(QStringLiteral("币种代码[%1]无效，应为三位字母").arg(shownValue(text)));
    return c;
}

} // namespace kx::backoffice
