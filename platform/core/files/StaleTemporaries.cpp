#include "platform/core/files/StaleTemporaries.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

const QLatin1String Marker(".kx-");
const QLatin1String Ending(".tmp");

// The host name as it goes into file names: letters and digits only, so that "-" separates.
const QString& thisHost()
{
    static const QString host = [] {
        char name[256] = {};
        if (::gethostname(name, sizeof name - 1) != 0)
            name[0] = '\0';
        QString s;
        for (const char* c = name; *c && s.size() < 32; ++c)
            if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9'))
                s += QLatin1Char(*c);
        return s.isEmpty() ? QStringLiteral("localhost") : s;
    }();
    return host;
}

QString prefixOf(const QFileInfo& target)
{
    return QLatin1Char('.') + target.fileName() + Marker;
}

QString randomSuffix()
{
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString s;
    for (int i = 0; i < 6; ++i)
        s += QLatin1Char(Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))]);
    return s;
}

// Seconds since the epoch at which process pid started, or -1 when unknown.
qint64 processStart(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QFile system(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly) || !system.open(QIODevice::ReadOnly))
        return -1;
    // The command name, in parentheses, may hold blanks: fields are counted after its end.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    constexpr int StartTime = 22 - 3; // field 22, counted from field 3
    if (fields.size() <= StartTime)
        return -1;
    bool ok = false;
    const qint64 ticks = fields[StartTime].toLongLong(&ok);
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (!ok || perSecond <= 0)
        return -1;
    for (const QByteArray& entry : system.readAll().split('\n'))
        if (entry.startsWith("btime "))
            return entry.mid(6).trimmed().toLongLong() + ticks / perSecond;
    return -1;
}

bool writerIsGone(qint64 pid, const QString& path)
{
    if (pid <= 0 || pid > INT_MAX)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return true;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // The writer wrote the file while it ran; one that started later is another process. The
    // boot time is known to the second only, so a second's doubt keeps the file.
    const qint64 started = processStart(pid);
    return started >= 0 && started > st.st_mtim.tv_sec + 1;
}

} // namespace

QString temporaryNameFor(const QString& target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QLatin1Char('/') + prefixOf(info) + thisHost() + QLatin1Char('-')
           + QString::number(::getpid()) + QLatin1Char('-') + randomSuffix() + Ending;
}

void removeStaleTemporaries(const QString& target)
{
    const QFileInfo info(target);
    const QString prefix = prefixOf(info) + thisHost() + QLatin1Char('-');
    QDirIterator it(info.absolutePath(), QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        if (!name.startsWith(prefix) || !name.endsWith(Ending))
            continue;
        // What is left: PID-RANDOM
        const QStringView rest = QStringView(name).mid(prefix.size(), name.size() - prefix.size() - Ending.size());
        const qsizetype dash = rest.indexOf(u'-');
        if (dash <= 0 || rest.size() - dash - 1 != 6)
            continue;
        bool ok = false;
        const qint64 pid = rest.left(dash).toLongLong(&ok);
        if (ok && writerIsGone(pid, path))
            ::unlink(QFile::encodeName(path).constData());
    }
}

} // namespace kx
