/*
 * Parses a filter text split by bars into entries of a description and masks, then uses them to
 * build Qt's filter string, to find an entry from Qt's text, to test file names and to derive an
 * extension. qtEntry alone formats an entry, so the text given to Qt and the text looked up later
 * agree.
 */
#include "platform/widgets/FileDialogFilter.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace kx {

FileDialogFilter::FileDialogFilter(const QString& pipeText)
{
    if (pipeText.isEmpty())
        return;
    const QStringList parts = pipeText.split(u'|');
    // Texts come in pairs: "Text|*.txt; *.log|All" gives an entry with *.txt and *.log, then All
    // without a pattern, which gets * below.
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        Entry e;
        e.description = parts.at(i);
        const QString pattern = i + 1 < parts.size() ? parts.at(i + 1) : QString();
        for (const QString& m : pattern.split(u';', Qt::SkipEmptyParts))
            e.masks << m.trimmed();
        if (e.masks.isEmpty())
            e.masks << QStringLiteral("*");
        entries_.push_back(std::move(e));
    }
}

// The index must be valid; the callers here loop over the entries.
QString FileDialogFilter::qtEntry(int index) const
{
    const Entry& e = entries_.at(static_cast<size_t>(index));
    const QString masks = e.masks.join(u' ');
    // Qt reads the masks from the last ASCII parentheses; a description that already carries
    // them would otherwise show them twice.
    if (e.description.endsWith(QLatin1Char(')')) && e.description.contains(u'(' + masks + u')'))
        return e.description;
    // Written for Windows, a description often shows its masks in full-width parentheses
    // ("Excel 工作簿（*.xlsx）"); Qt needs ASCII ones, and the masks are shown once.
    QString description = e.description;
    const QString fullWidth = QStringLiteral("（") + masks + QStringLiteral("）");
    if (description.endsWith(fullWidth))
        description = description.chopped(fullWidth.size()).trimmed();
    return description + QStringLiteral(" (") + masks + u')';
}

QString FileDialogFilter::toQtFilter() const
{
    QStringList out;
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i)
        out << qtEntry(i);
    return out.join(QStringLiteral(";;"));
}

// Of equal entries the first is found; the -1 for no match may be passed to matches and
// plainExtension, which check their index.
int FileDialogFilter::indexOfQtEntry(const QString& qtFilter) const
{
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i)
        if (qtEntry(i) == qtFilter)
            return i;
    return -1;
}

bool FileDialogFilter::matches(int index, const QString& fileName) const
{
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return false;
    // Only the name without its folder is tested, and the whole name must fit: REPORT.XLSX fits
    // *.xlsx, report.xlsx.bak doesn't.
    const QString name = QFileInfo(fileName).fileName();
    for (const QString& mask : entries_.at(static_cast<size_t>(index)).masks) {
        const QRegularExpression re = QRegularExpression::fromWildcard(mask, Qt::CaseInsensitive);
        if (re.match(name).hasMatch())
            return true;
    }
    return false;
}

QString FileDialogFilter::plainExtension(int index) const
{
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return {};
    // Only the first mask counts: *.xlsx gives .xlsx, while *, *.* and *.tar.gz give an empty
    // string.
    const QString mask = entries_.at(static_cast<size_t>(index)).masks.value(0);
    static const QRegularExpression plain(QStringLiteral("^\\*\\.([^*?.]+)$"));
    const auto m = plain.match(mask);
    return m.hasMatch() ? u'.' + m.captured(1) : QString();
}

// *.xlsx, .xlsx and xlsx all become .xlsx; leading stars go before leading dots, and if nothing is
// left the result is empty.
QString normalizedExtension(const QString& defaultExt)
{
    QString ext = defaultExt.trimmed();
    while (ext.startsWith(u'*'))
        ext.remove(0, 1);
    while (ext.startsWith(u'.'))
        ext.remove(0, 1);
    return ext.isEmpty() ? QString() : u'.' + ext;
}

} // namespace kx
