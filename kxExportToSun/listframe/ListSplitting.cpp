/*
 * Cuts delimited text into items and brings key-field text into a comma-separated form. The
 * splitter walks the text once, with a single position that moves only forward. Splitting and
 * trimming share isListBlank, and normalising trims before it looks at the ends.
 */
#include "kxExportToSun/listframe/ListSplitting.h"

namespace kx {

QStringList splitListItems(const QString& text, QChar separator)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype p = 0;
    auto skipBlanks = [&] {
        while (p < n && isListBlank(text[p]))
            ++p;
    };
    skipBlanks();
    while (p < n) {
        QString item;
        if (text[p] == u'"') {
            ++p;
            // Without a closing quote the item runs to the end of the text.
            while (p < n) {
                if (text[p] == u'"') {
                    if (p + 1 < n && text[p + 1] == u'"') {
                        item += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            const qsizetype start = p;
            // A blank ends the item just as a separator does, so "a b,c" gives a, b and c.
            while (p < n && !isListBlank(text[p]) && text[p] != separator)
                ++p;
            item = text.mid(start, p - start);
        }
        items.append(item);
        skipBlanks();
        if (p < n && text[p] == separator) {
            if (p + 1 == n)
                items.append(QString());
            ++p;
            skipBlanks();
        }
    }
    return items;
}

QString trimListBlanks(const QString& text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && isListBlank(text[b]))
        ++b;
    while (e > b && isListBlank(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

QString normaliseKeyFieldText(const QString& text)
{
    QString s = trimListBlanks(text);
    s.replace(u';', u',');
    s.replace(u'|', u',');
    // One comma goes from each end, not a whole run: ";;A|B;" becomes ",,A,B," and then ",A,B".
    if (s.startsWith(u','))
        s.remove(0, 1);
    if (s.endsWith(u','))
        s.chop(1);
    return s;
}

} // namespace kx
